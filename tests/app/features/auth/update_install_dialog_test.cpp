#include "core/services/velopack_update_service.h"
#include "features/auth/view/update_install_dialog.h"
#include "core/widgets/app_button.h"
#include "core/widgets/surface.h"
#include "support/screen_test.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

namespace veltra {
namespace {

// An install the test steps through: it reports what it is told and ends when released.
class SteppedInstall : public QObject {
    Q_OBJECT
public:
    int starts = 0;
    UpdateInstallDialog::ProgressListener listener;
    // Left empty, it stands for success.
    std::function<void()> outcome;  // throws for a failure

    UpdateInstallDialog::InstallAction action() {
        return [this](UpdateInstallDialog::ProgressListener l) -> QCoro::Task<> {
            ++starts;
            // Kept so that the test can report progress by calling it directly.
            listener = std::move(l);
            // Suspends until finish() emits the signal, which leaves the dialog in its installing
            // state for as long as the test needs.
            co_await qCoro(this, &SteppedInstall::released);
            // An exception thrown here ends the task, and the dialog meets it as a failed install.
            if (outcome) outcome();
        };
    }
    void finish(std::function<void()> how) {
        // Must be set before the signal: emitting can resume the coroutine at once, and it reads
        // outcome next.
        outcome = std::move(how);
        emit released();
    }

signals:
    // A class with Q_OBJECT in a .cpp file needs its generated code included there, hence the .moc
    // line at the end.
    void released();
};

UpdateCheckResult available(std::optional<QString> notes = std::nullopt) {
    return UpdateCheckResult{QStringLiteral("1.0.0"), QStringLiteral("1.2.0"), true, true, std::move(notes)};
}

class UpdateInstallDialogTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        showHome(new QWidget);
    }
    // Opened over the window, as the sign-in screen does.
    UpdateInstallDialog *open(std::optional<QString> notes = std::nullopt) {
        auto *dialog = new UpdateInstallDialog(available(std::move(notes)), install.action(), window());
        dialog->open();
        EXPECT_EQ(waitForDialog(), dialog);
        return dialog;
    }
    QProgressBar *bar(UpdateInstallDialog *d) { return d->findChild<QProgressBar *>(); }
    // The install button (filled); the other one is "Continue without updating".
    AppButton *button(UpdateInstallDialog *d) {
        for (auto *b : d->findChildren<AppButton *>())
            if (b->kind() == ButtonKind::filled) return b;
        return nullptr;
    }
    AppButton *continueButton(UpdateInstallDialog *d) {
        for (auto *b : d->findChildren<AppButton *>())
            if (b->kind() != ButtonKind::filled) return b;
        return nullptr;
    }
    bool errorShown(UpdateInstallDialog *d) { return d->findChild<Surface *>()->isVisible(); }

    SteppedInstall install;
};

TEST_F(UpdateInstallDialogTest, ShowsTheReleaseAndCannotBeDismissed) {
    UpdateInstallDialog *dialog = open(QStringLiteral("* Faster sync\n* Fixes"));
    EXPECT_EQ(accessibleName(dialog), QStringLiteral("Update Required"));
    EXPECT_TRUE(isShown(QStringLiteral("Version 1.2.0 is available. Current version is 1.0.0."), dialog));
    EXPECT_TRUE(isShown(QStringLiteral("This update is required before sign in."), dialog));
    EXPECT_TRUE(isShown(QStringLiteral("* Faster sync\n* Fixes"), dialog));
    EXPECT_FALSE(bar(dialog)->isVisible());
    EXPECT_FALSE(errorShown(dialog));
    EXPECT_EQ(find<AppButton>(QStringLiteral("Install Update"), dialog), button(dialog));
    EXPECT_TRUE(button(dialog)->isEnabled());
    EXPECT_FALSE(continueButton(dialog)->isVisible()) << "an update is required while it can be installed";

    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->reject();
    dialog->close();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(install.starts, 0);
}

TEST_F(UpdateInstallDialogTest, BlankNotesShowNoNotesLine) {
    for (const std::optional<QString> &notes : {std::optional<QString>(QStringLiteral("  \n ")), std::optional<QString>()}) {
        UpdateInstallDialog dialog(available(notes), install.action());
        // For blank or absent notes the scroll area is not created at all, which is stricter than
        // being hidden.
        EXPECT_EQ(dialog.findChild<QScrollArea *>(), nullptr);
    }
}

