#include "core/services/velopack_startup_service.h"

#include "core/config/app_config.h"

#include <QDebug>

#include <cstdio>
#include <cstdlib>

namespace veltra {

bool VelopackStartupService::containsStartupCommand(const QStringList &args) {
    static const QStringList hooks = {QStringLiteral("--veloapp-install"), QStringLiteral("--veloapp-updated"),
                                      QStringLiteral("--veloapp-obsolete"), QStringLiteral("--veloapp-uninstall")};
    for (const QString &a : args)
        if (hooks.contains(a.trimmed().toLower())) return true;
    return false;
}

std::function<void(int)> &VelopackStartupService::exitProcess() {
    static std::function<void(int)> fn = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    return fn;
}

std::function<QCoro::Task<>()> &VelopackStartupService::initializer() {
    static std::function<QCoro::Task<>()> fn;
    return fn;
}

QCoro::Task<> VelopackStartupService::configure(const QStringList &args) {
    const bool hook = containsStartupCommand(args);
    if (!AppConfig::updateFeedUrl().isEmpty() && initializer()) {
        try {
            co_await initializer()();
        } catch (const std::exception &e) {
            if (hook) throw;
            qDebug().noquote() << QStringLiteral("Velopack initialization skipped: ") + QString::fromUtf8(e.what());
        }
    }
    if (hook) exitProcess()(0);
}

}  // namespace veltra
