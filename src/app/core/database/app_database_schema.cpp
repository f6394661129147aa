#include "core/database/app_database_schema.h"

#include <QSet>

#include <algorithm>

#include <utility>
#include <vector>

namespace veltra {

namespace {

// Pairs a table name with its own columns, leaving out the id and audit columns that mirrorTable()
// adds. A declaration must start with the column name followed by a space, since mirrorColumns()
// cuts the name off at the first space.
const std::vector<std::pair<QString, QStringList>> &mirrorTables() {
    static const std::vector<std::pair<QString, QStringList>> t = {
        {tables::users, {"user_code TEXT", "username TEXT", "password TEXT", "email_address TEXT", "is_active INTEGER"}},
        {tables::students, {"user_id INTEGER", "prefix TEXT", "suffix TEXT", "first_name TEXT", "middle_name TEXT",
                            "last_name TEXT", "user_code TEXT"}},
        {tables::classList, {"name TEXT", "code TEXT", "school_year_id INTEGER", "school_period_id INTEGER",
                             "teacher_employee_id INTEGER"}},
        {tables::classListStudents, {"class_list_id INTEGER", "student_id INTEGER"}},
        {tables::exams, {"classlist_id INTEGER", "school_year_id INTEGER", "term TEXT", "start_date_time TEXT",
                         "end_date_time TEXT", "time_limit INTEGER", "score INTEGER", "time_limit_extension INTEGER",
                         "extension_password TEXT", "exam_password TEXT", "reopen_password TEXT",
                         "exam_status_id INTEGER", "transmission_status_id INTEGER"}},
        {tables::examItems, {"exam_id INTEGER", "description TEXT", "points INTEGER"}},
        {tables::schoolPeriods, {"code TEXT", "name TEXT", "is_active INTEGER"}},
        {tables::schoolYears, {"code TEXT", "name TEXT", "is_active INTEGER"}},
        {tables::studentCredentials, {"student_id INTEGER", "school_year_id INTEGER", "educational_level_id INTEGER",
                                      "department_id INTEGER", "course_id INTEGER", "year_level_id INTEGER",
                                      "student_section_id INTEGER", "is_active INTEGER"}},
    };
    return t;
}

const QStringList kAuditDeclarations = {"created_by INTEGER", "created_at TEXT", "updated_by INTEGER",
                                        "updated_at TEXT", "deleted_by INTEGER", "deleted_at TEXT"};

// Puts the table's own columns between id and the audit columns. For class_list_students the
// column list reads id INTEGER PRIMARY KEY, class_list_id INTEGER, student_id INTEGER, created_by
// INTEGER and so on, up to deleted_at TEXT.
QString mirrorTable(const QString &name) {
    for (const auto &[table, columns] : mirrorTables()) {
        if (table != name) continue;
        QStringList all = {QStringLiteral("id INTEGER PRIMARY KEY")};
        all << columns << kAuditDeclarations;
        return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, all.join(QStringLiteral(", ")));
    }
    // A name absent from mirrorTables() gives a null string, so a mirror table listed in
    // createStatements() needs an entry there as well.
    return {};
}

}  // namespace

const QStringList &AppDatabaseSchema::auditColumns() {
    static const QStringList names = [] {
        QStringList n;
        // Field 0 is the text before the first space: "created_by INTEGER" becomes created_by. The
        // order of the declarations is kept.
        for (const QString &d : kAuditDeclarations) n << d.section(u' ', 0, 0);
        return n;
    }();
    return names;
}

// Builds the list anew at each call. For exam_items it gives exam_id, description and points, in
// that order; a table that is not a mirror table gives an empty list.
QStringList AppDatabaseSchema::mirrorColumns(const QString &table) {
    for (const auto &[name, columns] : mirrorTables()) {
        if (name != table) continue;
        QStringList n;
        for (const QString &d : columns) n << d.section(u' ', 0, 0);
        return n;
    }
    return {};
}

// IF NOT EXISTS skips a table that is already there, whatever its columns. A column added to a
// definition here therefore reaches only newly made tables; existing ones need a matching step in
// migrate(), which covers exam_attempts alone.
const QStringList &AppDatabaseSchema::createStatements() {
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS app_metadata (key TEXT PRIMARY KEY, value TEXT, updated_at TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sync_metadata (table_name TEXT PRIMARY KEY, endpoint TEXT NOT NULL, "
                       "synced_at TEXT NOT NULL, rows_count INTEGER NOT NULL DEFAULT 0)"),
        mirrorTable(tables::users),
        mirrorTable(tables::students),
        mirrorTable(tables::classList),
        mirrorTable(tables::classListStudents),
        mirrorTable(tables::exams),
        mirrorTable(tables::examItems),
        mirrorTable(tables::schoolPeriods),
        mirrorTable(tables::schoolYears),
        mirrorTable(tables::studentCredentials),
        QStringLiteral("CREATE TABLE IF NOT EXISTS remembered_credentials (id INTEGER PRIMARY KEY, username TEXT, "
                       "password TEXT, updated_at TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS exam_attempts (user_id INTEGER NOT NULL, classlist_id INTEGER NOT NULL, "
                       "exam_id INTEGER NOT NULL, exam_status_id INTEGER NOT NULL DEFAULT 0, "
                       "transmission_status_id INTEGER NOT NULL DEFAULT 0, minutes_used INTEGER NOT NULL DEFAULT 0, "
                       "permit_number INTEGER, reopen_minutes INTEGER NOT NULL DEFAULT 0, "
                       "extension_minutes INTEGER NOT NULL DEFAULT 0, started_at TEXT, closed_at TEXT, "
                       "submitted_at TEXT, last_reopened_at TEXT, extension_started_at TEXT, updated_at TEXT, "
                       "PRIMARY KEY (user_id, classlist_id, exam_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS exam_attempt_items (user_id INTEGER NOT NULL, "
                       "classlist_id INTEGER NOT NULL, exam_id INTEGER NOT NULL, exam_item_id INTEGER NOT NULL, "
                       "item_order INTEGER NOT NULL, created_at TEXT, "
                       "PRIMARY KEY (user_id, classlist_id, exam_id, exam_item_id), "
                       "UNIQUE (user_id, classlist_id, exam_id, item_order))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS responses_log (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "user_id INTEGER NOT NULL, classlist_id INTEGER NOT NULL, exam_id INTEGER NOT NULL, "
                       "exam_item_id INTEGER NOT NULL, permit_number INTEGER, responses TEXT, updated_at TEXT, "
                       "UNIQUE (user_id, classlist_id, exam_id, exam_item_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS submission_outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "user_id INTEGER NOT NULL, classlist_id INTEGER NOT NULL, exam_id INTEGER NOT NULL, "
                       "payload_json TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
                       "created_at TEXT NOT NULL, updated_at TEXT, submitted_at TEXT)"),
    };
    return statements;
}

