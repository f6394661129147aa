#pragma once

#include <QString>

namespace veltra::sql {

// Replaces every {table} placeholder (for example {exam_attempts}) with that table's name from
// the table constants; the one way a statement names its tables. Statements are built once, as
// function-local constants, and take their values only as positional parameters.
QString withTables(QString text);

// The exam row left-joined with one user's attempt at it, as the exam list and the session read
// it; first parameter: the user id. The caller appends its WHERE clause.
const QString &joinedExamSelect();

}  // namespace veltra::sql
