#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

namespace veltra::platform {

// Ends the process in order when the system asks it to: SIGTERM, SIGINT and SIGHUP, and the
// desktop session ending (the session manager's request to save). First every hook hands what
// is still waiting to its state machine, then the event loop runs until every state-machine
// handler has finished (at most a few seconds), so that work reaches the disk; a signal then
// quits the application with exit code 0.
//
//   ProcessEnd::instance().addHook(this, [this] { flushPendingWork(); });  // removed with this
class ProcessEnd : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds waitLimit{5000};

    static ProcessEnd &instance();

    // Installs the signal handlers and the session-manager connection; later calls do nothing.
    void install();
    void addHook(QObject *owner, std::function<void()> hook);

    // Runs the hooks, then completes once no state-machine handler is running or the limit has
    // passed.
    QCoro::Task<> writePendingWork(std::chrono::milliseconds limit = waitLimit);
    // The same, waiting in a local event loop: for callers that must not return before (the
    // session manager's request).
    void writePendingWorkNow(std::chrono::milliseconds limit = waitLimit);

private:
    ProcessEnd() = default;
    void runHooks();
    QCoro::Task<> endForSignal(int signal);

    struct Hook {
        QObject *owner;
        std::function<void()> run;
    };
    std::vector<Hook> hooks_;
    bool installed_ = false;
    bool ending_ = false;
};

}  // namespace veltra::platform
