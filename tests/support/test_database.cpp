/*
 * Opens a real local database inside a sandbox and fills it with rows through plain SQL. The row
 * helpers go through execute(), and the readers through query(); both hand a job to the database
 * and wait for its result, so a call returns only when its statement is done. Values are bound as
 * parameters, while table and column names are put into the SQL text, because SQLite cannot bind
 * identifiers. Names passed in must therefore be valid SQL.
 */
#include "support/test_database.h"

#include "core/database/app_database_schema.h"

#include <crypt.h>

#include <cstring>
#include <stdexcept>

namespace veltra::test {

QString makeBcryptHash(const QString &password, const char *prefix) {
    auto data = std::make_unique<crypt_data>();
    // crypt_rn() expects its work area to be zeroed before the first use.
    std::memset(data.get(), 0, sizeof(crypt_data));
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed, libxcrypt draws the salt from the system, so hashing one
    // password twice gives different text. The cost of 4 is the lowest bcrypt allows; with the
    // prefix "$2b$" the setting begins "$2b$04$".
    if (!crypt_gensalt_rn(prefix, 4, nullptr, 0, setting, sizeof setting)) throw std::runtime_error("gensalt");
    const QByteArray pw = password.toUtf8();
    const char *out = crypt_rn(pw.constData(), setting, data.get(), sizeof(crypt_data));
    // Failure shows either as null or as a string starting with '*', which no valid hash does.
    // Without this check such a string could end up stored as a password hash.
    if (!out || out[0] == '*') throw std::runtime_error("crypt");
    // The result lies inside data, so it is copied into a QString before data is freed.
    return QString::fromLatin1(out);
}

// The sandbox member is declared before the database, so the temporary home is in place before the
// database object is made, and is removed only after this object's hold on the database is
// released. Swapping the two members would break that order.
TestDatabase::TestDatabase(const QString &envText)
    : sandbox(envText), database(std::make_shared<LocalDatabase>()) {
    platform::waitFor(database->database());
}

qint64 TestDatabase::execute(const QString &sql, const QVariantList &params) {
    // The statement and its parameters are captured by value, so the job does not depend on the
    // caller's references.
    return platform::waitFor(database->run([sql, params](platform::sqlite::Connection &c) { return c.execute(sql, params); }));
}

platform::sqlite::Rows TestDatabase::query(const QString &sql, const QVariantList &params) {
    return platform::waitFor(database->run([sql, params](platform::sqlite::Connection &c) { return c.query(sql, params); }));
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &params) {
    const auto rows = query(sql, params);
    // No row gives an invalid QVariant, which count() would turn into 0; COUNT(*) itself returns
    // one row even for an empty table.
    return rows.empty() ? QVariant() : rows.front().at(0);
}

qint64 TestDatabase::count(const QString &table) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

// The sort uses column positions, so the table needs at least four columns or SQLite rejects the
// query. A row with id 7 and name Ann begins "id=7;name=Ann;", and the next row follows without a
// separator. An empty table gives an empty string.
QString TestDatabase::dump(const QString &table) {
    QString out;
    for (const auto &row : query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1, 2, 3, 4")))
        for (int i = 0; i < row.size(); ++i) out += row.columns().at(i) + u'=' + row.at(i).toString() + u';';
    return out;
}

// The user code is derived from the id: account 1001 gets "U-1001". Students get theirs in the
// same way with an "S-" prefix, so distinct ids give distinct codes.
void TestDatabase::addAccount(const AccountRow &a) {
    execute(QStringLiteral("INSERT INTO %1 (id, user_code, username, password, is_active, deleted_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)")
                .arg(tables::users),
            {a.id, QStringLiteral("U-%1").arg(a.id), a.username, a.password, a.isActive, a.deletedAt});
}

void TestDatabase::addStudent(const StudentRow &s) {
    execute(QStringLiteral("INSERT INTO %1 (id, user_id, prefix, first_name, middle_name, last_name, suffix, "
                           "user_code, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(tables::students),
            {s.id, s.userId, s.prefix, s.firstName, s.middleName, s.lastName, s.suffix,
             QStringLiteral("S-%1").arg(s.id), s.deletedAt});
}

void TestDatabase::addClass(const ClassRow &r) {
    execute(QStringLiteral("INSERT INTO %1 (id, name, code, school_year_id, school_period_id, teacher_employee_id, "
                           "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
                .arg(tables::classList),
            {r.id, r.name, r.code, r.schoolYearId, r.schoolPeriodId, r.teacherEmployeeId, r.deletedAt});
}

void TestDatabase::enrol(qint64 id, qint64 classListId, qint64 studentId, const QVariant &deletedAt) {
    execute(QStringLiteral("INSERT INTO %1 (id, class_list_id, student_id, deleted_at) VALUES (?, ?, ?, ?)")
                .arg(tables::classListStudents),
            {id, classListId, studentId, deletedAt});
}

void TestDatabase::addSchoolYear(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt) {
    execute(QStringLiteral("INSERT INTO %1 (id, code, name, deleted_at) VALUES (?, ?, ?, ?)").arg(tables::schoolYears),
            {id, code, name, deletedAt});
}

void TestDatabase::addSchoolPeriod(qint64 id, const QVariant &code, const QVariant &name, const QVariant &deletedAt) {
    execute(QStringLiteral("INSERT INTO %1 (id, code, name, deleted_at) VALUES (?, ?, ?, ?)").arg(tables::schoolPeriods),
            {id, code, name, deletedAt});
}

// Names and values grow side by side, so each value stays at the position of its column. One extra
// column title gives "(id,classlist_id,title) VALUES (?,?,?)". The map must not repeat the two
// fixed columns.
void TestDatabase::addExam(qint64 id, qint64 classlistId, const QVariantMap &columns) {
    QStringList names{QStringLiteral("id"), QStringLiteral("classlist_id")};
    QVariantList values{id, classlistId};
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        values << it.value();
    }
    execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(tables::exams, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
            values);
}

// One insert runs for each id, and an empty list writes nothing. Ids 7 and 8 become "Question 7"
// and "Question 8", both worth the same points.
void TestDatabase::addItems(qint64 examId, const QList<qint64> &ids, int points) {
    for (qint64 id : ids)
        execute(QStringLiteral("INSERT INTO %1 (id, exam_id, description, points) VALUES (?, ?, ?, ?)").arg(tables::examItems),
                {id, examId, QStringLiteral("Question %1").arg(id), points});
}

void TestDatabase::addRememberedRow(const QVariant &username, const QVariant &password, const QString &updatedAt) {
    execute(QStringLiteral("INSERT INTO %1 (username, password, updated_at) VALUES (?, ?, ?)")
                .arg(tables::rememberedCredentials),
            {username, password, updatedAt});
}

QList<QPair<QVariant, QVariant>> TestDatabase::rememberedRows() {
    QList<QPair<QVariant, QVariant>> out;
    for (const auto &r : query(QStringLiteral("SELECT username, password FROM %1 ORDER BY rowid").arg(tables::rememberedCredentials)))
        out.append(qMakePair(r.value(QStringLiteral("username")), r.value(QStringLiteral("password"))));
    return out;
}

void addSmallSchool(TestDatabase &db) {
    db.addAccount({1001, QStringLiteral("alice"), makeBcryptHash(QStringLiteral("alice123"))});
    db.addStudent({501, 1001, {}, QStringLiteral("Alice"), QStringLiteral("June"), QStringLiteral("Marlow")});
    // The last value is isActive. Bob's student row stays live, so it is the account flag that
    // marks him inactive.
    db.addAccount({1002, QStringLiteral("bob"), makeBcryptHash(QStringLiteral("bob123")), 0});
    db.addStudent({502, 1002, {}, QStringLiteral("Bob"), {}, QStringLiteral("Inactive")});
    // isActive is written out as 1 because the fields are filled by position and deletedAt comes
    // after it. Carol's student row is not deleted, only her account.
    db.addAccount({1003, QStringLiteral("carol"), makeBcryptHash(QStringLiteral("carol123")), 1,
                   QStringLiteral("2026-01-01T00:00:00")});
    db.addStudent({503, 1003, {}, QStringLiteral("Carol")});
    db.addAccount({1006, QStringLiteral("frank"), makeBcryptHash(QStringLiteral("frank123"))});
    // frank's only student record was deleted on the server.
    db.addStudent({506, 1006, {}, QStringLiteral("Frank"), {}, {}, {}, QStringLiteral("2026-01-01T00:00:00")});
}

}  // namespace veltra::test
