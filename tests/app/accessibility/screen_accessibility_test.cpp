// Every screen and dialog in its main states, as a student with a screen reader or with only a
// keyboard meets it (see support/accessibility_audit.h for what is checked). One row per
// screen state; a new screen adds its rows to the table.
//
// The suite runs again under QT_SCALE_FACTOR 1.5 and 2 with the window at 1280 x 800 device
// pixels (see CMakeLists.txt): whatever takes the focus must still be wholly on screen or
// scrolled to.

#include "app/features/auth/auth_fixture.h"
#include "support/test_database.h"

#include "core/database/local_database.h"
#include "core/di/injection_container.h"
#include "core/services/database_sync_service.h"
#include "core/services/update_service.h"
#include "core/services/velopack_update_service.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/filter_bar.h"
#include "core/widgets/modal_dialog.h"
#include "features/auth/model/auth_repository.h"
#include "features/auth/view/login_screen.h"
#include "features/auth/view/update_install_dialog.h"
#include "features/class_list/view/class_list_screen.h"
#include "support/accessibility_audit.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTest>

#include <functional>

namespace veltra::test {
namespace {

// Keeps the sign-in screen from asking a real update source: the answer is ready without any
// network access and says there is nothing to install.
class NoUpdate : public UpdateService {
public:
    QCoro::Task<UpdateCheckResult> checkForUpdate() const override {
        co_return UpdateCheckResult::noUpdate(QStringLiteral("0.1.0"));
    }
};

// A synchronisation that ends at once, with its result or its failure.
class InstantSync : public DatabaseSyncService {
public:
    // The base class gets null pointers, which is fine only as long as both coroutines below are
    // overridden and leave the base's members alone.
    explicit InstantSync(bool fail, bool previous = true)
        : DatabaseSyncService(nullptr, nullptr), fail_(fail), previous_(previous) {}
    QCoro::Task<DatabaseSyncResult> syncServerData(ProgressCallback) override {
        // Thrown inside a coroutine, the exception is kept in the task and reaches the caller
        // where it awaits the result, as a failure of a real synchronisation would.
        if (fail_) throw DatabaseSyncException(QStringLiteral("connection refused"));
        DatabaseSyncResult result;
        result.rowsByTable = {{QStringLiteral("users"), 12}};
        co_return result;
    }
    QCoro::Task<bool> hasPreviousSync() override { co_return previous_; }

private:
    bool fail_;
    bool previous_;
};

// The state's function type mentions the fixture before it is defined; a reference needs no more
// than this declaration.
class ScreenAccessibilityTest;

// One row of the table. It carries no data for SetUp, so everything that sets a state apart
// happens in open.
struct ScreenState {
    const char *name;
    // Brings the screen into the state; returns the window to audit (the main window or a
    // dialog), or null after a failed assertion.
    std::function<QWidget *(ScreenAccessibilityTest &)> open;
};

class ScreenAccessibilityTest : public ScreenTest, public ::testing::WithParamInterface<ScreenState> {
public:
    // For the rows of the table.
    using ScreenTest::click;
    using ScreenTest::find;
    using ScreenTest::isShown;
    using ScreenTest::showHome;
    using ScreenTest::waitForDialog;
    using ScreenTest::waitUntilIdle;
    using ScreenTest::window;

    // Prepares services and data but shows no screen. Each row does that itself, which leaves it
    // time to replace a service first.
    void SetUp() override {
        ScreenTest::SetUp();
        sl.replaceSingleton<LocalDatabase>(school.database);
        sl.replaceSingleton<QNetworkAccessManager>(std::make_shared<QNetworkAccessManager>());
        sl.replaceSingleton<AuthRepository>(std::make_shared<AuthRepository>(school.database, store));
        sl.replaceSingleton<UpdateService>(std::make_shared<NoUpdate>());
        // The default is a synchronisation that succeeds. A row that needs another outcome calls
        // useSync again before it creates its screen.
        useSync(false);
        school.addSchoolYear(1, QStringLiteral("SY-26"), QStringLiteral("2026-2027"));
        school.addClass({1, QStringLiteral("Biology"), QStringLiteral("BIO-1"), 1});
        school.addClass({2, QStringLiteral("Algebra and functions"), QStringLiteral("MATH-2"), 1});
        school.addClass({3, QStringLiteral("Chemistry"), QStringLiteral("CHEM-1")});
        school.addClass({4, QStringLiteral("Art"), QStringLiteral("ART-1")});
        // Student 7 is enrolled in all four classes. The ClassListNotEnrolled row uses student 99,
        // who has no enrolment, against the same data.
        for (qint64 id : {1, 2, 3, 4}) school.enrol(id, id, enrolledStudent);
        school.addExam(1, 1);
        school.addExam(2, 2);
        school.addExam(3, 2);
    }

    // Swaps the registered service only. A screen that has already fetched the earlier one may go
    // on using it, so call this before showHome.
    void useSync(bool fail, bool previous = true) {
        sl.replaceSingleton<DatabaseSyncService>(std::make_shared<InstantSync>(fail, previous));
    }

