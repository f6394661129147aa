// The lock-down on a real X desktop: Xvfb with the openbox window manager, the school server,
// the client signed in with an open exam, and a window of another program. What the test reads
// is what a student sees: the windows on the desktop and their titles, and what reaches the
// school server's submissions log.
#include "support/driven_client_process.h"
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

using veltra::test::DrivenClientProcess;
using veltra::test::SchoolServerProcess;

namespace {

const QString kApiKey = QStringLiteral("e2e-key");

bool eventually(const std::function<bool()> &condition, int timeoutMs = 60000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    return true;
}

// An X server of its own on a free display, with openbox managing it, and the X tools a test
// drives it with. Everything it started ends with it.
class Desktop {
public:
    Desktop() {
        xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
        // Xvfb picks a free display itself and prints its number once it accepts clients.
        xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted(10000)) return;
        QByteArray line;
        while (!line.contains('\n') && xvfb_.waitForReadyRead(30000)) line += xvfb_.readAllStandardOutput();
        if (line.trimmed().isEmpty()) return;
        display_ = QStringLiteral(":") + QString::fromLatin1(line.trimmed());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("DISPLAY"), display_);
        windowManager_.setProcessEnvironment(env_);
        windowManager_.setStandardOutputFile(QProcess::nullDevice());
        windowManager_.setStandardErrorFile(QProcess::nullDevice());
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // wmctrl answers once a window manager runs.
        ready_ = windowManager_.waitForStarted(10000) &&
                 eventually([this] { return run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains(QStringLiteral("openbox"), Qt::CaseInsensitive); });
    }
    ~Desktop() {
        for (QProcess *p : {&other_, &windowManager_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    bool ready() const { return ready_; }
    const QProcessEnvironment &environment() const { return env_; }

    QString run(const QString &program, const QStringList &args) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Another program's window: a message box of the X tools.
    QString openOtherProgram() {
        other_.setProcessEnvironment(env_);
        other_.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("other"),
                                                  QStringLiteral("-title"), QStringLiteral("Another Program"),
                                                  QStringLiteral("A browser, a chat, a terminal...")});
        QString id;
        eventually([&] { return !(id = window(QStringLiteral("Another Program"))).isEmpty(); });
        return id;
    }

    // The id of the visible window titled title (a dialog's title may carry the application's
    // name after a dash), empty when there is none.
    QString window(const QString &title) const {
        QString literal;
        for (QChar c : title) {
            if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) literal += u'\\';
            literal += c;
        }
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("^%1( |$)").arg(literal)})
            .section(u'\n', 0, 0);
    }
    // The windows openbox manages, and how the X server and openbox are, for failure messages.
    QString titles() const {
        return run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}) +
               QStringLiteral("\n[display %1, active window %2, X server %3, openbox %4, other program %5]\n")
                   .arg(display_, activeWindow())
                   .arg(xvfb_.state())
                   .arg(windowManager_.state())
                   .arg(other_.state());
    }
    QString activeWindow() const { return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}); }
    // What a student does with the mouse on the taskbar or with Alt+Tab.
    void activate(const QString &id) const { run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id}); }
    bool exists(const QString &id) const {
        return !run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).isEmpty();
    }

private:
    QProcess xvfb_, windowManager_, other_;
    QString display_;
    QProcessEnvironment env_;
    bool ready_ = false;
};

class LockdownDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "wmctrl", "xmessage"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_FAIL() << tool << " is missing: scripts/setup installs it";
        submissions = dir.filePath(QStringLiteral("submissions.jsonl"));
        server = std::make_unique<SchoolServerProcess>(
            QStringList{QStringLiteral("--api-key"), kApiKey, QStringLiteral("--submissions"), submissions});
        binDir = dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(DrivenClientProcess::install(binDir, server->baseUrl(), kApiKey));
        desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop->ready()) << "no X server with openbox";
    }

    QByteArray submissionsLog() const {
        QFile log(submissions);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString submissions;
    QString binDir;
    std::unique_ptr<SchoolServerProcess> server;
    std::unique_ptr<Desktop> desktop;
};

TEST_F(LockdownDesktopTest, TheSecondSwitchToAnotherProgramSubmitsAndClosingIsRefused) {
    const QString other = desktop->openOtherProgram();
    ASSERT_FALSE(other.isEmpty()) << desktop->titles().toStdString();
    const QString answer = QStringLiteral("Genes are passed from parents to offspring.");
    const QString home = dir.filePath(QStringLiteral("alice"));
    QDir().mkpath(home);
    QProcessEnvironment x11;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x11.insert(QStringLiteral("DISPLAY"), desktop->environment().value(QStringLiteral("DISPLAY")));
    DrivenClientProcess client(
        binDir, home,
        {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 12 start12"), QStringLiteral("type ") + answer,
         QStringLiteral("wait-saved"), QStringLiteral("wait-dialog Window Switching Warning"), QStringLiteral("wait-closed"),
         // The client's own confirmation takes the focus and gives it back.
         QStringLiteral("select 3"), QStringLiteral("press Submit"), QStringLiteral("wait-dialog Submit Exam?"),
         QStringLiteral("press Review"), QStringLiteral("idle")},
        x11);
    ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED")).isEmpty())
        << client.output().toStdString() << client.errors().toStdString();
    const QString main = desktop->window(QStringLiteral("Veltra Exam"));
    ASSERT_FALSE(main.isEmpty()) << desktop->titles().toStdString();
    ASSERT_TRUE(eventually([&] { return desktop->activeWindow() == main; }, 10000)) << desktop->titles().toStdString();

    // Closing through the window manager and with Alt+F4 during the attempt.
    desktop->run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), main});
    desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    QThread::msleep(1500);
    EXPECT_TRUE(client.isRunning());
    EXPECT_TRUE(desktop->exists(main)) << desktop->titles().toStdString();

    // The first switch warns; the student returns to the exam with the keyboard.
    desktop->activate(other);
    QString warning;
    ASSERT_TRUE(eventually([&] { return !(warning = desktop->window(QStringLiteral("Window Switching Warning"))).isEmpty(); }))
        << desktop->titles().toStdString() << client.output().toStdString();
    desktop->activate(warning);
    desktop->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(eventually([&] { return desktop->activeWindow() == main; }, 10000)) << desktop->titles().toStdString();

    // Back in the exam, the submit confirmation came and went: still one switch, nothing sent.
    ASSERT_FALSE(client.waitForLine(QStringLiteral("IDLE")).isEmpty())
        << client.output().toStdString() << client.errors().toStdString();
    QThread::msleep(1500);
    EXPECT_TRUE(desktop->window(QStringLiteral("Window Switching Warning")).isEmpty()) << desktop->titles().toStdString();
    EXPECT_TRUE(desktop->window(QStringLiteral("Submitted")).isEmpty()) << desktop->titles().toStdString();
    EXPECT_TRUE(submissionsLog().isEmpty()) << submissionsLog().toStdString();

    // The second switch submits, without a confirmation, what was typed.
    desktop->activate(other);
    ASSERT_TRUE(eventually([&] { return submissionsLog().contains('\n'); }))
        << desktop->titles().toStdString() << client.errors().toStdString();
    const QByteArray sent = submissionsLog();
    EXPECT_TRUE(sent.contains("\"status\":200")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(answer.toUtf8())) << sent.toStdString();
    EXPECT_TRUE(eventually([&] { return !desktop->window(QStringLiteral("Submitted")).isEmpty(); }))
        << desktop->titles().toStdString();
    EXPECT_TRUE(desktop->window(QStringLiteral("Submit Exam?")).isEmpty());
}

}  // namespace
