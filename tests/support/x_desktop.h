#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace veltra::test {

// An X server of its own on a free display, with openbox managing it, and the X tools a test
// drives it with (xdotool, wmctrl). Everything it started ends with it.
class XDesktop {
public:
    static bool eventually(const std::function<bool()> &condition, int timeoutMs = 60000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > timeoutMs) return false;
            QThread::msleep(100);
        }
        return true;
    }

    XDesktop() {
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
        ready_ = windowManager_.waitForStarted(10000) && eventually([this] {
                     return run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains(QStringLiteral("openbox"), Qt::CaseInsensitive);
                 });
    }
    ~XDesktop() {
        for (QProcess *p : {&windowManager_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    bool ready() const { return ready_; }
    QString display() const { return display_; }

    // Runs an X tool on this display and returns what it printed.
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

    // The visible windows of a process, one id a line.
    QStringList windowsOf(qint64 pid) const {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(pid)})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    QString activeWindow() const { return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}); }
    QString title(const QString &id) const { return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}); }
    QString windowList() const {
        return run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}) + QStringLiteral("\n[active %1]").arg(activeWindow());
    }

private:
    QProcess xvfb_, windowManager_;
    QString display_;
    QProcessEnvironment env_;
    bool ready_ = false;
};

}  // namespace veltra::test
