/*
 * Drives the exam session bloc through its events and checks the states that follow, with the
 * timing of storage under the test's control. The fixture opens a session over a fake repository;
 * an event then makes the bloc call a save, an extension or a submission, which is recorded and
 * suspended. The test sets that call's result, releases it and runs the event loop until the state
 * changes. Since results can be released out of order, the tests can show which late ones are
 * dropped. The last test opens through a real database instead.
 */
#include "exam_session_fixture.h"
#include "features/exam_session/viewmodel/exam_session_bloc.h"

#include <QCoroFuture>
#include <QPromise>

using namespace veltra;
using namespace veltra::test;
using namespace std::chrono_literals;

namespace {

// A repository whose calls wait until the test releases them, in any order.
class GatedRepository : public ExamSessionRepository {
public:
    // The base class gets null for both of its dependencies, so a method not overridden here has
    // no store or outbox behind it.
    GatedRepository() : ExamSessionRepository(nullptr, nullptr) {}

    // One recorded call. Its result fields are read after the gate opens, so a test may fill them
    // in at any time before release().
    struct Call {
        QString kind;
        qint64 itemId = 0;
        DateTime at;
        QPromise<void> gate;
        std::optional<QString> failure;  // ExamSessionException message
        bool foreignFailure = false;     // any other error
        std::optional<DateTime> storedAt;
        ExamSubmissionOutcome outcome = ExamSubmissionOutcome::savedLocally;
        void release() { gate.finish(); }
    };
    std::vector<std::shared_ptr<Call>> calls;
    int minuteReports = 0;
    int timeouts = 0;

    // Searches from the newest call back, so after a repeated event it finds the new call and not
    // the finished one. Null if no call of that kind was made.
    std::shared_ptr<Call> last(const QString &kind) {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if ((*it)->kind == kind) return *it;
        return nullptr;
    }
    int count(const QString &kind) const {
        int n = 0;
        for (const auto &c : calls) n += c->kind == kind;
        return n;
    }

    QCoro::Task<ExamSessionModel> openSession(ExamSessionRequest request) override {
        ExamSessionModel s;
        s.request = request;
        s.items = {ExamSessionItemModel{1, QStringLiteral("Q1"), 2, std::nullopt},
                   ExamSessionItemModel{2, QStringLiteral("Q2"), 2, std::nullopt}};
        co_return s;
    }
    QCoro::Task<DateTime> saveAnswer(ExamSessionRequest, qint64 itemId, QString, DateTime updatedAt) override {
        // A QCoro task runs at once up to its first suspension, so the call is recorded before the
        // bloc gets the task back, and tests can count it right after add().
        auto call = begin(QStringLiteral("save"), itemId, updatedAt);
        auto future = call->gate.future();
        co_await future;
        check(*call);
        co_return call->storedAt.value_or(updatedAt);
    }
    QCoro::Task<> updateMinutesUsed(ExamSessionRequest, int, DateTime) override {
        ++minuteReports;
        throw std::runtime_error("database is locked");
        // Not reached, but it makes the function a coroutine: the error then travels inside the
        // returned task instead of leaving the call directly.
        co_return;
    }
    QCoro::Task<> closeAttemptForTimeout(ExamSessionRequest, int, DateTime) override {
        ++timeouts;
        co_return;
    }
    QCoro::Task<ExamSessionModel> extendSession(ExamSessionRequest request, QString, int, DateTime at) override {
        auto call = begin(QStringLiteral("extend"), 0, at);
        auto future = call->gate.future();
        co_await future;
        check(*call);
        ExamSessionModel s;
        s.request = request;
        s.attempt.extensionMinutes = 15;
        s.resumed = true;
        co_return s;
    }
    QCoro::Task<ExamSubmissionResult> submitSession(ExamSessionRequest, ExamAnswers, int, DateTime at) override {
        auto call = begin(QStringLiteral("submit"), 0, at);
        auto future = call->gate.future();
        co_await future;
        check(*call);
        co_return ExamSubmissionResult{call->outcome, call->outcome == ExamSubmissionOutcome::submitted
                                                          ? QStringLiteral("Your answers were submitted successfully.")
                                                          : QStringLiteral("Your answers are saved locally and can be "
                                                                           "resubmitted from the exam list.")};
    }

private:
    std::shared_ptr<Call> begin(const QString &kind, qint64 itemId, DateTime at) {
        auto call = std::make_shared<Call>();
        call->kind = kind;
        call->itemId = itemId;
        call->at = at;
        call->gate.start();
        calls.push_back(call);
        return call;
    }
    static void check(const Call &call) {
        // Runs after the gate has opened. A set failure is thrown first, so foreignFailure matters
        // only when failure is empty.
        if (call.failure) throw ExamSessionException(*call.failure);
        if (call.foreignFailure) throw std::runtime_error("disk I/O error");
    }
};

// Opens a session on construction, so each test starts in the loaded state. Members are destroyed
// in reverse order, so the bloc goes before the repository and the environment goes last.
struct BlocFixture {
    SandboxEnvironment env;
    std::shared_ptr<GatedRepository> repo = std::make_shared<GatedRepository>();
    std::shared_ptr<ExamSessionBloc> bloc = std::make_shared<ExamSessionBloc>(repo);
    int emits = 0;
    ExamSessionRequest request = startRequest();

