// The lock-down on real desktops: X11 (Xvfb with the openbox window manager) and GNOME's
// compositor on Wayland (mutter, headless), each with the school server, the client signed in
// with an open exam, and a window of another program. What the test reads is what a student
// sees: the windows on the desktop and their titles where the desktop lists them (X11), what
// the client shows, and what reaches the school server's submissions log.
#include "support/driven_client_process.h"
#include "support/school_server_process.h"
#include "support/x_desktop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using veltra::test::DrivenClientProcess;
using veltra::test::SchoolServerProcess;
using veltra::test::XDesktop;

namespace {

const QString kApiKey = QStringLiteral("e2e-key");

void stop(QProcess &p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
}

// What the test does on a desktop as a student would. Everything a desktop started ends with it.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool ready() const = 0;
    // What the client needs to show its window here.
    virtual QProcessEnvironment clientEnvironment() const = 0;
    // Another program's window takes the focus (Alt+Tab, a click on the taskbar, a new window).
    virtual void switchAway() = 0;
    // The student goes back to the client's window titled title.
    virtual void comeBack(const QString &title) = 0;
    // The window's close button, Alt+F4 and the like.
    virtual void requestClose() = 0;
    virtual void key(const QString &name) = 0;
    // Whether a window titled title is shown, where the desktop lists its windows.
    virtual std::optional<bool> shows(const QString &title) const = 0;
    // Whether the client's main window has the focus, where the desktop tells.
    virtual std::optional<bool> mainIsActive() const = 0;
    // How the desktop is, for failure messages.
    virtual QString describe() const = 0;
};

// X11: an X server of its own with openbox (tests/support/x_desktop.h); an X tools message box
// is the other program.
class X11Desktop : public Desktop {
public:
    X11Desktop() {
        if (!x_.ready()) return;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x_.display());
        other_.setProcessEnvironment(env);
        other_.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("other"),
                                                  QStringLiteral("-title"), QStringLiteral("Another Program"),
                                                  QStringLiteral("A browser, a chat, a terminal...")});
        ready_ = XDesktop::eventually([&] { return !(otherId_ = window(QStringLiteral("Another Program"))).isEmpty(); });
    }
    ~X11Desktop() override { stop(other_); }

    bool ready() const override { return ready_; }
    QProcessEnvironment clientEnvironment() const override {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x_.display());
        return env;
    }
    // What a student does with the mouse on the taskbar or with Alt+Tab.
    void switchAway() override { activate(otherId_); }
    void comeBack(const QString &title) override { activate(window(title)); }
    // Through the window manager, then with the keyboard.
    void requestClose() override {
        x_.run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window(QStringLiteral("Veltra Exam"))});
        key(QStringLiteral("alt+F4"));
    }
    void key(const QString &name) override { x_.run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}); }
    std::optional<bool> shows(const QString &title) const override { return !window(title).isEmpty(); }
    std::optional<bool> mainIsActive() const override {
        const QString main = window(QStringLiteral("Veltra Exam"));
        return !main.isEmpty() && x_.activeWindow() == main;
    }
    QString describe() const override {
        return x_.windowList() + QStringLiteral("\n[display %1, other program %2]\n").arg(x_.display()).arg(other_.state());
    }

private:
    // The id of the visible window titled title (a dialog's title may carry the application's
    // name after a dash), empty when there is none.
    QString window(const QString &title) const {
        QString literal;
        for (QChar c : title) {
            if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) literal += u'\\';
            literal += c;
        }
        return x_.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^%1( |$)").arg(literal)})
            .section(u'\n', 0, 0);
    }
    void activate(const QString &id) const { x_.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id}); }

    XDesktop x_;
    QProcess other_;
    QString otherId_;
    bool ready_ = false;
};

