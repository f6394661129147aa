/*
 * Runs the exam list bloc against a test database and a fake HTTP server, and checks the states it
 * emits for loading, access requests and resubmissions. ListFixture wires the parts, records the
 * states and offers the steps the tests share: add exams, load the list, submit an access event
 * and read its first answer. Requests are judged against the list loaded before, so a test that
 * changes rows loads again, unless the outdated list is the point. After an answer the bloc
 * returns to the loaded list, and access() waits for that.
 */
#include "app/features/exam_session/exam_session_fixture.h"
#include "features/exam_list/viewmodel/exam_list_bloc.h"
#include "features/exam_session/model/session_attempt_actions.h"
#include "support/fake_clock.h"

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

// Hash that the tests meet by typing U*U; exam() stores it as both the start and the reopen
// password.
const QString kSecret = QStringLiteral("$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW");  // U*U

// Writes whole seconds and drops the fraction, so a stored time can lie up to a second before the
// one passed in.
QString localText(DateTime t) { return toQDateTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Members are built in the order they are declared: the server must exist before the database
// settings take its address, and the clock before the bloc that receives it.
struct ListFixture {
    FakeHttpServer server;
    ExamDb d{envFor(server.baseUrl())};
    // Stands still: a rule at "now + 90 s" holds however long the test takes.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(nowDateTime());
    std::shared_ptr<ExamListBloc> bloc =
        std::make_shared<ExamListBloc>(std::make_shared<ExamListRepository>(d.database),
                                       std::make_shared<SessionAttemptActions>(d.repo), clock);
    // States in the order they were emitted since the last clear(). load() and access() clear it
    // first, so front() is the first reaction to their event.
    std::vector<ExamListState> states;

    ListFixture() {
        // The connection names no receiver, so it lasts as long as the bloc and keeps writing into
        // this fixture; the fixture must stay where it was built.
        QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, [this] { states.push_back(bloc->state()); });
    }
    // Closes the bloc while all members still exist. They are then destroyed in reverse order,
    // states before bloc.
    ~ListFixture() { bloc->close(); }

    // Adds an exam to class 7. Both passwords are set whatever fields says, but a date only when
    // its key is missing, so a null date passed in stays null. Item ids are id * 100 + i: exam 3
    // with item 1 gets 301.
    void exam(qint64 id, QVariantMap fields, QList<qint64> items = {1}) {
        fields.insert("exam_password", kSecret);
        fields.insert("reopen_password", kSecret);
        if (!fields.contains("start_date_time")) fields.insert("start_date_time", "2020-01-01 00:00:00");
        if (!fields.contains("end_date_time")) fields.insert("end_date_time", "2099-01-01 00:00:00");
        d.addExam(id, 7, fields);
        QList<qint64> ids;
        for (qint64 i : items) ids << id * 100 + i;
        d.addItems(id, ids);
    }
    void load() {
        states.clear();
        bloc->add(ExamListRequested{7, 5});
        // A failure ends the wait too, so a broken load shows up in the test's next check and not
        // as a timeout.
        ASSERT_TRUE(waitUntil([&] { return bloc->stateIs<ExamListLoaded>() || bloc->stateIs<ExamListFailure>(); }));
    }
    // Runs one access event to its end and returns the first state it emitted.
    ExamListState access(ExamListEvent event) {
        states.clear();
        bloc->add(std::move(event));
        // The answer is a passing state, followed by the loaded list. Waiting for both keeps that
        // trailing list out of the states of the next call. EXPECT is used because ASSERT needs a
        // function that returns nothing.
        EXPECT_TRUE(waitUntil([&] {
            return !states.empty() && (std::holds_alternative<ExamAccessDenied>(states.front()) ||
                                       std::holds_alternative<ExamAccessGranted>(states.front())) &&
                   bloc->stateIs<ExamListLoaded>();
        }));
        return states.front();
    }
    QString denial(ExamListEvent event) {
        const auto s = access(std::move(event));
        // The word granted takes the place of a message, so an unexpected grant can be read
        // straight from the failure text.
        return std::holds_alternative<ExamAccessDenied>(s) ? std::get<ExamAccessDenied>(s).message : QStringLiteral("granted");
    }
};

}  // namespace

TEST(ExamListBloc, LoadsInStartOrder) {
    ListFixture f;
    // Added as 3, 2, 1, so insertion order cannot pass for the sorted one. The exam without a
    // start comes first, 1 and 3 share a start and come out as 1, 3, and the deleted exam 4 is
    // left out.
    f.exam(3, {{"term", "C"}, {"start_date_time", "2026-02-01 08:00:00"}});
    f.exam(2, {{"term", "B"}, {"start_date_time", QVariant()}});
    f.exam(1, {{"term", "A"}, {"start_date_time", "2026-02-01 08:00:00"}});
    f.exam(4, {{"term", "gone"}, {"deleted_at", "2026-01-01"}});
    f.load();
    ASSERT_TRUE(std::holds_alternative<ExamListLoading>(f.states.front()));
    const auto &exams = f.bloc->stateAs<ExamListLoaded>().exams;
    ASSERT_EQ(exams.size(), 3u);
    EXPECT_EQ(exams[0].title(), "B");
    EXPECT_EQ(exams[1].title(), "A");
    EXPECT_EQ(exams[2].title(), "C");
    EXPECT_EQ(exams[1].itemCount, 1);
    EXPECT_EQ(exams[1].totalPoints, 2);
}