    BlocFixture() {
        // Connected before the first event, so emits also counts the states of opening. Tests
        // therefore compare it with an earlier reading and not with zero.
        QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, [this] { ++emits; });
        bloc->add(ExamSessionRequested{request});
        EXPECT_TRUE(waitUntil([&] { return bloc->stateIs<ExamSessionLoaded>(); }));
    }
    ~BlocFixture() {
        // Let every gated call finish so no coroutine is left suspended.
        for (auto &c : repo->calls)
            if (!c->gate.future().isFinished()) c->release();
        QCoreApplication::processEvents();
        bloc->close();
    }
    const ExamSessionLoaded &loaded() { return bloc->stateAs<ExamSessionLoaded>(); }
    void edit(qint64 item, DateTime at) { bloc->add(ExamAnswerChanged{request, item, QStringLiteral("text"), at}); }
    // Lets a released call's continuation run.
    void settle() {
        // Used to show that nothing happens, so there is no condition to wait for. Several rounds
        // are run because a resumed coroutine can post further events.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
};

const DateTime t1 = localAt("2099-01-01T10:00:01");
const DateTime t2 = localAt("2099-01-01T10:00:02");

}  // namespace

TEST(ExamSessionBloc, OnlyTheNewestSaveOfAQuestionReports) {
    BlocFixture f;
    f.edit(1, t1);
    f.edit(1, t2);
    f.edit(2, t1);
    ASSERT_EQ(f.repo->count("save"), 3);
    EXPECT_EQ(f.loaded().savingItemIds, (std::set<qint64>{1, 2}));
    auto first = f.repo->calls[0], second = f.repo->calls[1], other = f.repo->calls[2];

    // The newer save finishes first. Question 1 stops showing as saving although its first call
    // still hangs, and question 2 is not affected.
    second->release();
    ASSERT_TRUE(waitUntil([&] { return !f.loaded().isSaving(1); }));
    EXPECT_EQ(f.loaded().savedAtFor(1), t2);
    EXPECT_TRUE(f.loaded().isSaving(2));

    const int before = f.emits;
    first->failure = QStringLiteral("This exam is closed.");  // a superseded failure stays silent
    first->release();
    f.settle();
    EXPECT_EQ(f.emits, before);
    EXPECT_EQ(f.loaded().saveErrorFor(1), std::nullopt);

    // The edit carried t1 but storage answers t2, so the check below proves that the bloc shows
    // the stored time and not the time it sent.
    other->storedAt = t2;  // a newer edit stored first
    other->release();
    ASSERT_TRUE(waitUntil([&] { return !f.loaded().isSaving(2); }));
    EXPECT_EQ(f.loaded().savedAtFor(2), t2);
}