// GNOME's compositor, mutter, headless on Wayland with one virtual monitor, on the test's
// session bus and in a runtime directory of its own. The keyboard is mutter's remote desktop
// service; the other program is the foot terminal, whose new window takes the focus and gives
// it back when it closes. Wayland lets no program list or activate another's windows.
class WaylandDesktop : public Desktop {
public:
    WaylandDesktop() {
        if (!runtime_.isValid() || !QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return;
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env_.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("veltra-test"));
        env_.remove(QStringLiteral("DISPLAY"));
        mutter_.setProcessEnvironment(env_);
        mutter_.setStandardOutputFile(QProcess::nullDevice());
        mutter_.setStandardErrorFile(QProcess::nullDevice());
        mutter_.start(QStringLiteral("mutter"), {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                                                 QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"),
                                                 QStringLiteral("--wayland-display"), QStringLiteral("veltra-test")});
        if (!mutter_.waitForStarted(10000)) return;
        // The keyboard service comes up after the display socket; once it answers, both are there.
        QDBusInterface service(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                               QStringLiteral("org.gnome.Mutter.RemoteDesktop"));
        QDBusReply<QDBusObjectPath> session;
        if (!XDesktop::eventually([&] {
                session = service.call(QStringLiteral("CreateSession"));
                return mutter_.state() == QProcess::Running && session.isValid() &&
                       QFileInfo::exists(runtime_.filePath(QStringLiteral("veltra-test")));
            }))
            return;
        keyboard_ = std::make_unique<QDBusInterface>(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session.value().path(),
                                                     QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"));
        ready_ = keyboard_->call(QStringLiteral("Start")).type() == QDBusMessage::ReplyMessage;
    }
    ~WaylandDesktop() override {
        if (keyboard_) keyboard_->call(QStringLiteral("Stop"));
        for (QProcess *p : {&other_, &mutter_}) stop(*p);
    }

    bool ready() const override { return ready_; }
    QProcessEnvironment clientEnvironment() const override {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), env_.value(QStringLiteral("XDG_RUNTIME_DIR")));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), env_.value(QStringLiteral("WAYLAND_DISPLAY")));
        env.insert(QStringLiteral("DISPLAY"), QString());
        return env;
    }
    void switchAway() override {
        stop(other_);
        other_.setProcessEnvironment(env_);
        other_.setStandardOutputFile(QProcess::nullDevice());
        other_.setStandardErrorFile(QProcess::nullDevice());
        other_.start(QStringLiteral("foot"), {QStringLiteral("--title"), QStringLiteral("Another Program"), QStringLiteral("cat")});
        other_.waitForStarted(10000);
    }
    // Closing the other program hands the focus back to the client's topmost window.
    void comeBack(const QString &) override { stop(other_); }
    void requestClose() override { key(QStringLiteral("alt+F4")); }
    void key(const QString &name) override {
        static const QHash<QString, quint32> keysyms{{QStringLiteral("Return"), 0xff0d},
                                                     {QStringLiteral("alt"), 0xffe9},
                                                     {QStringLiteral("F4"), 0xffc1}};
        const QStringList keys = name.split(u'+');
        for (const QString &k : keys) press(keysyms.value(k), true);
        for (auto k = keys.crbegin(); k != keys.crend(); ++k) press(keysyms.value(*k), false);
    }
    std::optional<bool> shows(const QString &) const override { return std::nullopt; }
    std::optional<bool> mainIsActive() const override { return std::nullopt; }
    QString describe() const override {
        return QStringLiteral("[mutter %1, other program %2]\n").arg(mutter_.state()).arg(other_.state());
    }

private:
    void press(quint32 keysym, bool down) {
        keyboard_->call(QStringLiteral("NotifyKeyboardKeysym"), keysym, down);
    }

    QTemporaryDir runtime_;
    QProcessEnvironment env_;
    QProcess mutter_, other_;
    std::unique_ptr<QDBusInterface> keyboard_;
    bool ready_ = false;
};

enum class DesktopKind { x11Openbox, waylandMutter };

