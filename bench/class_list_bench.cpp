// Times the class list query for one student with 12 enrolments in the generated school.
//
//   class_list_bench [iterations]
//
// The school comes from `school_server --generate --dump DIR`; its rows are written into a fresh
// local database with plain inserts (no synchronisation), then four more enrolments bring the
// first generated student (id 200001, eight enrolments) to twelve.

#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "features/class_list/model/class_list_repository.h"
#include "platform/env_file.h"
#include "platform/task_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace veltra;
using Json = nlohmann::json;

namespace {

constexpr qint64 kStudentId = 200001;

QVariant toVariant(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_boolean()) return qint64(v.get<bool>() ? 1 : 0);
    if (v.is_number_integer()) return qint64(v.get<long long>());
    if (v.is_number_float()) return v.get<double>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

Json readBody(const QString &dir, const char *endpoint) {
    QFile file(QDir(dir).filePath(QString::fromLatin1(endpoint) + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("cannot read ") + endpoint);
    return Json::parse(file.readAll().toStdString()).at("data");
}

// Plain inserts of the table's known columns; the teacher passwords are left out.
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

struct Stats {
    double minUs, medianUs, meanUs, p95Us;
};

Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    const double mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
    return {us.front(), us[us.size() / 2], mean, us[static_cast<size_t>(static_cast<double>(us.size()) * 0.95)]};
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;

    QTemporaryDir temp;
    const QString dumpDir = QDir(temp.path()).filePath(QStringLiteral("school"));
    QProcess server;
    server.start(QStringLiteral(SCHOOL_SERVER_PATH), {QStringLiteral("--generate"), QStringLiteral("--dump"), dumpDir});
    if (!server.waitForFinished(120000) || server.exitCode() != 0) {
        std::fprintf(stderr, "school_server --generate --dump failed: %s\n", server.readAllStandardError().constData());
        return 1;
    }

    qputenv("HOME", QDir(temp.path()).filePath(QStringLiteral("home")).toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QDir(temp.path()).mkpath(QStringLiteral("home"));
    QDir::setCurrent(temp.path());
    platform::EnvStore::instance().loadFromString(QStringLiteral("APP_NAME=Bench"));
    LocalDatabase::configureDatabaseFactory();
    auto db = std::make_shared<LocalDatabase>();

    struct Source {
        QString table;
        const char *endpoint;
    };
    const Source sources[] = {{tables::classListStudents, "api_class_list_students"},
                              {tables::classList, "api_class_list"},
                              {tables::exams, "api_exams"},
                              {tables::schoolPeriods, "api_school_periods"},
                              {tables::schoolYears, "api_school_year"}};
    std::vector<std::pair<QString, Json>> bodies;
    for (const Source &s : sources) bodies.emplace_back(s.table, readBody(dumpDir, s.endpoint));

    const int enrolments = platform::waitFor(db->transaction([&bodies](platform::sqlite::Connection &c) {
        for (const auto &[table, rows] : bodies) {
            const int n = insertRows(c, table, rows);
            std::printf("loaded %-20s %6d rows\n", table.toUtf8().constData(), n);
        }
        // Four more enrolments in class lists the student is not in yet.
        const auto maxId = c.query(QStringLiteral("SELECT MAX(id) AS id FROM %1").arg(tables::classListStudents));
        qint64 next = maxId.front().value(QStringLiteral("id")).toLongLong() + 1;
        int added = 0;
        for (qint64 classId = 1; added < 4; ++classId) {
            const auto existing =
                c.query(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE student_id = ? AND class_list_id = ?")
                            .arg(tables::classListStudents),
                        {kStudentId, classId});
            if (existing.front().value(QStringLiteral("n")).toLongLong() > 0) continue;
            c.execute(QStringLiteral("INSERT INTO %1 (id, class_list_id, student_id) VALUES (?, ?, ?)")
                          .arg(tables::classListStudents),
                      {next++, classId, kStudentId});
            ++added;
        }
        const auto count = c.query(
            QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE student_id = ? AND deleted_at IS NULL").arg(tables::classListStudents),
            {kStudentId});
        return static_cast<int>(count.front().value(QStringLiteral("n")).toLongLong());
    }));

    ClassListRepository repository(db);
    const auto first = platform::waitFor(repository.getStudentClassLists(kStudentId));
    std::printf("student %lld: %d enrolments, %lld class lists returned\n", static_cast<long long>(kStudentId),
                enrolments, static_cast<long long>(first.size()));

    // Warm-up, then the measured runs: the whole awaited call (worker hop + row reading) and the
    // bare SQL on the worker.
    for (int i = 0; i < 20; ++i) platform::waitFor(repository.getStudentClassLists(kStudentId));
    std::vector<double> whole, sqlOnly;
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        timer.start();
        const auto lists = platform::waitFor(repository.getStudentClassLists(kStudentId));
        whole.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        if (lists.size() != first.size()) return 1;
    }
    auto database = platform::waitFor(db->database());
    for (int i = 0; i < iterations; ++i) {
        const double us = platform::waitFor(database->run([](platform::sqlite::Connection &c) {
            QElapsedTimer t;
            t.start();
            const auto rows = c.query(ClassListRepository::studentClassListsQuery(), {kStudentId});
            const double elapsed = static_cast<double>(t.nsecsElapsed()) / 1000.0;
            return rows.empty() ? -1.0 : elapsed;
        }));
        sqlOnly.push_back(us);
    }
    const Stats w = stats(whole), s = stats(sqlOnly);
    std::printf("getStudentClassLists (awaited, %d runs): min %.3f ms  median %.3f ms  mean %.3f ms  p95 %.3f ms\n",
                iterations, w.minUs / 1000, w.medianUs / 1000, w.meanUs / 1000, w.p95Us / 1000);
    std::printf("query on the worker only  (%d runs): min %.3f ms  median %.3f ms  mean %.3f ms  p95 %.3f ms\n",
                iterations, s.minUs / 1000, s.medianUs / 1000, s.meanUs / 1000, s.p95Us / 1000);
    return 0;
}