TEST(ExamSessionBloc, SaveFailuresAndKeepingTheLaterTime) {
    BlocFixture f;
    f.edit(1, t2);
    f.repo->last("save")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().savedAtFor(1) == t2; }));
    // A later save whose stored time is older does not move the shown time back.
    f.edit(1, t1);
    f.repo->last("save")->storedAt = t1;
    f.repo->last("save")->release();
    // Waits for the saving mark and not for a new time, because the shown time is meant to stay at
    // t2.
    ASSERT_TRUE(waitUntil([&] { return !f.loaded().isSaving(1); }));
    EXPECT_EQ(f.loaded().savedAtFor(1), t2);

    f.edit(1, t2 + 1s);
    f.repo->last("save")->failure = QStringLiteral("This exam is closed.");
    f.repo->last("save")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().saveErrorFor(1).has_value(); }));
    EXPECT_EQ(*f.loaded().saveErrorFor(1), "This exam is closed.");
    EXPECT_FALSE(f.loaded().isSaving(1));
    // The next edit clears the message at once.
    f.edit(1, t2 + 2s);
    EXPECT_EQ(f.loaded().saveErrorFor(1), std::nullopt);
    f.repo->last("save")->foreignFailure = true;
    f.repo->last("save")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().saveErrorFor(1).has_value(); }));
    // The text of an unexpected error, here "disk I/O error", is replaced by a fixed message,
    // while an ExamSessionException is shown word for word.
    EXPECT_EQ(*f.loaded().saveErrorFor(1), "Unable to save this answer locally.");
}

TEST(ExamSessionBloc, SubmissionEndsAnswerEntry) {
    BlocFixture f;
    f.edit(1, t1);
    // Submission carries the final answers itself, and the bloc drops the saving marks at once,
    // even though the save of question 1 is still waiting.
    f.bloc->add(ExamSessionSubmitted{f.request, {{1, "final"}}, 10, t2});
    EXPECT_EQ(f.loaded().submitStatus, ExamSubmitStatus::submitting);
    EXPECT_TRUE(f.loaded().savingItemIds.empty());
    // While submitting: saves, extensions and a second submission change nothing.
    const int before = f.emits;
    f.edit(2, t2);
    f.bloc->add(ExamSessionExtensionRequested{f.request, "pw", 10, t2});
    f.bloc->add(ExamSessionSubmitted{f.request, {}, 10, t2});
    f.repo->calls[0]->release();  // the save that was in flight
    f.settle();
    EXPECT_EQ(f.emits, before);
    EXPECT_EQ(f.repo->count("save"), 1);
    EXPECT_EQ(f.repo->count("submit"), 1);
    EXPECT_EQ(f.repo->count("extend"), 0);

    f.repo->last("submit")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().submitStatus == ExamSubmitStatus::savedLocally; }));
    EXPECT_EQ(f.loaded().submitMessage,
              QString("Your answers are saved locally and can be resubmitted from the exam list."));
    // A result saved locally also blocks another submission: the count stays at 1 and the status
    // is kept.
    f.bloc->add(ExamSessionSubmitted{f.request, {}, 10, t2});
    f.settle();
    EXPECT_EQ(f.repo->count("submit"), 1);
    EXPECT_EQ(f.loaded().submitStatus, ExamSubmitStatus::savedLocally);
}

TEST(ExamSessionBloc, AFailedSubmissionMayBeRepeated) {
    BlocFixture f;
    f.bloc->add(ExamSessionSubmitted{f.request, {}, 10, t2});
    f.repo->last("submit")->failure = QStringLiteral("This exam is already submitted.");
    f.repo->last("submit")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().submitStatus == ExamSubmitStatus::failed; }));
    EXPECT_EQ(f.loaded().submitMessage, QString("This exam is already submitted."));
    f.bloc->add(ExamSessionSubmitted{f.request, {}, 10, t2});
    EXPECT_EQ(f.loaded().submitStatus, ExamSubmitStatus::submitting);
    EXPECT_EQ(f.loaded().submitMessage, std::nullopt);
    f.repo->last("submit")->foreignFailure = true;
    f.repo->last("submit")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().submitStatus == ExamSubmitStatus::failed; }));
    EXPECT_EQ(f.loaded().submitMessage, QString("Unable to finalize this exam locally. Please try again."));
    f.bloc->add(ExamSessionSubmitted{f.request, {}, 10, t2});
    // Set after the event but before release, so the suspended call picks it up when it resumes;
    // otherwise the default savedLocally would be returned.
    f.repo->last("submit")->outcome = ExamSubmissionOutcome::submitted;
    f.repo->last("submit")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().submitStatus == ExamSubmitStatus::submitted; }));
    EXPECT_EQ(f.loaded().submitMessage, QString("Your answers were submitted successfully."));
    EXPECT_EQ(f.repo->count("submit"), 3);
}

