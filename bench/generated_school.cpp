#include "generated_school.h"

#include "core/database/app_database_schema.h"
#include "platform/env_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace veltra::bench {

namespace {

using Json = nlohmann::json;

// Booleans become 0 or 1, and null an empty QVariant, the same value insertRows uses for a missing
// key. Arrays and objects fall through to the end and are stored as JSON text.
QVariant toVariant(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_boolean()) return qint64(v.get<bool>() ? 1 : 0);
    if (v.is_number_integer()) return qint64(v.get<long long>());
    if (v.is_number_float()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace

GeneratedSchool::GeneratedSchool() {
    QProcess server;
    server.start(QStringLiteral(SCHOOL_SERVER_PATH),
                 {QStringLiteral("--generate"), QStringLiteral("--dump"), QDir(temp_.path()).filePath(QStringLiteral("school"))});
    // False covers a server that never started as well as one still running after two minutes.
    if (!server.waitForFinished(120000) || server.exitCode() != 0)
        throw std::runtime_error("school_server --generate --dump failed: " + server.readAllStandardError().toStdString());

    // HOME and the working directory must change before the database is set up below, so that
    // paths derived from them fall under temp_. XDG_DATA_HOME is cleared because it would take
    // precedence over HOME.
    qputenv("HOME", QDir(temp_.path()).filePath(QStringLiteral("home")).toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QDir(temp_.path()).mkpath(QStringLiteral("home"));
    QDir::setCurrent(temp_.path());
    platform::EnvStore::instance().loadFromString(QStringLiteral("APP_NAME=Bench"));
    LocalDatabase::configureDatabaseFactory();
    database = std::make_shared<LocalDatabase>();
}

// Reads and parses the file anew on each call. Malformed JSON or a missing "data" key throws, like
// an unreadable file.
Json GeneratedSchool::body(const char *endpoint) const {
    QFile file(QDir(temp_.path()).filePath(QStringLiteral("school/") + QString::fromLatin1(endpoint) + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("cannot read ") + endpoint);
    return Json::parse(file.readAll().toStdString()).at("data");
}

// Columns, marks and values must keep the same order. A row whose id already exists is replaced,
// yet still counted in the result, which is the number of rows given.
int insertRows(platform::sqlite::Connection &c, const QString &table, const Json &rows) {
    QStringList columns{QStringLiteral("id")};
    columns << AppDatabaseSchema::mirrorColumns(table) << AppDatabaseSchema::auditColumns();
    columns.removeAll(QStringLiteral("exam_password"));
    columns.removeAll(QStringLiteral("reopen_password"));
    columns.removeAll(QStringLiteral("extension_password"));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    auto &statement = c.prepare(sql);
    for (const Json &row : rows) {
        QVariantList values;
        for (const QString &column : columns) {
            const std::string key = column.toStdString();
            values << (row.contains(key) ? toVariant(row.at(key)) : QVariant());
        }
        statement.reset();
        statement.bindAll(values);
        while (statement.step()) {
        }
    }
    return static_cast<int>(rows.size());
}

void giveClassExams(platform::sqlite::Connection &c, qint64 classId, qint64 userId, int exams) {
    c.execute(QStringLiteral("UPDATE %1 SET deleted_at = NULL WHERE classlist_id = ?").arg(tables::exams), {classId});
    const auto have =
        c.query(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE classlist_id = ?").arg(tables::exams), {classId});
    const qint64 missing = exams - have.front().value(QStringLiteral("n")).toLongLong();
    if (missing < 0) {
        c.execute(QStringLiteral("UPDATE %1 SET deleted_at = '2020-01-01 00:00:00' WHERE id IN (SELECT id FROM %1 "
                                 "WHERE classlist_id = ? ORDER BY id DESC LIMIT ?)")
                      .arg(tables::exams),
                  {classId, -missing});
    } else {
        c.execute(QStringLiteral("UPDATE %1 SET classlist_id = ?, deleted_at = NULL WHERE id IN (SELECT id FROM %1 "
                                 "WHERE classlist_id <> ? ORDER BY id LIMIT ?)")
                      .arg(tables::exams),
                  {classId, classId, missing});
    }
    const auto first = c.query(QStringLiteral("SELECT id FROM %1 WHERE classlist_id = ? AND deleted_at IS NULL "
                                              "ORDER BY id LIMIT 12")
                                   .arg(tables::exams),
                               {classId});
    int k = 0;
    for (const auto &row : first) {
        const int kind = k++ % 4;
        c.execute(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_status_id, "
                                 "transmission_status_id, minutes_used, reopen_minutes) VALUES (?, ?, ?, ?, ?, ?, ?)")
                      .arg(tables::examAttempts),
                  {userId, classId, row.value(QStringLiteral("id")), kind == 0 ? 0 : 1, kind == 2 ? 1 : 0, 10 + k,
                   kind == 3 ? 15 : 0});
        // Its question order, written with every attempt the client opens.
        c.execute(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_item_id, item_order, created_at) "
                                 "SELECT ?, ?, exam_id, id, ROW_NUMBER() OVER (ORDER BY id) - 1, '2024-01-01 08:00:00' "
                                 "FROM %2 WHERE exam_id = ? AND deleted_at IS NULL")
                      .arg(tables::examAttemptItems, tables::examItems),
                  {userId, classId, row.value(QStringLiteral("id"))});
    }
}

// Removes what it recognises from args, so callers can read the rest by position: "--drop-index a
// 200" returns a and leaves 200. After a removal i stays put, because the next argument has moved
// into its place.
QStringList indexesToDrop(QStringList &args) {
    QStringList names;
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == QStringLiteral("--without-indexes")) {
            names << AppDatabaseSchema::indexNames();
            args.removeAt(i);
        } else if (args[i] == QStringLiteral("--drop-index") && i + 1 < args.size()) {
            names << args[i + 1];
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    return names;
}

void dropIndexes(platform::sqlite::Connection &c, const QStringList &names) {
    for (const QString &name : names) {
        // Only names of the client's own schema reach the statement.
        if (!AppDatabaseSchema::indexNames().contains(name))
            throw std::invalid_argument("not an index of the client: " + name.toStdString());
        // An index name cannot be a bound parameter, so it is put into the text. IF EXISTS lets a
        // name be listed twice.
        c.executeScript(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
    }
}

// Needs at least one sample. For 1000 sorted samples the median is element 500, the upper of the
// middle two, and p95 is element 950; for 20 samples p95 is element 19, the worst one.
Figures figuresOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    return {ms.front(), ms[ms.size() / 2], mean, ms[static_cast<size_t>(static_cast<double>(ms.size()) * 0.95)],
            ms.back()};
}

double cpuMs(const std::function<void()> &fn, clockid_t clock) {
    timespec start{}, end{};
    clock_gettime(clock, &start);
    fn();
    clock_gettime(clock, &end);
    // The nanosecond part may be negative: from 1 s 900 ms to 2 s 100 ms gives 1000 - 800 = 200
    // ms.
    return static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

}  // namespace veltra::bench
