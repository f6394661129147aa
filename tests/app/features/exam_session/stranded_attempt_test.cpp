// Attempts left open by a client that ended during the exam. Those the student can no longer get
// back into are closed and queued with their saved answers the first time the exam list or IT's
// --send-pending meets them, and reach the school as one ordinary submission; the others are
// left as they are.
#include "it_commands_fixture.h"

#include "features/exam_list/model/exam_list_repository.h"
#include "features/exam_list/viewmodel/exam_list_bloc.h"
#include "features/exam_session/model/session_attempt_actions.h"

#include <QCryptographicHash>
#include <QFile>

#include <nlohmann/json.hpp>

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

using A = ExamListAvailability;

QString localText(DateTime t) { return toQDateTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QByteArray digestOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

enum class Sitting { once, reopenedOnce, submitted };

struct Case {
    const char *name;
    Sitting sitting;
    // How the exam stands when it is met: its end and the minutes used of its limit.
    std::optional<std::chrono::seconds> endFromNow;
    qint64 minutesUsed;
    A card;  // what the list shows once it has met the attempt
};

// Exam 42 "Final" of class BIO-7 for student U-5, two questions, sat as the case says and left
// without submitting (the client was killed).
void sit(ExamDb &d, const Case &c) {
    d.addClass({7, QStringLiteral("Biology"), QStringLiteral("BIO-7")});
    d.addAccount({5, QStringLiteral("alice"), QStringLiteral("x")});
    d.addExam(42, 7, {{"term", "Final"}, {"time_limit", 30}});
    d.addItems(42, {421, 422});
    sync(d.repo->openSession(startRequest()));
    sync(d.repo->saveAnswer(startRequest(), 421, "first sitting", nowDateTime()));
    if (c.sitting == Sitting::reopenedOnce) {
        sync(d.repo->openSession(reopenRequest(20)));
        sync(d.repo->saveAnswer(reopenRequest(20), 422, "second sitting", nowDateTime()));
    }
    if (c.sitting == Sitting::submitted) {
        ASSERT_EQ(sync(d.repo->submitSession(startRequest(), {{421, "first sitting"}}, 5, nowDateTime())).outcome,
                  ExamSubmissionOutcome::submitted);
    }
    d.execute("UPDATE exams SET end_date_time = ? WHERE id = 42",
              {c.endFromNow ? QVariant(localText(nowDateTime() + *c.endFromNow)) : QVariant()});
    d.execute("UPDATE exam_attempts SET minutes_used = ?", {c.minutesUsed});
}

const Case kCases[] = {
    {"reopened once", Sitting::reopenedOnce, 2h, 0, A::pendingSubmission},
    {"the exam ended", Sitting::once, -1min, 0, A::pendingSubmission},
    {"no end, its limit used up", Sitting::once, std::nullopt, 30, A::pendingSubmission},
    {"time left to reopen", Sitting::once, 2h, 0, A::reopenRequired},
    {"no end, limit not used up", Sitting::once, std::nullopt, 12, A::reopenRequired},
    {"submitted", Sitting::submitted, -1min, 5, A::submitted},
};

bool isStranded(const Case &c) { return c.card == A::pendingSubmission; }

// The school's server and the machine of one case, the attempt sat and left.
struct Machine {
    explicit Machine(const Case &c) {
        sit(d, c);
        server.requests.clear();
    }
    FakeHttpServer server;
    ExamDb d{envFor(server.baseUrl())};
};

// The one submission the school got holds what both sittings saved.
void expectOneSubmissionOfTheSavedAnswers(const FakeHttpServer &server, const Case &c) {
    ASSERT_EQ(server.requests.size(), 1);
    const auto payload = nlohmann::json::parse(server.requests.front().body.toStdString());
    ASSERT_EQ(payload.size(), 2u);
    QStringList texts;
    for (const auto &answer : payload)
        texts << (answer["responses"].is_null() ? QStringLiteral("null")
                                                : QString::fromStdString(answer["responses"].get<std::string>()));
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"first sitting", c.sitting == Sitting::reopenedOnce ? "second sitting" : "null"}));
}

}  // namespace