    // The window at 1280 x 800 device pixels, whatever the scale factor.
    QSize windowSize() const {
        // At a scale factor of 2 the ratio is 2 and the window is 640 x 400 logical pixels, which
        // leaves the layout a quarter of the area it has at 1.
        const qreal ratio = QApplication::primaryScreen()->devicePixelRatio();
        return QSize(qRound(1280 / ratio), qRound(800 / ratio));
    }

    // Only the student id varies; the user id stays 100, distinct from the student ids used here.
    static UserModel student(qint64 id) {
        StudentModel s(id, std::nullopt, std::nullopt, QStringLiteral("Ada"), std::nullopt, QStringLiteral("Lovelace"),
                       QStringLiteral("STU-7"));
        return UserModel(100, QStringLiteral("USR-100"), QStringLiteral("ada"), s);
    }

    QWidget *signIn() {
        showHome(new LoginScreen, windowSize());
        // Waits first for the Username field to be enabled, then for remaining work to end.
        // isShown comes first in the condition so that find is not dereferenced while the field
        // does not exist yet. Either wait running out gives null.
        if (!waitUntil([&] { return isShown(QStringLiteral("Username")) && find<QLineEdit>(QStringLiteral("Username"))->isEnabled(); }) ||
            !waitUntilIdle())
            return nullptr;
        return window();
    }

    QWidget *classList(qint64 studentId) {
        showHome(new ClassListScreen(student(studentId)), windowSize());
        return waitUntilIdle() ? window() : nullptr;
    }

    // Built with the fixture, so it is ready when SetUp hands its database to the service
    // container.
    TestDatabase school;
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    static constexpr qint64 enrolledStudent = 7;
};

void PrintTo(const ScreenState &state, std::ostream *out) { *out << state.name; }

TEST_P(ScreenAccessibilityTest, EveryControlIsNamedReachableAndInReadingOrder) {
    expectAccessible(GetParam().open(*this), windowSize());
}

const ScreenState kStates[] = {
    {"SignInReady", [](ScreenAccessibilityTest &t) { return t.signIn(); }},
    {"SignInFieldsRefused",
     [](ScreenAccessibilityTest &t) -> QWidget * {
         if (!t.signIn()) return nullptr;
         t.click(t.find<QAbstractButton>(QStringLiteral("Sign in")));
         return t.waitUntilIdle() && t.isShown(QStringLiteral("Username")) ? t.window() : nullptr;
     }},
    {"SignInFirstStartOffline",
     [](ScreenAccessibilityTest &t) -> QWidget * {
         t.useSync(true, false);
         t.showHome(new LoginScreen, t.windowSize());
         return waitUntil([&] { return t.isShown(QStringLiteral("Retry")); }) && t.waitUntilIdle() ? t.window() : nullptr;
     }},
    {"UpdateDialog",
     [](ScreenAccessibilityTest &t) -> QWidget * {
         t.showHome(new QWidget, t.windowSize());
         auto *dialog = new UpdateInstallDialog(
             UpdateCheckResult{QStringLiteral("1.0.0"), QStringLiteral("1.2.0"), true, true, QStringLiteral("Fixes.")},
             [](UpdateInstallDialog::ProgressListener) -> QCoro::Task<> { co_return; }, t.window());
         dialog->open();
         return t.waitForDialog();
     }},
    {"UpdateDialogAfterAFailedInstall",
     [](ScreenAccessibilityTest &t) -> QWidget * {
         t.showHome(new QWidget, t.windowSize());
         auto *dialog = new UpdateInstallDialog(
             UpdateCheckResult{QStringLiteral("1.0.0"), QStringLiteral("1.2.0"), true, true, QStringLiteral("Fixes.")},
             [](UpdateInstallDialog::ProgressListener) -> QCoro::Task<> {
                 throw VelopackUpdateException(QStringLiteral("Unable to download or apply the update."));
                 co_return;
             },
             t.window());
         dialog->open();
         if (t.waitForDialog() != dialog) return nullptr;
         t.click(t.find<QAbstractButton>(QStringLiteral("Install Update"), dialog));
         return waitUntil([&] { return t.isShown(QStringLiteral("Continue without updating"), dialog); }) ? dialog : nullptr;
     }},
    {"ExitDialog",
     [](ScreenAccessibilityTest &t) -> QWidget * {
         if (!t.classList(ScreenAccessibilityTest::enrolledStudent)) return nullptr;
         t.click(t.find<QAbstractButton>(AppExitButton::tooltipText()));
         return t.waitForDialog();
     }},
    {"ClassListLoaded", [](ScreenAccessibilityTest &t) { return t.classList(ScreenAccessibilityTest::enrolledStudent); }},
    {"ClassListFiltered",
     [](ScreenAccessibilityTest &t) -> QWidget * {
         if (!t.classList(ScreenAccessibilityTest::enrolledStudent)) return nullptr;
         t.window()->findChild<FilterBar *>()->setChoice(1);
         QTest::keyClicks(t.find<QLineEdit>(QStringLiteral("Search class code or name")), QStringLiteral("zzz"));
         return t.waitUntilIdle() && t.isShown(QStringLiteral("Clear")) ? t.window() : nullptr;
     }},
    {"ClassListNotEnrolled", [](ScreenAccessibilityTest &t) { return t.classList(99); }},
};

// The row's name becomes the end of the test name, which allows one state to be run alone with a
// filter such as *ExitDialog.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenAccessibilityTest, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<ScreenState> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra::test
