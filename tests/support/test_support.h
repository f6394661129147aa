#pragma once

#include "platform/task_util.h"

#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <utility>
#include <vector>

namespace veltra::test {

using platform::waitFor;

// Loads an environment file from text, replacing whatever was loaded before.
void loadEnv(const QString &text);

// A temporary HOME/XDG_DATA_HOME and working directory, restored when it goes away, and a
// fresh LocalDatabase factory. Every database test starts from an empty machine.
class SandboxEnvironment {
public:
    explicit SandboxEnvironment(const QString &envText = QString());
    ~SandboxEnvironment();
    QString root() const { return dir_.path(); }
    QString dataHome() const;
    QString workDir() const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldXdg_;
    QString oldCwd_;
};

// Environment variables for one test (nullptr: unset), put back when it goes away.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char *, const char *>> values);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    struct Saved {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// The process's TZ for one test (the zone Qt's local time follows), put back when it goes away.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool wasSet_;
    QByteArray old_;
};

// Processes events until cond holds or the time runs out; returns cond's last value.
template <typename Cond>
bool waitUntil(Cond cond, int timeoutMs = 5000);

// Processes events until every state machine has handled every event sent to it (two quiet
// rounds in a row, since a finishing handler may post the next step). This, not a fixed time,
// is how a test shows that nothing more follows. Handlers already running before the test began
// (left waiting by an earlier one) are `leftOver` and do not count.
bool waitUntilIdle(int timeoutMs = 10000, int leftOver = 0);

}  // namespace veltra::test

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <typename Cond>
bool veltra::test::waitUntil(Cond cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}