class LockdownDesktopTest : public ::testing::TestWithParam<DesktopKind> {
protected:
    void SetUp() override {
        const bool x11 = GetParam() == DesktopKind::x11Openbox;
        const QStringList tools = x11 ? QStringList{"Xvfb", "openbox", "xdotool", "wmctrl", "xmessage"} : QStringList{"mutter", "foot"};
        for (const QString &tool : tools)
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_FAIL() << tool.toStdString() << " is missing: scripts/setup installs it";
        if (!x11 && !QDBusConnection::sessionBus().isConnected()) GTEST_FAIL() << "mutter needs a session bus: run under dbus-run-session";
        submissions = dir.filePath(QStringLiteral("submissions.jsonl"));
        server = std::make_unique<SchoolServerProcess>(
            QStringList{QStringLiteral("--api-key"), kApiKey, QStringLiteral("--submissions"), submissions});
        binDir = dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(DrivenClientProcess::install(binDir, server->baseUrl(), kApiKey));
        if (x11)
            desktop = std::make_unique<X11Desktop>();
        else
            desktop = std::make_unique<WaylandDesktop>();
        ASSERT_TRUE(desktop->ready()) << "the desktop did not start " << desktop->describe().toStdString();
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

TEST_P(LockdownDesktopTest, TheSecondSwitchToAnotherProgramSubmitsAndClosingIsRefused) {
    const QString answer = QStringLiteral("Genes are passed from parents to offspring.");
    const QString later = QStringLiteral("Mutations change them.");
    const QString home = dir.filePath(QStringLiteral("alice"));
    QDir().mkpath(home);
    DrivenClientProcess client(
        binDir, home,
        {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 12 start12"), QStringLiteral("type ") + answer,
         QStringLiteral("wait-saved"), QStringLiteral("wait-active"), QStringLiteral("wait-dialog Window Switching Warning"),
         QStringLiteral("wait-active"), QStringLiteral("wait-closed"),
         // The client's own confirmation takes the focus and gives it back.
         QStringLiteral("select 3"), QStringLiteral("press Submit"), QStringLiteral("wait-dialog Submit Exam?"),
         QStringLiteral("press Review"), QStringLiteral("type ") + later, QStringLiteral("wait-saved"),
         QStringLiteral("wait-dialog Submitted"), QStringLiteral("idle")},
        desktop->clientEnvironment());
    const auto failure = [&] {
        return (desktop->describe() + client.output() + u'\n' + client.errors()).toStdString();
    };
    // Where the desktop lists its windows, whether one titled title is shown, in time.
    const auto expectShown = [&](const QString &title, bool expected) {
        if (desktop->shows(title)) {
            EXPECT_TRUE(XDesktop::eventually([&] { return *desktop->shows(title) == expected; }, 10000)) << title.toStdString() << failure();
        }
    };
    const auto expectMainActive = [&] {
        if (desktop->mainIsActive()) {
            EXPECT_TRUE(XDesktop::eventually([&] { return *desktop->mainIsActive(); }, 10000)) << failure();
        }
    };
    ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED")).isEmpty()) << failure();
    ASSERT_FALSE(client.waitForLine(QStringLiteral("ACTIVE")).isEmpty()) << failure();
    expectMainActive();

    // Closing through the window manager and with Alt+F4 during the attempt, then the first
    // switch: it warns, and as the desktop delivers it after the close requests, the window
    // and the client are still there once the warning is.
    desktop->requestClose();
    desktop->switchAway();
    ASSERT_EQ(client.waitForLine(QStringLiteral("DIALOG")), QStringLiteral("DIALOG Window Switching Warning")) << failure();
    EXPECT_TRUE(client.isRunning());
    expectShown(QStringLiteral("Veltra Exam"), true);
    expectShown(QStringLiteral("Window Switching Warning"), true);

    // The student returns to the exam and closes the warning with the keyboard.
    desktop->comeBack(QStringLiteral("Window Switching Warning"));
    ASSERT_FALSE(client.waitForLine(QStringLiteral("ACTIVE")).isEmpty()) << failure();
    desktop->key(QStringLiteral("Return"));
    ASSERT_FALSE(client.waitForLine(QStringLiteral("CLOSED")).isEmpty()) << failure();
    expectMainActive();

    // The submit confirmation came and went, then more was typed and saved: answer entry
    // stayed open, so that was not counted as a switch, and nothing was sent.
    ASSERT_EQ(client.waitForLine(QStringLiteral("SAVED")).left(6), QStringLiteral("SAVED ")) << failure();
    expectShown(QStringLiteral("Window Switching Warning"), false);
    expectShown(QStringLiteral("Submitted"), false);
    EXPECT_TRUE(submissionsLog().isEmpty()) << submissionsLog().toStdString();

    // The second switch submits, without a confirmation, what was typed.
    desktop->switchAway();
    ASSERT_TRUE(XDesktop::eventually([&] { return submissionsLog().contains('\n'); })) << failure();
    const QByteArray sent = submissionsLog();
    EXPECT_TRUE(sent.contains("\"status\":200")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(answer.toUtf8())) << sent.toStdString();
    EXPECT_TRUE(sent.contains(later.toUtf8())) << sent.toStdString();
    EXPECT_EQ(client.waitForLine(QStringLiteral("DIALOG")), QStringLiteral("DIALOG Submitted")) << failure();
    expectShown(QStringLiteral("Submitted"), true);
    expectShown(QStringLiteral("Submit Exam?"), false);
}

INSTANTIATE_TEST_SUITE_P(Desktops, LockdownDesktopTest, ::testing::Values(DesktopKind::x11Openbox, DesktopKind::waylandMutter),
                         [](const ::testing::TestParamInfo<DesktopKind> &info) {
                             return info.param == DesktopKind::x11Openbox ? std::string("X11Openbox") : std::string("WaylandMutter");
                         });

}  // namespace