TEST(ExamSessionBloc, OneExtensionRequestAtATime) {
    BlocFixture f;
    f.bloc->add(ExamSessionExtensionRequested{f.request, "pw", 10, t2});
    f.bloc->add(ExamSessionExtensionRequested{f.request, "pw", 10, t2});
    EXPECT_EQ(f.repo->count("extend"), 1);
    EXPECT_EQ(f.loaded().extensionStatus, ExamExtensionStatus::extending);
    f.repo->last("extend")->failure = QStringLiteral("Invalid extension password.");
    f.repo->last("extend")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().extensionStatus == ExamExtensionStatus::failed; }));
    EXPECT_EQ(f.loaded().extensionMessage, QString("Invalid extension password."));

    f.bloc->add(ExamSessionExtensionRequested{f.request, "pw", 10, t2});
    EXPECT_EQ(f.loaded().extensionMessage, std::nullopt);
    f.repo->last("extend")->release();
    ASSERT_TRUE(waitUntil([&] { return f.loaded().extensionStatus == ExamExtensionStatus::extended; }));
    EXPECT_EQ(f.loaded().extensionMessage, QString("Exam time extended by 15 minutes."));
    EXPECT_EQ(f.loaded().session.modeLabel(), "Resumed");
    // Three requests were made; the second was dropped because the first was still running, and
    // the third was accepted after the failure.
    EXPECT_EQ(f.repo->count("extend"), 2);
}

TEST(ExamSessionBloc, TimeReportsAreFireAndForget) {
    auto repo = std::make_shared<GatedRepository>();
    auto bloc = std::make_shared<ExamSessionBloc>(repo);
    bloc->add(ExamMinutesUsedChanged{startRequest(), 5, t1});
    bloc->add(ExamSessionTimedOut{startRequest(), 5, t1});
    // The minutes counter rises before updateMinutesUsed throws, so this waits for both calls to
    // be made; the state check then shows that neither the error nor the timeout touched the
    // state.
    EXPECT_TRUE(waitUntil([&] { return repo->minuteReports == 1 && repo->timeouts == 1; }));
    EXPECT_TRUE(bloc->stateIs<ExamSessionInitial>());
}

TEST(ExamSessionBloc, CopyWithTellsAnAbsentMessageFromAClearedOne) {
    ExamSessionLoaded s;
    s.submitMessage = QStringLiteral("a");
    s.extensionMessage = QStringLiteral("b");
    // A message left out of the argument keeps its old value, while an empty MessageArg, as used
    // below, replaces it with none.
    const auto kept = s.copyWith({.submitStatus = ExamSubmitStatus::failed});
    EXPECT_EQ(kept.submitMessage, QString("a"));
    EXPECT_EQ(kept.extensionMessage, QString("b"));
    EXPECT_EQ(kept.submitStatus, ExamSubmitStatus::failed);
    const auto cleared = s.copyWith({.submitMessage = MessageArg{}});
    EXPECT_EQ(cleared.submitMessage, std::nullopt);
    EXPECT_EQ(cleared.extensionMessage, QString("b"));
    // Copies are taken from s, which the first copyWith left unchanged, so the status is idle and
    // not failed.
    EXPECT_EQ(cleared.submitStatus, ExamSubmitStatus::idle);
}

TEST(ExamSessionBloc, OpeningWithTheRealRepository) {
    ExamDb d;
    d.addExam(42, 7, {{"term", "Quiz"}, {"time_limit", 20}});
    d.addItems(42, {1, 2});
    auto bloc = std::make_shared<ExamSessionBloc>(d.repo);
    bloc->add(ExamSessionRequested{startRequest()});
    ASSERT_TRUE(waitUntil([&] { return bloc->stateIs<ExamSessionLoaded>(); }));
    EXPECT_EQ(bloc->stateAs<ExamSessionLoaded>().session.items.size(), 2u);
    // The first start stored an open attempt, so a second start is refused and the loaded state
    // gives way to a failure.
    bloc->add(ExamSessionRequested{startRequest()});
    ASSERT_TRUE(waitUntil([&] { return bloc->stateIs<ExamSessionFailure>(); }));
    EXPECT_EQ(bloc->stateAs<ExamSessionFailure>().message, "This exam must be reopened.");
}