TEST(StrandedAttempts, TheExamListQueuesThemAndResubmitSendsThem) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m(c);
        auto &[server, d] = m;
        const QString before = d.dumpAttemptTables();
        auto bloc = std::make_shared<ExamListBloc>(std::make_shared<ExamListRepository>(d.database),
                                                   std::make_shared<SessionAttemptActions>(d.repo),
                                                   std::make_shared<platform::SystemClock>());
        bloc->add(ExamListRequested{7, 5});
        ASSERT_TRUE(waitUntil([&] { return bloc->stateIs<ExamListLoaded>() || bloc->stateIs<ExamListFailure>(); }));
        ASSERT_TRUE(bloc->stateIs<ExamListLoaded>());
        const ExamListItemModel exam = bloc->stateAs<ExamListLoaded>().exams.front();
        EXPECT_EQ(exam.availability(nowDateTime()), c.card);
        EXPECT_TRUE(server.requests.isEmpty()) << "meeting it sends nothing";
        if (!isStranded(c)) {
            EXPECT_EQ(d.dumpAttemptTables(), before);
            bloc->close();
            continue;
        }
        // Closed as its time limit would close it, and queued in the same step.
        const auto attempt = d.attemptRow();
        EXPECT_EQ(attempt.value("exam_status_id").toInt(), 1);
        EXPECT_EQ(attempt.value("transmission_status_id").toInt(), 0);
        EXPECT_FALSE(attempt.value("closed_at").isNull());
        EXPECT_EQ(d.count(tables::submissionOutbox), 1);

        bloc->add(ExamPendingSubmissionRetried{42, 7, 5});
        ASSERT_TRUE(waitUntil([&] {
            return bloc->stateIs<ExamListLoaded>() &&
                   bloc->stateAs<ExamListLoaded>().message == QString("Final was submitted successfully.");
        }));
        expectOneSubmissionOfTheSavedAnswers(server, c);
        EXPECT_EQ(d.attemptRow().value("transmission_status_id").toInt(), 1);
        bloc->close();
    }
}

TEST(StrandedAttempts, PendingListsThemAndSendPendingSendsThem) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m(c);
        auto &[server, d] = m;
        const QString file = LocalDatabase::resolveDatabasePath();
        const QByteArray untouched = digestOf(file);
        const QString before = d.dumpAttemptTables();

        CommandRun r = run({"--pending"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, isStranded(c) ? QStringLiteral("exam 42 \"Final\", class BIO-7, student U-5, left open and "
                                                        "can no longer be continued, not queued yet\n"
                                                        "1 submission waiting to be sent.\n")
                                       : QStringLiteral("No submissions waiting to be sent.\n"));
        EXPECT_EQ(digestOf(file), untouched) << "listing never writes";
        r = run({"--pending", "--json"});
        const auto json = nlohmann::json::parse(r.out.toStdString());
        ASSERT_EQ(json.size(), isStranded(c) ? 1u : 0u);
        if (isStranded(c)) {
            EXPECT_EQ(json[0]["state"], "left_open");
        }

        r = run({"--send-pending"});
        EXPECT_EQ(r.exitCode, 0);
        if (!isStranded(c)) {
            EXPECT_EQ(r.out, "No submissions waiting to be sent.\n");
            EXPECT_TRUE(server.requests.isEmpty());
            EXPECT_EQ(d.dumpAttemptTables(), before);
            continue;
        }
        EXPECT_EQ(r.out, "sent: exam 42 \"Final\", class BIO-7, student U-5\n1 sent, 0 failed.\n");
        expectOneSubmissionOfTheSavedAnswers(server, c);
        const auto attempt = d.attemptRow();
        EXPECT_EQ(attempt.value("exam_status_id").toInt(), 1);
        EXPECT_EQ(attempt.value("transmission_status_id").toInt(), 1);
        EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM submission_outbox WHERE submitted_at IS NOT NULL").toInt(), 1);
        EXPECT_EQ(run({"--pending"}).out, "No submissions waiting to be sent.\n");
    }
}

// The school's server down: the attempt stays closed and queued, and the next try sends the
// same answers.
TEST(StrandedAttempts, AFailedSendKeepsItQueued) {
    FakeHttpServer server;
    server.fallback = {500, QByteArray("text/plain"), "down"};
    ExamDb d(envFor(server.baseUrl()));
    sit(d, kCases[0]);
    CommandRun r = run({"--send-pending"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "failed: exam 42 \"Final\", class BIO-7, student U-5: Server returned 500: down\n"
                     "0 sent, 1 failed.\n");
    EXPECT_EQ(d.attemptRow().value("exam_status_id").toInt(), 1);
    EXPECT_EQ(d.scalar("SELECT attempts FROM submission_outbox").toInt(), 1);
    r = run({"--pending"});
    EXPECT_TRUE(r.out.contains(", queued ")) << r.out.toStdString();
    server.requests.clear();
    server.fallback = {200, QByteArray("application/json"), "{}"};
    EXPECT_EQ(run({"--send-pending"}).exitCode, 0);
    expectOneSubmissionOfTheSavedAnswers(server, kCases[0]);
}
