#pragma once

#include "core/database/local_database.h"
#include "support/test_support.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace veltra::test {

// A bcrypt hash of cost 4 made with libxcrypt directly: fast, for tests only.
QString makeBcryptHash(const QString &password, const char *prefix = "$2b$");

// Rows of the mirror tables; an unset deleted_at keeps a row live.
struct AccountRow {
    qint64 id;
    QVariant username;
    QVariant password;
    QVariant isActive = 1;
    QVariant deletedAt = {};
};

struct StudentRow {
    qint64 id;
    qint64 userId;
    QVariant prefix = {};
    QVariant firstName = {};
    QVariant middleName = {};
    QVariant lastName = {};
    QVariant suffix = {};
    QVariant deletedAt = {};
};

struct ClassRow {
    qint64 id;
    QVariant name;
    QVariant code;
    QVariant schoolYearId = {};
    QVariant schoolPeriodId = {};
    QVariant teacherEmployeeId = {};
    QVariant deletedAt = {};
};

// A new local database in a sandboxed home (its own HOME, working directory and environment
// file), open and with its schema, and helpers that write rows as the synchronisation would.
class TestDatabase {
public:
    explicit TestDatabase(const QString &envText = QString());

    qint64 execute(const QString &sql, const QVariantList &params = {});
    platform::sqlite::Rows query(const QString &sql, const QVariantList &params = {});
    // The first column of the first row; null when there is none.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 count(const QString &table);
    // Every row of a table as text, for "nothing changed" comparisons.
    QString dump(const QString &table);

    void addAccount(const AccountRow &account);
    void addStudent(const StudentRow &student);
    void addClass(const ClassRow &row);
    void enrol(qint64 id, qint64 classListId, qint64 studentId, const QVariant &deletedAt = {});
    void addSchoolYear(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt = {});
    void addSchoolPeriod(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt = {});
    // An exam with the given columns besides id and classlist_id.
    void addExam(qint64 id, qint64 classlistId, const QVariantMap &columns = {});
    // Questions "Question <id>" of an exam.
    void addItems(qint64 examId, const QList<qint64> &ids, int points = 2);
    void addRememberedRow(const QVariant &username, const QVariant &password, const QString &updatedAt);
    // Every row of remembered_credentials as (username, password), in rowid order.
    QList<QPair<QVariant, QVariant>> rememberedRows();

    SandboxEnvironment sandbox;
    std::shared_ptr<LocalDatabase> database;
};

// The small school of the sign-in and screen tests:
// alice / alice123 (user 1001, student 501 "Alice June Marlow"), bob inactive (1002),
// carol deleted (1003), frank (1006) whose only student record is deleted.
void addSmallSchool(TestDatabase &db);

}  // namespace veltra::test
