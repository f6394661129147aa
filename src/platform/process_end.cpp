/*
 * Turns termination signals and the session manager's save request into an orderly finish. A
 * signal crosses a socket pair as one byte to the event loop, where endForSignal() awaits
 * writePendingWork() and then quits; the session request blocks in writePendingWorkNow() and does
 * not quit. install() has to run after the application object exists, because the notifier and the
 * session connection depend on it.
 */
#include "platform/process_end.h"

#include "platform/bloc.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace veltra::platform {

namespace {

// The signal handler only writes the signal number here; the event loop reads it.
int signalPipe[2] = {-1, -1};

// In a signal handler only async-signal-safe calls such as write() are allowed, so no Qt code may
// run here. One byte is enough: SIGHUP is 1, SIGINT 2 and SIGTERM 15.
void onSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

bool handlersIdle() { return BlocBase::handlersInFlight() == 0; }

}  // namespace

ProcessEnd &ProcessEnd::instance() {
    static ProcessEnd *end = new ProcessEnd;  // lives as long as the process
    return *end;
}

void ProcessEnd::install() {
    if (installed_) return;
    installed_ = true;
    // The handlers are installed only once the pair exists. Its write end is non-blocking, so a
    // full buffer makes write() fail rather than freeze the interrupted thread.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            unsigned char byte = 0;
            if (::read(signalPipe[0], &byte, 1) == 1) endForSignal(byte);
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    } else {
        qWarning("pending work cannot be saved on a termination signal: no signal pipe");
    }
#if QT_CONFIG(sessionmanager)
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { writePendingWorkNow(); });
#endif
}

void ProcessEnd::addHook(QObject *owner, std::function<void()> hook) {
    hooks_.push_back({owner, std::move(hook)});
    // Removes every hook of this owner; the pointer is only compared, as the object is already
    // being destroyed.
    connect(owner, &QObject::destroyed, this, [this, owner] {
        hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [owner](const Hook &h) { return h.owner == owner; }),
                     hooks_.end());
    });
}

void ProcessEnd::runHooks() {
    // A hook may remove hooks (its owner may go away while it runs).
    const auto hooks = hooks_;
    // Each hook is looked up in the live list before it runs: if the first hook deletes the
    // second's owner, the second is skipped. A hook added meanwhile waits for the next run.
    for (const Hook &hook : hooks)
        if (std::any_of(hooks_.begin(), hooks_.end(), [&](const Hook &h) { return h.owner == hook.owner; }))
            hook.run();
}

QCoro::Task<> ProcessEnd::writePendingWork(std::chrono::milliseconds limit) {
    runHooks();
    QElapsedTimer elapsed;
    elapsed.start();
    // The clock starts after the hooks, so their own time does not count towards the limit. With
    // no handler running this completes without a pause.
    while (!handlersIdle() && elapsed.elapsed() < limit.count()) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(10);
        co_await pause;
    }
}

void ProcessEnd::writePendingWorkNow(std::chrono::milliseconds limit) {
    runHooks();
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer wake;  // so a wait that no event ends still looks at the clock
    wake.start(10);
    // User input stays queued during the wait, so clicks and keys cannot start new work.
    while (!handlersIdle() && elapsed.elapsed() < limit.count())
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

QCoro::Task<> ProcessEnd::endForSignal(int signal) {
    // A second signal, such as a repeated Ctrl+C, changes nothing while the first is being
    // handled.
    if (ending_) co_return;
    ending_ = true;
    Q_UNUSED(signal);
    auto writing = writePendingWork();
    co_await std::move(writing);
    QCoreApplication::exit(0);
}

}  // namespace veltra::platform
