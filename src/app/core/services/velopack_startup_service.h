#pragma once

#include "platform/updates/update_framework.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

namespace veltra {

// Runs first: initialises the update framework when updates are configured, and ends the
// process when the installer started it only to run a hook.
class VelopackStartupService {
public:
    static QCoro::Task<> configure(
        const QStringList &args,
        std::shared_ptr<platform::UpdateFramework> framework = platform::UpdateFramework::instance());
    static bool containsStartupCommand(const QStringList &args);

    // How the process ends for a hook; tests replace it.
    static std::function<void(int)> &exitProcess();

private:
    static QCoro::Task<> initialize(bool startedWithHook, std::shared_ptr<platform::UpdateFramework> framework);
};

}  // namespace veltra