TEST_F(UpdateInstallDialogTest, FailureKeepsTheBarAndARetryStartsAgainAtZero) {
    UpdateInstallDialog *dialog = open();
    AppButton *install_ = button(dialog);
    auto progressText = [&] {
        for (auto *l : dialog->findChildren<QLabel *>())
            if (l->isVisible() && (l->text().startsWith(QStringLiteral("Downloading")) ||
                                   l->text().startsWith(QStringLiteral("Applying"))))
                return l->text();
        return QString();
    };

    // Two quick presses start one install.
    click(install_);
    click(install_);
    EXPECT_EQ(install.starts, 1);
    EXPECT_FALSE(install_->isEnabled());
    EXPECT_EQ(install_->text(), QStringLiteral("Installing"));
    EXPECT_TRUE(install_->isBusy());
    EXPECT_TRUE(bar(dialog)->isVisible());
    EXPECT_EQ(bar(dialog)->value(), 0);
    EXPECT_EQ(progressText(), QStringLiteral("Downloading update 0%"));

    install.listener(40);
    EXPECT_EQ(bar(dialog)->value(), 40);
    EXPECT_EQ(progressText(), QStringLiteral("Downloading update 40%"));
    install.finish([] { throw VelopackUpdateException(QStringLiteral("Unable to download or apply the update.")); });
    ASSERT_TRUE(test::waitUntil([&] { return install_->isEnabled(); }));
    EXPECT_TRUE(errorShown(dialog));
    EXPECT_TRUE(isShown(QStringLiteral("Unable to download or apply the update."), dialog));
    EXPECT_EQ(bar(dialog)->value(), 40);
    EXPECT_EQ(progressText(), QStringLiteral("Downloading update 40%"));
    EXPECT_EQ(install_->text(), QStringLiteral("Retry"));
    EXPECT_FALSE(install_->isBusy());
    EXPECT_TRUE(install_->hasFocus());
    EXPECT_EQ(find<AppButton>(QStringLiteral("Continue without updating"), dialog), continueButton(dialog));
    EXPECT_TRUE(continueButton(dialog)->isVisible());

    click(install_);
    EXPECT_EQ(install.starts, 2);
    EXPECT_EQ(bar(dialog)->value(), 0);
    EXPECT_EQ(progressText(), QStringLiteral("Downloading update 0%"));
    EXPECT_FALSE(errorShown(dialog));
    EXPECT_FALSE(continueButton(dialog)->isVisible()) << "not while installing";

    // Any other error has the dialog's own message.
    install.finish([] { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(test::waitUntil([&] { return install_->isEnabled(); }));
    EXPECT_TRUE(isShown(QStringLiteral("Unable to install the update."), dialog));

    // Going on with the installed version closes the dialog with its own result.
    QSignalSpy finished(dialog, &QDialog::finished);
    click(continueButton(dialog));
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.first().first().toInt(), UpdateInstallDialog::continueWithoutUpdating);
}

TEST_F(UpdateInstallDialogTest, CompletedInstallShowsTheRestartText) {
    UpdateInstallDialog *dialog = open();
    click(button(dialog));
    install.listener(97);
    EXPECT_TRUE(isShown(QStringLiteral("Downloading update 97%"), dialog));
    install.finish({});
    // The last report was 97, so the step to 100 comes from the dialog itself when the install
    // completes.
    ASSERT_TRUE(test::waitUntil([&] { return bar(dialog)->value() == 100; }));
    EXPECT_TRUE(isShown(QStringLiteral("Applying update and restarting"), dialog));
    // Unlike after a failure, the button stays locked, since a restart is what comes next.
    EXPECT_FALSE(button(dialog)->isEnabled());
    EXPECT_FALSE(errorShown(dialog));
}

TEST_F(UpdateInstallDialogTest, ResultsAfterTheDialogWentAwayAreDropped) {
    UpdateInstallDialog *dialog = open();
    click(button(dialog));
    delete dialog;
    // The listener outlives the dialog because the test holds it, so a late report must be
    // ignored.
    install.listener(60);
    install.finish([] { throw VelopackUpdateException(QStringLiteral("late")); });
    // The install's coroutine resumes and finds the dialog gone.
    EXPECT_TRUE(waitUntilIdle());
}

}  // namespace
}  // namespace veltra

#include "update_install_dialog_test.moc"
