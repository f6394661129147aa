// Times the class list query for one student with 12 enrolments in the generated school.
//
//   class_list_bench [--without-indexes | --drop-index NAME ...] [iterations]
//
// The school comes from `school_server --generate --dump DIR`; its rows are written into a fresh
// local database with plain inserts (no synchronisation), then four more enrolments bring the
// first generated student (id 200001, eight enrolments) to twelve.

#include "core/database/app_database_schema.h"
#include "features/class_list/model/class_list_repository.h"
#include "generated_school.h"
#include "platform/task_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace veltra;
namespace {

constexpr qint64 kStudentId = 200001;

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QStringList dropped = bench::indexesToDrop(args);
    const int iterations = args.isEmpty() ? 500 : std::max(1, args.front().toInt());

    bench::GeneratedSchool school;
    auto db = school.database;
    struct Source {
        QString table;
        const char *endpoint;
    };
    const Source sources[] = {{tables::classListStudents, "api_class_list_students"},
                              {tables::classList, "api_class_list"},
                              {tables::exams, "api_exams"},
                              {tables::schoolPeriods, "api_school_periods"},
                              {tables::schoolYears, "api_school_year"}};
    std::vector<std::pair<QString, nlohmann::json>> bodies;
    for (const Source &s : sources) bodies.emplace_back(s.table, school.body(s.endpoint));

    const int enrolments = platform::waitFor(db->transaction([&bodies, &dropped](platform::sqlite::Connection &c) {
        bench::dropIndexes(c, dropped);
        for (const auto &[table, rows] : bodies) {
            const int n = bench::insertRows(c, table, rows);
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
    std::printf("indexes dropped: %s\n", dropped.isEmpty() ? "none" : qPrintable(dropped.join(QStringLiteral(", "))));

    // Warm-up, then the measured runs: the whole awaited call (worker hop + row reading) and the
    // CPU time of the bare SQL on the worker.
    for (int i = 0; i < 20; ++i) platform::waitFor(repository.getStudentClassLists(kStudentId));
    std::vector<double> whole, sqlOnly;
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        timer.start();
        const auto lists = platform::waitFor(repository.getStudentClassLists(kStudentId));
        whole.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (lists.size() != first.size()) return 1;
    }
    auto database = platform::waitFor(db->database());
    for (int i = 0; i < iterations; ++i) {
        const double ms = platform::waitFor(database->run([](platform::sqlite::Connection &c) {
            return bench::cpuMs([&c] { c.query(ClassListRepository::studentClassListsQuery(), {kStudentId}); });
        }));
        sqlOnly.push_back(ms);
    }
    const bench::Figures w = bench::figuresOf(whole), s = bench::figuresOf(sqlOnly);
    std::printf("getStudentClassLists (awaited, %d runs): min %.3f ms  median %.3f ms  mean %.3f ms  p95 %.3f ms\n",
                iterations, w.min, w.median, w.mean, w.p95);
    std::printf("query, CPU time on worker (%d runs): min %.3f ms  median %.3f ms  mean %.3f ms  p95 %.3f ms\n",
                iterations, s.min, s.median, s.mean, s.p95);
    return 0;
}