void AppDatabaseSchema::createAll(platform::sqlite::Connection &db) {
    for (const QString &sql : createStatements()) db.executeScript(sql);
}

namespace {

struct IndexDefinition {
    QString name;
    QString table;
    QString column;
};

// Indexes that the benchmarks in bench/ showed to be needed; the tables' own keys serve every
// other query.
const std::vector<IndexDefinition> &indexDefinitions() {
    // An index is recognised by its name only. If an entry's column changes, the name must change
    // too, or files that already have the index keep the old one.
    static const std::vector<IndexDefinition> definitions = {
        // The exam list and the opening of an attempt count and sum the questions of each exam.
        {QStringLiteral("exam_items_exam_id"), tables::examItems, QStringLiteral("exam_id")},
        // The class list counts the exams of each class list...
        {QStringLiteral("exams_classlist_id"), tables::exams, QStringLiteral("classlist_id")},
        // ...of the student's enrolments.
        {QStringLiteral("class_list_students_student_id"), tables::classListStudents, QStringLiteral("student_id")},
    };
    return definitions;
}

}  // namespace

QStringList AppDatabaseSchema::indexNames() {
    QStringList names;
    for (const IndexDefinition &index : indexDefinitions()) names << index.name;
    return names;
}

void AppDatabaseSchema::createAdditions(platform::sqlite::Connection &db) {
    // Credential-store items whose removal could not be done yet; retried at every start.
    db.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (item_key TEXT PRIMARY KEY, created_at TEXT)")
                         .arg(tables::pendingCredentialRemovals));
    for (const IndexDefinition &index : indexDefinitions()) {
        // A file that lacks the table (one of an odd earlier version) still opens.
        if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {index.table})
                .empty())
            continue;
        // CREATE INDEX fails on a missing table even with IF NOT EXISTS, which looks only for the
        // index name; hence the lookup in sqlite_master before it.
        db.executeScript(
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(index.name, index.table, index.column));
    }
}

bool AppDatabaseSchema::hasAdditions(platform::sqlite::Connection &db) {
    QSet<QString> names;
    for (const auto &row : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')")))
        names.insert(row.value(QStringLiteral("name")).toString());
    if (!names.contains(tables::pendingCredentialRemovals)) return false;
    // An index whose table the file lacks is not made (createAdditions).
    return std::all_of(indexDefinitions().begin(), indexDefinitions().end(), [&names](const IndexDefinition &index) {
        return names.contains(index.name) || !names.contains(index.table);
    });
}

// Adds the exam_attempts columns that CREATE TABLE IF NOT EXISTS cannot give to a table made
// without them. On a new file createStatements() has already defined all five, so each call finds
// its column and returns.
void AppDatabaseSchema::migrate(platform::sqlite::Connection &db) {
    addColumnIfMissing(db, QStringLiteral("permit_number"), QStringLiteral("INTEGER"));
    // SQLite accepts a NOT NULL column in ALTER TABLE only with a non-null default; rows stored
    // before the change then read 0.
    addColumnIfMissing(db, QStringLiteral("reopen_minutes"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    addColumnIfMissing(db, QStringLiteral("last_reopened_at"), QStringLiteral("TEXT"));
    addColumnIfMissing(db, QStringLiteral("extension_minutes"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    addColumnIfMissing(db, QStringLiteral("extension_started_at"), QStringLiteral("TEXT"));
}

// SQLite has no IF NOT EXISTS for ADD COLUMN, and adding a column twice is an error, so the
// present columns are looked up first. The table itself must exist: table_info gives no rows for a
// missing one, and the ALTER TABLE that follows would fail.
void AppDatabaseSchema::addColumnIfMissing(platform::sqlite::Connection &db, const QString &column,
                                           const QString &declaration) {
    // Column and declaration are constants of this file, never outside input.
    const auto info = db.query(QStringLiteral("PRAGMA table_info(") + tables::examAttempts + QStringLiteral(")"));
    for (const auto &row : info)
        if (row.value(QStringLiteral("name")).toString() == column) return;
    db.executeScript(QStringLiteral("ALTER TABLE ") + tables::examAttempts + QStringLiteral(" ADD COLUMN ") + column +
                     QStringLiteral(" ") + declaration);
}

}  // namespace veltra
