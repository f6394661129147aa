#include "core/services/velopack_startup_service.h"

#include "core/services/update_service.h"
#include "platform/updates/update_framework.h"

#include <QDebug>

#include <cstdio>
#include <cstdlib>

namespace veltra {

// Arguments must equal a hook name after trimming and lowering, so "--VeloApp-Install" matches but
// "--veloapp-install=1" does not.
bool VelopackStartupService::containsStartupCommand(const QStringList &args) {
    static const QStringList hooks = {QStringLiteral("--veloapp-install"), QStringLiteral("--veloapp-updated"),
                                      QStringLiteral("--veloapp-obsolete"), QStringLiteral("--veloapp-uninstall")};
    for (const QString &a : args)
        if (hooks.contains(a.trimmed().toLower())) return true;
    return false;
}

std::function<void(int)> &VelopackStartupService::exitProcess() {
    static std::function<void(int)> fn = [](int code) {
        // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered
        // output is flushed beforehand.
        std::fflush(nullptr);
        std::_Exit(code);
    };
    return fn;
}

QCoro::Task<> VelopackStartupService::initialize(bool startedWithHook,
                                                 std::shared_ptr<platform::UpdateFramework> framework) {
    if (!UpdateService::canCheckVelopackFeed()) co_return;
    try {
        auto initializing = framework->initialize(UpdateService::feedSettings());
        co_await std::move(initializing);
    } catch (const std::exception &e) {
        if (startedWithHook) throw;
        qDebug().noquote() << QStringLiteral("Velopack initialization skipped: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> VelopackStartupService::configure(const QStringList &args,
                                                std::shared_ptr<platform::UpdateFramework> framework) {
    const bool hook = containsStartupCommand(args);
    co_await initialize(hook, std::move(framework));
    if (hook) exitProcess()(0);
}

}  // namespace veltra
