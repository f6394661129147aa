/*
 * Sends exam attempts through the repository to an in-process HTTP server and reads the attempt
 * and outbox rows back from the database. Submitting closes the attempt and stores the exact JSON
 * text in the outbox before the outcome is known to the caller. A complete 200 marks both rows as
 * submitted; the other answers tried here leave the row unsent with a failure count and an error,
 * ready for retryPendingSubmission. The server's answer must be set before the call it is meant
 * for, because sync runs that call to its end.
 */
#include "exam_session_fixture.h"

using namespace veltra;
using namespace veltra::test;
using Delivery = FakeHttpServer::Answer::Delivery;

namespace {

// Exam 42 with three questions; an open attempt with permit 31 and one stored draft.
std::vector<qint64> openAttempt(ExamDb &d) {
    d.addExam(42, 7, {{"term", "Final"}, {"time_limit", 30}});
    d.addItems(42, {11, 12, 13});
    const auto s = sync(d.repo->openSession(startRequest(42, 31)));
    std::vector<qint64> order;
    // The order is read from the opened session instead of being assumed from the inserts, because
    // the payload lists the questions in the session's order.
    for (const auto &i : s.items) order.push_back(i.id);
    return order;
}

// The texts are inserted as ready JSON, so a string must bring its own quotes and escapes. A
// question without a text becomes null: for order 12, 11 and only 11 mapped to "\"a\"", the first
// object ends in "responses":null and the second in "responses":"a".
QString expectedPayload(const std::vector<qint64> &order, const QMap<qint64, QString> &texts) {
    QStringList objects;
    for (qint64 id : order) {
        const QString responses = texts.contains(id) ? texts[id] : QStringLiteral("null");
        objects << QStringLiteral(
                       "{\"user_id\":5,\"classlist_id\":7,\"exam_id\":42,\"exam_item_id\":%1,\"permit_number\":31,"
                       "\"responses\":%2}")
                       .arg(id)
                       .arg(responses);
    }
    return u'[' + objects.join(u',') + u']';
}

// Picks the newest row by id. At least one row must exist, since front() of an empty result is
// undefined.
platform::sqlite::Row outbox(ExamDb &d) { return d.query("SELECT * FROM submission_outbox ORDER BY id DESC").front(); }

}  // namespace

