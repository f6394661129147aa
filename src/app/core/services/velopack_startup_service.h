#pragma once

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace veltra {

// Runs first: ends the process when the installer started it only to run a hook.
class VelopackStartupService {
public:
    static QCoro::Task<> configure(const QStringList &args);
    static bool containsStartupCommand(const QStringList &args);

    // How the process ends for a hook; tests replace it.
    static std::function<void(int)> &exitProcess();
    // Initialises the update framework; set by the update layer, empty while updates are off.
    static std::function<QCoro::Task<>()> &initializer();
};

}  // namespace veltra
