#pragma once

#include "features/class_list/model/class_list_enrollment_model.h"
#include "support/test_database.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace veltra::test {

// A model row built by hand, as the query would return it.
ClassListEnrollmentModel enrollmentRow(qint64 id, std::optional<QString> code, std::optional<QString> name,
                                       qint64 examCount);

}  // namespace veltra::test
