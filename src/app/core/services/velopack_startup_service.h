#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace veltra {

// Runs first: initialises the update framework when updates are configured, and ends the
// process when the installer started it only to run a hook.
class VelopackStartupService {
public:
    static QCoro::Task<> configure(const QStringList &args);
    static bool containsStartupCommand(const QStringList &args);

    // How the process ends for a hook; tests replace it.
    static std::function<void(int)> &exitProcess();

private:
    static QCoro::Task<> initialize(bool startedWithHook);
};

}  // namespace veltra