TEST(ExamListBloc, StartRefusalsAndGrant) {
    ListFixture f;
    // A denial before any list was loaded stays the shown state.
    f.bloc->add(ExamStartAccessSubmitted{1, 7, 5, "U*U", std::nullopt});
    // access() cannot be used here: it waits for a loaded list, which does not follow this denial.
    ASSERT_TRUE(waitUntil([&] { return f.bloc->stateIs<ExamAccessDenied>(); }));
    EXPECT_EQ(f.bloc->stateAs<ExamAccessDenied>().message, "Exam is no longer available locally.");

    f.exam(1, {{"term", "Open"}});
    // Breaks two rules, not begun and no items. The refusal below names the start, so that one
    // takes precedence.
    f.exam(2, {{"term", "Later"}, {"start_date_time", "2098-01-01 00:00:00"}}, {});
    f.exam(3, {{"term", "Empty"}}, {});
    f.exam(4, {{"term", "Ended"}, {"end_date_time", "2021-01-01 00:00:00"}});
    f.exam(5, {{"term", "Server closed"}, {"exam_status_id", 1}});
    f.exam(6, {{"term", "No password"}});
    // exam() always stores a password, so a missing one has to be written afterwards.
    f.d.execute("UPDATE exams SET exam_password = NULL WHERE id = 6");
    f.load();
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{2, 7, 5, "U*U", {}}), "This exam is not available yet.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{3, 7, 5, "U*U", {}}), "This exam has no synced items.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{4, 7, 5, "U*U", {}}), "This exam has already ended.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{5, 7, 5, "U*U", {}}), "This exam is closed.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{6, 7, 5, "", {}}), "Invalid exam password.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{1, 7, 5, "u*u", {}}), "Invalid exam password.");
    // Exam 1 is in the loaded list, but for class 7; the class in the event has to match as well.
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{1, 8, 5, "U*U", {}}), "Exam is no longer available locally.");
    // The loaded list still holds the exam, so this refusal comes from a new look at the database,
    // and its text differs from that for an exam the list does not have.
    f.d.execute("UPDATE exams SET deleted_at = 'x' WHERE id = 1");  // vanished after loading
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{1, 7, 5, "U*U", {}}), "Unable to verify exam access.");
    f.d.execute("UPDATE exams SET deleted_at = NULL WHERE id = 1");
    const auto s = f.access(ExamStartAccessSubmitted{1, 7, 5, "  U*U  ", 1234});
    ASSERT_TRUE(std::holds_alternative<ExamAccessGranted>(s));
    const auto &g = std::get<ExamAccessGranted>(s);
    EXPECT_EQ(g.exam.id, 1);
    EXPECT_EQ(g.accessMode, ExamAccessMode::start);
    EXPECT_EQ(g.permitNumber, 1234);
    EXPECT_EQ(g.reopenMinutes, 0);
    EXPECT_TRUE(f.bloc->stateAs<ExamListLoaded>().retryingExamIds.empty());
    EXPECT_EQ(f.bloc->stateAs<ExamListLoaded>().message, std::nullopt);

    // Attempt situations, through the real session repository.
    f.d.execute("INSERT INTO exam_attempts (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id) "
             "VALUES (5, 7, 1, 0, 0), (5, 7, 4, 1, 0), (5, 7, 3, 1, 1)");
    // Loads again so that the list carries the attempts. Exam 4 has ended and exam 3 has no items,
    // yet the refusals now speak of the attempt, which outranks both.
    f.load();
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{1, 7, 5, "U*U", {}}), "This exam must be reopened by the teacher.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{4, 7, 5, "U*U", {}}), "This exam is waiting for submission.");
    EXPECT_EQ(f.denial(ExamStartAccessSubmitted{3, 7, 5, "U*U", {}}), "This exam can only be reopened by the teacher.");
}

