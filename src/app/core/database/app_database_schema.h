#pragma once

#include "platform/sqlite/connection.h"

#include <QString>
#include <QStringList>

namespace veltra {

namespace tables {
inline const QString appMetadata = QStringLiteral("app_metadata");
inline const QString syncMetadata = QStringLiteral("sync_metadata");
inline const QString users = QStringLiteral("users");
inline const QString students = QStringLiteral("students");
inline const QString classList = QStringLiteral("class_list");
inline const QString classListStudents = QStringLiteral("class_list_students");
inline const QString exams = QStringLiteral("exams");
inline const QString examItems = QStringLiteral("exam_items");
inline const QString schoolPeriods = QStringLiteral("school_periods");
inline const QString schoolYears = QStringLiteral("school_years");
inline const QString studentCredentials = QStringLiteral("student_credentials");
inline const QString rememberedCredentials = QStringLiteral("remembered_credentials");
inline const QString examAttempts = QStringLiteral("exam_attempts");
inline const QString examAttemptItems = QStringLiteral("exam_attempt_items");
inline const QString responsesLog = QStringLiteral("responses_log");
inline const QString submissionOutbox = QStringLiteral("submission_outbox");
// Beyond the sixteen: created at every opening.
inline const QString pendingCredentialRemovals = QStringLiteral("pending_credential_removals");
}  // namespace tables

// The one definition of the local table model. Runs inside the opening transaction.
class AppDatabaseSchema {
public:
    // The table definitions in the order they are executed.
    static const QStringList &createStatements();
    // Columns of a mirror table after id and before the six audit columns.
    static QStringList mirrorColumns(const QString &table);
    static const QStringList &auditColumns();

    static void createAll(platform::sqlite::Connection &db);
    // Tables and indexes that came after the sixteen tables, created at every opening with
    // IF NOT EXISTS so that files made by earlier versions gain them.
    static void createAdditions(platform::sqlite::Connection &db);
    // Whether the file has them all already (one read of the schema, no write transaction).
    static bool hasAdditions(platform::sqlite::Connection &db);
    // Names of the indexes among them.
    static QStringList indexNames();
    static void migrate(platform::sqlite::Connection &db);

private:
    static void addColumnIfMissing(platform::sqlite::Connection &db, const QString &column,
                                   const QString &declaration);
};

}  // namespace veltra
