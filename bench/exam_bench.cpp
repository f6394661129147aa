// Times the exam domain on the generated school: the exam list of a class list with 60 exams
// (getClassExams), the first opening of a 40-question exam (openSession), and saving one answer
// on a database that holds a million answer rows (saveAnswer).
//
//   exam_bench [--without-indexes | --drop-index NAME ...] [runs]     (default 1000 runs of each)
//
// The school comes from `school_server --generate --dump DIR`; its exams and questions are written
// into a fresh local database with plain inserts (no synchronisation). One class list is brought
// to 60 exams and one of its exams to 40 questions. The million answer rows are 25,000 finished
// attempts of that exam, inserted directly. --without-indexes (or --drop-index NAME) measures
// without the indexes the client adds beyond the tables' own keys.

#include "core/database/app_database_schema.h"
#include "core/database/local_timestamp.h"
#include "features/exam_list/model/exam_list_repository.h"
#include "features/exam_session/model/exam_attempt_store.h"
#include "generated_school.h"
#include "platform/task_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace veltra;
using platform::sqlite::Connection;

namespace {

// Used twice: setup copies exams until the class list holds this many, and the listing run aborts
// if getClassExams returns any other number.
constexpr int kExamsInClassList = 60;
// The target for the timed exam's questions, checked again on each timed opening, which aborts on
// any other count.
constexpr int kQuestions = 40;
// A target for the whole answer table, so rows already there when the fill starts are subtracted
// from it.
constexpr qint64 kAnswerRows = 1'000'000;
// Lies outside both other user ranges, the fill's 1 to at most 25,000 (with 40 questions) and the
// openings' 1,000,000 + run, so the saveAnswer phase starts from an attempt of its own.
constexpr qint64 kBenchUserId = 9'000'001;

// Takes the first column of the first row, so the query must return a row. COUNT and MAX do even
// on an empty table, where MAX gives NULL, read here as 0; the LIMIT 1 lookups in main need a live
// exam to exist.
qint64 scalar(Connection &c, const QString &sql, const QVariantList &params = {}) {
    return c.query(sql, params).front().at(0).toLongLong();
}

void print(const char *what, int runs, const bench::Figures &f) {
    std::printf("%-44s %5d runs: median %8.3f ms  worst %8.3f ms  mean %8.3f ms\n", what, runs, f.median, f.worst,
                f.mean);
}

// Wall-clock time, so with waitFor inside fn it includes the hop to the worker and back as well as
// the work itself.
template <typename F>
double timedMs(F fn) {
    QElapsedTimer timer;
    timer.start();
    fn();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

// Runs the phases in a fixed order on one database: setup, listing, first openings, the bulk fill,
// then saves. Listing and opening are therefore measured before the answer table is filled, and
// only saveAnswer meets the full one.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QStringList dropped = bench::indexesToDrop(args);
    // Relies on indexesToDrop having removed its options, which leaves the run count in front.
    // Text that is not a number converts to 0 and is raised to 1, so the sample lists are never
    // empty.
    const int runs = args.isEmpty() ? 1000 : std::max(1, args.front().toInt());

    bench::GeneratedSchool school;
    auto db = school.database;
    // Both dumps are parsed before the transaction starts, so the worker only has rows to insert.
    const auto exams = school.body("api_exams");
    const auto items = school.body("api_exam_items");

    struct Setup {
        qint64 classlistId = 0, examId = 0;
    };
    // Capturing by reference works because waitFor holds main here until the transaction is done.
    // The indexes go first, so the inserts below do not have to maintain them.
    const Setup setup = platform::waitFor(db->transaction([&](Connection &c) {
        bench::dropIndexes(c, dropped);
        bench::insertRows(c, tables::exams, exams);
        bench::insertRows(c, tables::examItems, items);
        Setup s;
        s.classlistId = scalar(c, QStringLiteral("SELECT classlist_id FROM %1 WHERE deleted_at IS NULL "
                                                 "ORDER BY id LIMIT 1").arg(tables::exams));
        // Both lookups order live exams by id, so this finds the very exam whose class list was
        // picked above.
        s.examId = scalar(c, QStringLiteral("SELECT id FROM %1 WHERE classlist_id = ? AND deleted_at IS NULL "
                                            "ORDER BY id LIMIT 1").arg(tables::exams),
                          {s.classlistId});
        // Copies of the class list's first exam, each with its questions, up to 60 exams.
        qint64 nextExam = scalar(c, QStringLiteral("SELECT MAX(id) FROM %1").arg(tables::exams)) + 1;
        // Ids continue after the highest one in each table, deleted rows included, so a copy
        // cannot collide with a loaded row.
        qint64 nextItem = scalar(c, QStringLiteral("SELECT MAX(id) FROM %1").arg(tables::examItems)) + 1;
        // Takes the new id, then the id of the exam to copy. deleted_at is not among the columns,
        // and the loop below depends on the copies counting as live: otherwise its count would
        // never rise. The one arg() call fills every %1.
        const QString copyExam = QStringLiteral(
            "INSERT INTO %1 (id, classlist_id, school_year_id, term, start_date_time, end_date_time, time_limit, "
            "score, time_limit_extension, exam_status_id, transmission_status_id) "
            "SELECT ?, classlist_id, school_year_id, term, start_date_time, end_date_time, time_limit, score, "
            "time_limit_extension, exam_status_id, transmission_status_id FROM %1 WHERE id = ?").arg(tables::exams);
        // Takes the new question id, the exam that receives it, then the question to copy.
        const QString copyItem =
            QStringLiteral("INSERT INTO %1 (id, exam_id, description, points) SELECT ?, ?, description, points "
                           "FROM %1 WHERE id = ?").arg(tables::examItems);
        // Read once, before any copying. The last loop inserts into this same exam, and walking a
        // finished result keeps it from copying its own copies.
        const auto sourceItems = c.query(QStringLiteral("SELECT id FROM %1 WHERE exam_id = ? ORDER BY id").arg(tables::examItems),
                                         {s.examId});
        const QString classCount =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE classlist_id = ? AND deleted_at IS NULL").arg(tables::exams);
        // The count is taken again before each copy: a class list that starts with 8 live exams
        // gets 52 copies, each with a full set of the source questions.
        while (scalar(c, classCount, {s.classlistId}) < kExamsInClassList) {
            const qint64 examId = nextExam++;
            c.execute(copyExam, {examId, s.examId});
            for (const auto &item : sourceItems) c.execute(copyItem, {nextItem++, examId, item.at(0)});
        }
        // The first exam gets the questions of another exam too, up to 40.
        const QString itemCount =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE exam_id = ? AND deleted_at IS NULL").arg(tables::examItems);
        // Each of the exam's own questions is copied back into it at most once, so the count can
        // at best double. With 25 live questions, 15 copies reach 40 and the loop stops; fewer
        // than 20 questions to copy from could not reach it, and the opening phase would abort.
        for (const auto &item : sourceItems) {
            if (scalar(c, itemCount, {s.examId}) >= kQuestions) break;
            c.execute(copyItem, {nextItem++, s.examId, item.at(0)});
        }
        std::printf("exams %lld, questions %lld; class list %lld has %lld exams, exam %lld has %lld questions\n",
                    scalar(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tables::exams)),
                    scalar(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tables::examItems)),
                    static_cast<long long>(s.classlistId), scalar(c, classCount, {s.classlistId}),
                    static_cast<long long>(s.examId), scalar(c, itemCount, {s.examId}));
        return s;
    }));
    std::printf("indexes dropped: %s\n", dropped.isEmpty() ? "none" : qPrintable(dropped.join(QStringLiteral(", "))));

    ExamListRepository examList(db);
    ExamAttemptStore session(db, std::make_shared<platform::SystemClock>());

    // getClassExams: the whole awaited call.
    for (int i = 0; i < 5; ++i) platform::waitFor(examList.getClassExams(setup.classlistId, kBenchUserId));
    std::vector<double> listing;
    for (int i = 0; i < runs; ++i) {
        listing.push_back(timedMs([&] {
            const auto list = platform::waitFor(examList.getClassExams(setup.classlistId, kBenchUserId));
            if (list.size() != kExamsInClassList) std::abort();
        }));
    }
    print("getClassExams, 60 exams", runs, bench::figuresOf(listing));
    auto database = platform::waitFor(db->database());
    std::vector<double> listingCpu;
    for (int i = 0; i < runs; ++i) {
        // cpuMs is called inside the worker's lambda, so the clock is read on the thread that runs
        // the SQL. The user id is bound before the class list id.
        listingCpu.push_back(platform::waitFor(database->run([&setup](Connection &c) {
            return bench::cpuMs([&] { c.query(ExamListRepository::classExamsQuery(), {kBenchUserId, setup.classlistId}); });
        })));
    }
    print("  its query, CPU time on the worker", runs, bench::figuresOf(listingCpu));

    // openSession: the first opening of the 40-question exam by a new student each time (attempt,
    // question order and empty answers written in one transaction).
    std::vector<double> opening, openingCpu;
    // A new user id each run keeps every opening a first one; a repeated id would find the attempt
    // written by an earlier run.
    for (int i = 0; i < runs; ++i) {
        ExamSessionRequest request;
        request.userId = 1'000'000 + i;
        request.classlistId = setup.classlistId;
        request.examId = setup.examId;
        // One call yields both figures: wall time around the outside, CPU time inside. The process
        // clock is needed because main merely waits while the worker does the writing, which a
        // clock for main's thread would miss.
        opening.push_back(timedMs([&] {
            openingCpu.push_back(bench::cpuMs(
                [&] {
                    const auto opened = platform::waitFor(session.openSession(request));
                    if (opened.items.size() != kQuestions) std::abort();
                },
                CLOCK_PROCESS_CPUTIME_ID));
        }));
    }
    print("openSession, 40 questions, first opening", runs, bench::figuresOf(opening));
    print("  CPU time of the process", runs, bench::figuresOf(openingCpu));

    // A million answer rows: finished attempts of the same exam, with their question order.
    const double fillMs = timedMs([&] {
        // One transaction for the whole fill means one commit; committing each of some two million
        // inserts separately would take far longer.
        platform::waitFor(db->transaction([&](Connection &c) {
            const auto itemIds = c.query(QStringLiteral("SELECT id FROM %1 WHERE exam_id = ? ORDER BY id").arg(tables::examItems),
                                         {setup.examId});
            // Counts the answers the timed openings left behind. After 1000 openings of 40
            // questions that is 40,000 rows, so (1,000,000 - 40,000) / 40 = 24,000 attempts are
            // added. The division rounds down, so the total can end short by less than one
            // attempt's questions.
            const qint64 existing = scalar(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tables::responsesLog));
            const qint64 attempts = (kAnswerRows - existing) / static_cast<qint64>(itemIds.size());
            const QString stamp = localTimestampNow();
            // The same stamp is bound four times, for started, closed, submitted and updated.
            auto &attempt = c.prepare(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_status_id, "
                                                     "transmission_status_id, minutes_used, started_at, closed_at, "
                                                     "submitted_at, updated_at) VALUES (?, ?, ?, 1, 1, 30, ?, ?, ?, ?)")
                                          .arg(tables::examAttempts));
            for (qint64 u = 1; u <= attempts; ++u) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so each round resets first and then steps until the insert is done.
                attempt.reset();
                attempt.bindAll({u, setup.classlistId, setup.examId, stamp, stamp, stamp, stamp});
                while (attempt.step()) {
                }
            }
            auto &order = c.prepare(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_item_id, "
                                                   "item_order, created_at) VALUES (?, ?, ?, ?, ?, ?)")
                                        .arg(tables::examAttemptItems));
            auto &answer = c.prepare(QStringLiteral("INSERT INTO %1 (user_id, classlist_id, exam_id, exam_item_id, "
                                                    "responses, updated_at) VALUES (?, ?, ?, ?, ?, ?)")
                                         .arg(tables::responsesLog));
            const QString text = QStringLiteral("An answer of about the length a student types in a minute.");
            for (qint64 u = 1; u <= attempts; ++u) {
                // The loop index doubles as item_order, so every filled attempt has its questions
                // in id order, counted from 0.
                for (qsizetype i = 0; i < static_cast<qsizetype>(itemIds.size()); ++i) {
                    const QVariant item = itemIds[static_cast<size_t>(i)].at(0);
                    order.reset();
                    order.bindAll({u, setup.classlistId, setup.examId, item, i, stamp});
                    while (order.step()) {
                    }
                    answer.reset();
                    answer.bindAll({u, setup.classlistId, setup.examId, item, text, stamp});
                    while (answer.step()) {
                    }
                }
            }
        }));
    });
    // Counted from the table rather than taken from the target, so the printed figure includes the
    // rows of the timed openings.
    const qint64 answerRows = platform::waitFor(db->run([](Connection &c) {
        return scalar(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tables::responsesLog));
    }));
    std::printf("answer rows %lld (filled in %.1f s)\n", static_cast<long long>(answerRows), fillMs / 1000);

    // saveAnswer: one open attempt, its questions in turn, each edit a little later than the last.
    ExamSessionRequest request;
    request.userId = kBenchUserId;
    request.classlistId = setup.classlistId;
    request.examId = setup.examId;
    // Opened outside the timing: the runs below measure saves into an existing attempt, not its
    // creation.
    const auto opened = platform::waitFor(session.openSession(request));
    // A simulated clock: it moves 650 ms per save however fast the runs go, so edit times strictly
    // increase.
    DateTime editTime = nowDateTime();
    std::vector<double> saving, savingCpu;
    for (int i = 0; i < runs; ++i) {
        // Cycles through the questions: with 40 of them, runs 0 and 40 edit the same one, 26
        // seconds apart in edit time, and 1000 runs give each question 25 edits.
        const qint64 itemId = opened.items[static_cast<size_t>(i) % opened.items.size()].id;
        editTime += std::chrono::milliseconds(650);
        // The run number makes every text different, so no save repeats the text already stored.
        const QString text = QStringLiteral("Draft %1 of an answer that grows as the student types.").arg(i);
        saving.push_back(timedMs([&] {
            savingCpu.push_back(bench::cpuMs([&] { platform::waitFor(session.saveAnswer(request, itemId, text, editTime)); },
                                             CLOCK_PROCESS_CPUTIME_ID));
        }));
    }
    print("saveAnswer, 1,000,000 answer rows", runs, bench::figuresOf(saving));
    print("  CPU time of the process", runs, bench::figuresOf(savingCpu));
    return 0;
}