TEST(ExamSessionSubmission, AcceptedSendMarksAttemptAndOutbox) {
    FakeHttpServer server;
    ExamDb d(envFor(server.baseUrl()));
    const auto order = openAttempt(d);
    const auto r = startRequest();
    // This stored draft must lose against the submitted answers: question 12 is sent as an empty
    // string, not as "draft".
    sync(d.repo->saveAnswer(r, 12, "draft", nowDateTime()));
    // Mixes a two-byte UTF-8 letter, quotes and a newline to exercise the JSON escaping. The space
    // after \xa9 also ends the hex escape; a hex digit in its place would be read as part of it.
    const ExamAnswers answers = {{11, QString::fromUtf8("caf\xc3\xa9 \"quoted\"\n")}, {12, ""}};
    const auto result = sync(d.repo->submitSession(r, answers, 25, nowDateTime()));
    EXPECT_EQ(result.outcome, ExamSubmissionOutcome::submitted);
    EXPECT_EQ(result.message, "Your answers were submitted successfully.");

    ASSERT_EQ(server.requests.size(), 1);
    const auto &request = server.requests.front();
    // Quotes and the newline are escaped while the accented letter stays plain UTF-8. An empty
    // answer is sent as "", and question 13, which was not answered, as null.
    const QString payload = expectedPayload(order, {{11, QString::fromUtf8("\"caf\xc3\xa9 \\\"quoted\\\"\\n\"")},
                                                    {12, "\"\""}});
    EXPECT_EQ(QString::fromUtf8(request.body), payload);
    const QByteArray head = request.head;
    EXPECT_TRUE(head.startsWith("POST /apis/api_exam_responses/add HTTP/1.1\r\n")) << head.constData();
    // indexOf gives -1 for a missing header, so requiring the first position to be at least 0 and
    // each later one to be greater proves presence and order together.
    const int accept = head.indexOf("\r\nAccept: application/json\r\n");
    const int type = head.indexOf("\r\nContent-Type: application/json; charset=UTF-8\r\n");
    const int key = head.indexOf("\r\nx-api-key: k-123\r\n");
    EXPECT_GE(accept, 0);
    EXPECT_GT(type, accept);
    EXPECT_GT(key, type);

    const auto attempt = d.attemptRow();
    // The exam status is 1 after a failed send as well; it is the transmission status that tells
    // an accepted attempt from one still waiting.
    EXPECT_EQ(attempt.value("exam_status_id").toInt(), 1);
    EXPECT_EQ(attempt.value("transmission_status_id").toInt(), 1);
    EXPECT_EQ(attempt.value("minutes_used").toInt(), 25);
    EXPECT_FALSE(attempt.value("submitted_at").isNull());
    const auto row = outbox(d);
    EXPECT_EQ(row.value("payload_json").toString(), payload);
    // The counter holds failed sends, so a first try that succeeds leaves it at 0.
    EXPECT_EQ(row.value("attempts").toInt(), 0);
    EXPECT_TRUE(row.value("last_error").isNull());
    EXPECT_EQ(row.value("submitted_at"), attempt.value("submitted_at"));

    // A second submission of a transmitted attempt is refused and changes nothing.
    const QString before = d.dumpAttemptTables();
    EXPECT_EQ(sessionError(d.repo->submitSession(r, answers, 30, nowDateTime())), "This exam is already submitted.");
    EXPECT_EQ(sessionError(d.repo->retryPendingSubmission(7, 42, 5)), "This exam is already submitted.");
    EXPECT_EQ(d.dumpAttemptTables(), before);
    // Still the one request from the first submission: both refusals came before anything went
    // over the network.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(ExamSessionSubmission, EveryFailedSendIsSavedLocallyAndQueued) {
    struct Case {
        const char *name;
        Delivery delivery;
        int status;
        QByteArray body;
        bool refused;
        QString errorStart;
    };
    // Shows how a long error body is shortened: the two leading spaces are dropped, and of the
    // 1000 letters 300 are kept, followed by three dots.
    const QByteArray longBody(1000, 'x');
    const Case cases[] = {
        {"status 201", Delivery::complete, 201, "created", false, "Server returned 201: created"},
        {"status 500 long body", Delivery::complete, 500, "  " + longBody, false,
         "Server returned 500: " + QString(300, u'x') + "..."},
        {"refused connection", Delivery::complete, 200, "", true, "Connection refused"},
        {"never answers", Delivery::held, 200, "", false, "Request timed out"},
        {"closes mid-response", Delivery::cutMidBody, 200, QByteArray(50, 'y'), false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_unique<FakeHttpServer>();
        server->fallback = {c.status, QByteArray("text/plain"), c.body, {}, c.delivery};
        // Read while the server still exists. Destroying it afterwards leaves an address on which
        // nobody listens, which is how the connection comes to be refused.
        const QString url = server->baseUrl();
        if (c.refused) server.reset();
        // The last argument is the send time-out in seconds, kept at 1 so that the row whose
        // answer is held back finishes quickly.
        ExamDb d(envFor(url, QStringLiteral("k"), 1));
        openAttempt(d);
        const auto r = startRequest();
        const auto result = sync(d.repo->submitSession(r, {{11, "a"}}, 10, nowDateTime()));
        EXPECT_EQ(result.outcome, ExamSubmissionOutcome::savedLocally);
        EXPECT_EQ(result.message, "Your answers are saved locally and can be resubmitted from the exam list.");
        const auto attempt = d.attemptRow();
        EXPECT_EQ(attempt.value("exam_status_id").toInt(), 1);
        EXPECT_EQ(attempt.value("transmission_status_id").toInt(), 0);
        // Stays null although the attempt is closed, because this time is only recorded once the
        // server has accepted the answers.
        EXPECT_TRUE(attempt.value("submitted_at").isNull());
        const auto row = outbox(d);
        EXPECT_EQ(row.value("attempts").toInt(), 1);
        EXPECT_TRUE(row.value("submitted_at").isNull());
        const QString lastError = row.value("last_error").toString();
        EXPECT_FALSE(lastError.isEmpty());
        // The shortened text is compared as a whole, since a prefix check would let extra text
        // after the dots pass. The other rows check only the beginning.
        if (c.errorStart.endsWith("...")) {
            EXPECT_EQ(lastError, c.errorStart);
        } else {
            EXPECT_TRUE(lastError.startsWith(c.errorStart)) << lastError.toStdString();
        }
        // Saving is over for this attempt.
        EXPECT_EQ(sessionError(d.repo->saveAnswer(r, 11, "late", nowDateTime())), "This exam is closed.");
    }
}

TEST(ExamSessionSubmission, ResubmissionSendsTheQueuedPayloadUnchanged) {
    FakeHttpServer server;
    server.fallback = {503, QByteArray("text/plain"), ""};
    ExamDb d(envFor(server.baseUrl(), QString()));
    const auto order = openAttempt(d);
    const auto r = startRequest();
    sync(d.repo->submitSession(r, {{11, "one"}, {12, "two"}, {13, "three"}}, 10, nowDateTime()));
    // With no key configured the header is left out altogether.
    EXPECT_FALSE(server.requests.front().header("x-api-key"));
    // The stored answers change afterwards; the queued text is what is sent.
    d.execute("UPDATE responses_log SET responses = 'changed'");
    auto again = sync(d.repo->retryPendingSubmission(7, 42, 5));
    EXPECT_EQ(again.outcome, ExamSubmissionOutcome::savedLocally);
    // One failure from the submission and one from this first retry, counted on the same row.
    EXPECT_EQ(outbox(d).value("attempts").toInt(), 2);
    EXPECT_EQ(outbox(d).value("last_error").toString(), "Server returned 503:");
    server.fallback.status = 200;
    again = sync(d.repo->retryPendingSubmission(7, 42, 5));
    EXPECT_EQ(again.outcome, ExamSubmissionOutcome::submitted);
    // The submission, the failed retry and the accepted retry. The assertion stops the test before
    // the indexes below could run past the end.
    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_EQ(server.requests[0].body, server.requests[2].body);
    EXPECT_EQ(QString::fromUtf8(server.requests[2].body),
              expectedPayload(order, {{11, "\"one\""}, {12, "\"two\""}, {13, "\"three\""}}));
    // Three sends used one row: a retry updates the queued row and does not add another.
    EXPECT_EQ(d.count(tables::submissionOutbox), 1);
    EXPECT_EQ(d.attemptRow().value("transmission_status_id").toInt(), 1);
    EXPECT_TRUE(outbox(d).value("last_error").isNull());
    EXPECT_FALSE(outbox(d).value("submitted_at").isNull());

    // After a reopen, the next submission queues a new row; the accepted one stays.
    d.execute("UPDATE exams SET end_date_time = '2099-01-01 00:00:00'");
    // The exam's end was moved far ahead just before, so reopening does not depend on the day the
    // test runs. It clears the submission time and makes the attempt submittable again.
    sync(d.repo->openSession(reopenRequest(10)));
    EXPECT_TRUE(d.attemptRow().value("submitted_at").isNull());
    sync(d.repo->submitSession(r, {}, 12, nowDateTime()));
    EXPECT_EQ(d.count(tables::submissionOutbox), 2);
}

TEST(ExamSessionSubmission, RequeueKeepsTheUnsentRow) {
    FakeHttpServer server;
    server.fallback.status = 500;
    ExamDb d(envFor(server.baseUrl()));
    openAttempt(d);
    const auto r = startRequest();
    sync(d.repo->submitSession(r, {{11, "first"}}, 10, nowDateTime()));
    const auto firstRow = outbox(d);
    // A closed, unsent attempt may be submitted again (for instance after a failed state).
    sync(d.repo->submitSession(r, {{11, "second"}}, 12, nowDateTime()));
    EXPECT_EQ(d.count(tables::submissionOutbox), 1);
    const auto row = outbox(d);
    EXPECT_EQ(row.value("id"), firstRow.value("id"));
    EXPECT_EQ(row.value("created_at"), firstRow.value("created_at"));
    EXPECT_EQ(row.value("attempts").toInt(), 2);
    EXPECT_TRUE(row.value("payload_json").toString().contains("\"second\""));
    // The attempt holds questions 11, 12 and 13, so an answer for 99 makes the whole submission
    // fail instead of being dropped from it.
    EXPECT_EQ(sessionError(d.repo->submitSession(r, {{99, "x"}}, 12, nowDateTime())),
              "Exam item is not part of this attempt.");
}

TEST(ExamSessionSubmission, ResubmissionWithoutQueuedRow) {
    FakeHttpServer server;
    ExamDb d(envFor(server.baseUrl()));
    // Walks through what a retry needs: with no attempt there is nothing to find, and an open
    // attempt is refused until it has been closed.
    EXPECT_EQ(sessionError(d.repo->retryPendingSubmission(7, 42, 5)), "No local submission was found.");
    const auto order = openAttempt(d);
    const auto r = startRequest();
    sync(d.repo->saveAnswer(r, 13, "typed before time ran out", nowDateTime()));
    EXPECT_EQ(sessionError(d.repo->retryPendingSubmission(7, 42, 5)), "This exam is not ready to resubmit.");
    sync(d.repo->closeAttemptForTimeout(r, 30, nowDateTime()));
    EXPECT_EQ(d.count(tables::submissionOutbox), 0);
    // Closing for the time limit queued nothing, so the retry builds the payload from the stored
    // answers, adds the missing row and sends it. Questions 11 and 12 have no stored answer and go
    // out as null.
    const auto result = sync(d.repo->retryPendingSubmission(7, 42, 5));
    EXPECT_EQ(result.outcome, ExamSubmissionOutcome::submitted);
    EXPECT_EQ(QString::fromUtf8(server.requests.front().body),
              expectedPayload(order, {{13, "\"typed before time ran out\""}}));
    EXPECT_EQ(d.count(tables::submissionOutbox), 1);
    EXPECT_EQ(d.attemptRow().value("transmission_status_id").toInt(), 1);
}

// A redirect is no acceptance: followed, it would turn the POST into a GET without the answers
// and count its 200 as a submission, and carry the access key to the other address.
TEST(ExamSessionSubmission, RedirectIsAFailedSendAndIsNeverFollowed) {
    struct Case {
        int status;
        bool elsewhere;  // Location on another server, else on the same one
    };
    for (const Case c : {Case{302, true}, Case{302, false}, Case{301, false}, Case{303, true}, Case{307, true},
                         Case{308, false}}) {
        SCOPED_TRACE(c.status);
        FakeHttpServer server, other;
        const QByteArray landing = "/landing";
        // Both possible targets answer 200, so a client that followed the redirect would report a
        // success and fail the checks below.
        other.fallback = server.answers[landing] = {200, QByteArray("application/json"), R"({"status":"ok"})"};
        // A full address leads to the second server; the bare path stays on the first.
        const QByteArray location = c.elsewhere ? other.baseUrl().toLatin1() + landing : landing;
        server.answers["/apis/api_exam_responses/add"] = {
            c.status, QByteArray("text/html"), "Moved", {{"Location", location}}};
        ExamDb d(envFor(server.baseUrl(), QStringLiteral("k-secret")));
        openAttempt(d);
        const auto result = sync(d.repo->submitSession(startRequest(), {{11, "a"}}, 10, nowDateTime()));

        EXPECT_EQ(result.outcome, ExamSubmissionOutcome::savedLocally);
        EXPECT_EQ(outbox(d).value("last_error").toString(), QStringLiteral("Server returned %1: Moved").arg(c.status));
        EXPECT_EQ(outbox(d).value("attempts").toInt(), 1);
        EXPECT_EQ(d.attemptRow().value("transmission_status_id").toInt(), 0);
        // One request here rules out a follow-up on the same server, and none at the other rules
        // out one across servers.
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests.front().path, "/apis/api_exam_responses/add");
        EXPECT_TRUE(other.requests.isEmpty());
    }
}
