#include "core/services/velopack_update_service.h"
#include "features/auth/view/update_install_dialog.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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
    std::function<void()> outcome;  // throws for a failure

    UpdateInstallDialog::InstallAction action() {
        return [this](UpdateInstallDialog::ProgressListener l) -> QCoro::Task<> {
            ++starts;
            listener = std::move(l);
            co_await qCoro(this, &SteppedInstall::released);
            if (outcome) outcome();
        };
    }
    void finish(std::function<void()> how) {
        outcome = std::move(how);
        emit released();
    }

signals:
    void released();
};

UpdateCheckResult available(std::optional<QString> notes = std::nullopt) {
    return UpdateCheckResult{QStringLiteral("1.0.0"), QStringLiteral("1.2.0"), true, true, std::move(notes)};
}

struct View {
    explicit View(UpdateInstallDialog &d)
        : bar(d.findChild<QProgressBar *>(QStringLiteral("updateProgressBar"))),
          progressText(d.findChild<QLabel *>(QStringLiteral("updateProgressText"))),
          errorBox(d.findChild<QWidget *>(QStringLiteral("updateErrorBox"))),
          errorText(d.findChild<QLabel *>(QStringLiteral("updateErrorText"))),
          button(d.findChild<QPushButton *>(QStringLiteral("installUpdateButton"))) {}
    QProgressBar *bar;
    QLabel *progressText;
    QWidget *errorBox;
    QLabel *errorText;
    QPushButton *button;
};

QString labelText(UpdateInstallDialog &d, const char *name) {
    auto *l = d.findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

TEST(UpdateInstallDialogTest, ShowsTheReleaseAndCannotBeDismissed) {
    SteppedInstall install;
    UpdateInstallDialog dialog(available(QStringLiteral("* Faster sync\n* Fixes")), install.action());
    dialog.open();
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isVisible(); }));
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Update Required"));
    EXPECT_EQ(labelText(dialog, "updateVersionText"), QStringLiteral("Version 1.2.0 is available. Current version is 1.0.0."));
    EXPECT_EQ(labelText(dialog, "updateRequiredText"), QStringLiteral("This update is required before sign in."));
    EXPECT_EQ(labelText(dialog, "releaseNotes"), QStringLiteral("* Faster sync\n* Fixes"));
    View v(dialog);
    EXPECT_FALSE(v.bar->isVisible());
    EXPECT_FALSE(v.progressText->isVisible());
    EXPECT_FALSE(v.errorBox->isVisible());
    EXPECT_EQ(v.button->text(), QStringLiteral("Install Update"));
    EXPECT_TRUE(v.button->isEnabled());

    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.reject();
    dialog.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(install.starts, 0);
}

TEST(UpdateInstallDialogTest, BlankNotesShowNoNotesLine) {
    SteppedInstall install;
    UpdateInstallDialog dialog(available(QStringLiteral("  \n ")), install.action());
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("releaseNotes")), nullptr);
    UpdateInstallDialog none(available(), install.action());
    EXPECT_EQ(none.findChild<QLabel *>(QStringLiteral("releaseNotes")), nullptr);
}

TEST(UpdateInstallDialogTest, FailureKeepsTheBarAndARetryStartsAgainAtZero) {
    SteppedInstall install;
    UpdateInstallDialog dialog(available(), install.action());
    dialog.open();
    View v(dialog);

    // Two quick presses start one install.
    QTest::mouseClick(v.button, Qt::LeftButton);
    QTest::mouseClick(v.button, Qt::LeftButton);
    EXPECT_EQ(install.starts, 1);
    EXPECT_TRUE(dialog.isInstalling());
    EXPECT_FALSE(v.button->isEnabled());
    EXPECT_EQ(v.button->text(), QStringLiteral("Installing"));
    EXPECT_TRUE(v.bar->isVisible());
    EXPECT_EQ(v.bar->value(), 0);
    EXPECT_EQ(v.progressText->text(), QStringLiteral("Downloading update 0%"));

    install.listener(40);
    EXPECT_EQ(v.bar->value(), 40);
    EXPECT_EQ(v.progressText->text(), QStringLiteral("Downloading update 40%"));
    install.finish([] { throw VelopackUpdateException(QStringLiteral("Unable to download or apply the update.")); });
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isInstalling(); }));
    EXPECT_TRUE(v.errorBox->isVisible());
    EXPECT_EQ(v.errorText->text(), QStringLiteral("Unable to download or apply the update."));
    EXPECT_EQ(v.bar->value(), 40);
    EXPECT_EQ(v.progressText->text(), QStringLiteral("Downloading update 40%"));
    EXPECT_TRUE(v.button->isEnabled());
    EXPECT_EQ(v.button->text(), QStringLiteral("Install Update"));

    QTest::mouseClick(v.button, Qt::LeftButton);
    EXPECT_EQ(install.starts, 2);
    EXPECT_EQ(v.bar->value(), 0);
    EXPECT_EQ(v.progressText->text(), QStringLiteral("Downloading update 0%"));
    EXPECT_FALSE(v.errorBox->isVisible());

    // Any other error has the dialog's own message.
    install.finish([] { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(test::waitUntil([&] { return !dialog.isInstalling(); }));
    EXPECT_EQ(v.errorText->text(), QStringLiteral("Unable to install the update."));
}

TEST(UpdateInstallDialogTest, CompletedInstallShowsTheRestartText) {
    SteppedInstall install;
    UpdateInstallDialog dialog(available(), install.action());
    dialog.open();
    View v(dialog);
    QTest::mouseClick(v.button, Qt::LeftButton);
    install.listener(97);
    EXPECT_EQ(v.progressText->text(), QStringLiteral("Downloading update 97%"));
    install.finish({});
    ASSERT_TRUE(test::waitUntil([&] { return v.bar->value() == 100; }));
    EXPECT_EQ(v.progressText->text(), QStringLiteral("Applying update and restarting"));
    EXPECT_FALSE(v.button->isEnabled());
    EXPECT_FALSE(v.errorBox->isVisible());
}

TEST(UpdateInstallDialogTest, ResultsAfterTheDialogWentAwayAreDropped) {
    SteppedInstall install;
    auto *dialog = new UpdateInstallDialog(available(), install.action());
    dialog->open();
    QTest::mouseClick(View(*dialog).button, Qt::LeftButton);
    delete dialog;
    install.listener(60);
    install.finish([] { throw VelopackUpdateException(QStringLiteral("late")); });
    QCoreApplication::processEvents();
    SUCCEED();
}

}  // namespace
}  // namespace veltra

#include "update_install_dialog_test.moc"