TEST(ExamListBloc, ReopenRules) {
    ListFixture f;
    const DateTime now = f.clock->now();
    // 90 s are left, or just under that once the fraction is dropped, which rounds up to the 2
    // minutes granted below.
    f.exam(1, {{"term", "Closing soon"}, {"end_date_time", localText(now + 90s)}});
    f.exam(2, {{"term", "Ended"}, {"end_date_time", localText(now - 1min)}});
    f.exam(3, {{"term", "Reopened before"}});
    f.exam(4, {{"term", "Available"}});
    f.d.execute("INSERT INTO exam_attempts (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id, "
             "reopen_minutes) VALUES (5, 7, 1, 0, 0, 0), (5, 7, 3, 0, 0, 10)");
    f.load();
    // These three use the right password, so the refusal comes from the state of the exam: its end
    // has passed, its attempt already has 10 reopen minutes, or there is no attempt to reopen.
    EXPECT_EQ(f.denial(ExamReopenAccessSubmitted{2, 7, 5, "U*U"}), "This exam has no remaining time to reopen.");
    EXPECT_EQ(f.denial(ExamReopenAccessSubmitted{3, 7, 5, "U*U"}), "This exam has already been reopened once.");
    EXPECT_EQ(f.denial(ExamReopenAccessSubmitted{4, 7, 5, "U*U"}), "This exam cannot be reopened right now.");
    EXPECT_EQ(f.denial(ExamReopenAccessSubmitted{1, 7, 5, "wrong"}), "Invalid reopen password.");
    const auto s = f.access(ExamReopenAccessSubmitted{1, 7, 5, " U*U "});
    ASSERT_TRUE(std::holds_alternative<ExamAccessGranted>(s));
    EXPECT_EQ(std::get<ExamAccessGranted>(s).accessMode, ExamAccessMode::reopen);
    EXPECT_EQ(std::get<ExamAccessGranted>(s).reopenMinutes, 2);
    EXPECT_EQ(std::get<ExamAccessGranted>(s).permitNumber, std::nullopt);
}

TEST(ExamListBloc, ExtensionFromTheList) {
    ListFixture f;
    // exam() sets no extension password, so it has to come with the fields.
    f.exam(1, {{"term", "Timed out"}, {"time_limit_extension", 15}, {"extension_password", kSecret}});
    f.exam(2, {{"term", "No extension"}});
    f.d.execute("INSERT INTO exam_attempts (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id) "
             "VALUES (5, 7, 1, 0, 0), (5, 7, 2, 0, 0)");
    f.load();
    EXPECT_EQ(f.denial(ExamExtensionAccessSubmitted{2, 7, 5, "U*U"}), "This exam cannot be extended right now.");
    EXPECT_EQ(f.denial(ExamExtensionAccessSubmitted{1, 7, 5, "bad"}), "Invalid extension password.");
    const auto s = f.access(ExamExtensionAccessSubmitted{1, 7, 5, "U*U"});
    ASSERT_TRUE(std::holds_alternative<ExamAccessGranted>(s));
    // An extension is granted as a reopen with the 15 extension minutes. The same number is
    // written to the attempt row, where it marks the extension as used.
    EXPECT_EQ(std::get<ExamAccessGranted>(s).reopenMinutes, 15);
    EXPECT_EQ(std::get<ExamAccessGranted>(s).accessMode, ExamAccessMode::reopen);
    EXPECT_EQ(f.d.attemptRow(5, 7, 1).value("extension_minutes").toInt(), 15);
}

TEST(ExamListBloc, ResubmissionReportsTheOutcomeAndIgnoresADuplicate) {
    ListFixture f;
    f.exam(1, {{"term", "Biology"}});
    f.exam(2, {{"term", "Open"}});
    // Opening the session and closing it for timeout leaves a finished attempt that has not been
    // sent, which is what a retry needs.
    sync(f.d.repo->openSession(startRequest(1)));
    sync(f.d.repo->closeAttemptForTimeout(startRequest(1), 30, nowDateTime()));
    f.load();
    EXPECT_EQ(f.denial(ExamPendingSubmissionRetried{2, 7, 5}), "This exam is not waiting for submission.");

    f.server.fallback.status = 500;
    f.states.clear();
    f.bloc->add(ExamPendingSubmissionRetried{1, 7, 5});
    f.bloc->add(ExamPendingSubmissionRetried{1, 7, 5});  // ignored while the first runs
    // Read without waiting: the first event has to mark exam 1 as retrying before add() returns,
    // and that mark is there when the second event arrives.
    ASSERT_TRUE(std::holds_alternative<ExamListLoaded>(f.states.front()));
    EXPECT_EQ(std::get<ExamListLoaded>(f.states.front()).retryingExamIds, (std::set<qint64>{1}));
    ASSERT_TRUE(waitUntil([&] { return f.bloc->stateAs<ExamListLoaded>().message.has_value(); }));
    EXPECT_EQ(f.bloc->stateAs<ExamListLoaded>().message, QString("Biology is still saved locally for resubmission."));
    // One request for two events: the duplicate did not reach the server.
    EXPECT_EQ(f.server.requests.size(), 1);

    f.server.fallback.status = 200;
    f.bloc->add(ExamPendingSubmissionRetried{1, 7, 5});
    // Waits for the exact text, since the message of the failed try may still be there when the
    // wait begins.
    ASSERT_TRUE(waitUntil([&] {
        return f.bloc->stateAs<ExamListLoaded>().message == QString("Biology was submitted successfully.");
    }));
    const auto &exams = f.bloc->stateAs<ExamListLoaded>().exams;
    // The attempt is sent and was not reopened before, and the exam ends in 2099, so a reopen is
    // possible now.
    EXPECT_EQ(exams.front().availability(nowDateTime()), ExamListAvailability::reopenAvailable);
    EXPECT_TRUE(f.bloc->stateAs<ExamListLoaded>().retryingExamIds.empty());
}
