// The exam-session screen and its dialogs in their main states, audited as the other screens
// are (see screen_accessibility_test.cpp); on its own fixture, with the session's database, a
// fake clock and a submission server.

#include "app/features/exam_session/exam_session_fixture.h"

#include "core/di/injection_container.h"
#include "core/widgets/modal_dialog.h"
#include "features/exam_session/view/answer_field.h"
#include "features/exam_session/view/exam_session_screen.h"
#include "platform/navigator.h"
#include "support/accessibility_audit.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace veltra::test {
namespace {

class SessionAccessibilityTest;

struct SessionState {
    const char *name;
    // SetUp needs these columns before open runs, because the session screen is already started on
    // the exam by then.
    QVariantMap exam;  // columns of the exam besides its id and class list
    // Brings the screen into the state; returns the window to audit, or null.
    std::function<QWidget *(SessionAccessibilityTest &)> open;
};

void PrintTo(const SessionState &state, std::ostream *out) { *out << state.name; }

// The fixture starts a running session for each row; the row then moves it on by pressing buttons,
// passing time on the fake clock or raising a window event.
class SessionAccessibilityTest : public ScreenTest, public ::testing::WithParamInterface<SessionState> {
public:
    using ScreenTest::find;
    using ScreenTest::waitForDialog;
    using ScreenTest::window;
    using ScreenTest::windowManager;
    using ScreenTest::settle;

    void SetUp() override {
        ScreenTest::SetUp();
        // The session gets its time from this clock, so the rows can use up a time limit without
        // waiting for it.
        clock = std::make_shared<FakeClock>(nowDateTime() + 3s);
        sl.replaceSingleton<platform::Clock>(clock);
        // The database helper is given the fake server's address, so that a submission ends up in
        // server.requests, where the result row looks for it.
        db = std::make_unique<ExamDb>(envFor(server.baseUrl()));
        sl.replaceSingleton<LocalDatabase>(db->database);
        sl.replaceSingleton<ExamSessionRepository>(db->repo);
        QVariantMap exam{{QStringLiteral("term"), QStringLiteral("Cell Biology Quiz")}};
        // Inserting a map overwrites equal keys, so a row could replace the term as well. With
        // kTimed the result is the default term plus a time limit of 30.
        exam.insert(GetParam().exam);
        db->addExam(42, 7, exam);
        // Three items mean that two presses of Next lead from the first question to the last,
        // which the rows below rely on.
        db->addItems(42, {1, 2, 3});
        const qreal ratio = QApplication::primaryScreen()->devicePixelRatio();
        screenSize = QSize(qRound(1280 / ratio), qRound(800 / ratio));
        showHome(new QWidget, screenSize);
        navigator()->push(new ExamSessionScreen(startRequest()));
        settle();
    }
    // The screen goes before the database helper it was working with.
    void TearDown() override {
        ScreenTest::TearDown();
        db.reset();
    }

    // Moving the clock alone is not enough: the screen reacts to the new time only once its
    // pending work has run, which settle allows.
    void elapse(std::chrono::microseconds by) {
        clock->advance(by);
        settle();
    }
    // Presses the button named name (in root), then lets the screen settle.
    bool press(const QString &name, const QWidget *root = nullptr) {
        QAbstractButton *button = find<QAbstractButton>(name, root);
        // Returning false instead of failing lets the rows chain presses with && and stop at the
        // first button that is missing.
        if (!button) return false;
        click(button);
        settle();
        return true;
    }
    // Sends key events to the field instead of setting its text, so the input takes the same path
    // as a student's typing.
    void type(const QString &text) { QTest::keyClicks(find<AnswerField>(QStringLiteral("Answer")), text); }

    FakeHttpServer server;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<ExamDb> db;
    QSize screenSize;
};

TEST_P(SessionAccessibilityTest, EveryControlIsNamedReachableAndInReadingOrder) {
    expectAccessible(GetParam().open(*this), screenSize);
}

const QVariantMap kTimed{{QStringLiteral("time_limit"), 30}};
// The limit is one minute, so the 62 seconds passed in the rows below run just over it. The
// extension columns make Extend Time available afterwards.
const QVariantMap kExtensible{{QStringLiteral("time_limit"), 1},
                              {QStringLiteral("time_limit_extension"), 10},
                              {QStringLiteral("extension_password"), QStringLiteral("extend42")}};

const SessionState kSessionStates[] = {
    {"SessionAnswering", kTimed,
     [](SessionAccessibilityTest &t) -> QWidget * {
         t.type(QStringLiteral("An answer"));
         t.elapse(2s);
         return t.window();
     }},
    {"SessionLastQuestion", kTimed,
     [](SessionAccessibilityTest &t) -> QWidget * {
         return t.press(QStringLiteral("Next")) && t.press(QStringLiteral("Next")) ? t.window() : nullptr;
     }},
    {"SubmitConfirmationDialog", kTimed,
     [](SessionAccessibilityTest &t) -> QWidget * {
         if (!t.press(QStringLiteral("Next")) || !t.press(QStringLiteral("Next")) || !t.press(QStringLiteral("Submit")))
             return nullptr;
         return t.waitForDialog();
     }},
    {"SubmissionResultDialog", kTimed,
     [](SessionAccessibilityTest &t) -> QWidget * {
         if (!t.press(QStringLiteral("Next")) || !t.press(QStringLiteral("Next")) || !t.press(QStringLiteral("Submit")))
             return nullptr;
         ModalDialog *confirm = t.waitForDialog();
         // The screen and the confirmation both have a button named Submit. Passing the dialog as
         // root makes sure the second press confirms and does not hit the screen's button again.
         if (!confirm || !t.press(QStringLiteral("Submit"), confirm)) return nullptr;
         // The request travels over a real connection, which the fake clock does not drive.
         // Without this wait the next dialog could be looked for before the server has been asked.
         if (!waitUntil([&] { return !t.server.requests.isEmpty(); })) return nullptr;
         t.settle();
         return t.waitForDialog();
     }},
    {"WindowSwitchWarningDialog", kTimed,
     [](SessionAccessibilityTest &t) -> QWidget * {
         // Simulates the application losing the focus to another program. The title is compared
         // afterwards so that a different dialog is not audited in place of the warning.
         t.windowManager().raiseBlur();
         t.settle();
         ModalDialog *warning = t.waitForDialog();
         return warning && warning->title() == QStringLiteral("Window Switching Warning") ? warning : nullptr;
     }},
    {"TimeRanOutDialog", kExtensible,
     [](SessionAccessibilityTest &t) -> QWidget * {
         t.elapse(62s);
         return t.waitForDialog();
     }},
    {"ExtendTimeDialog", kExtensible,
     [](SessionAccessibilityTest &t) -> QWidget * {
         t.elapse(62s);
         ModalDialog *expired = t.waitForDialog();
         // Extend Time is pressed inside the expiry dialog, and the dialog that follows is the one
         // audited.
         if (!expired || !t.press(QStringLiteral("Extend Time"), expired)) return nullptr;
         return t.waitForDialog();
     }},
};

INSTANTIATE_TEST_SUITE_P(Screens, SessionAccessibilityTest, ::testing::ValuesIn(kSessionStates),
                         [](const ::testing::TestParamInfo<SessionState> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra::test
