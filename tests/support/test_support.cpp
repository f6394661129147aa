#include "support/test_support.h"

#include "core/database/local_database.h"
#include "platform/bloc.h"
#include "platform/env_file.h"

#include <QDir>

#include <ctime>

namespace veltra::test {

void loadEnv(const QString &text) { platform::EnvStore::instance().loadFromString(text); }

bool waitUntilIdle(int timeoutMs, int leftOver) {
    int quiet = 0;
    return waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            const bool idle = platform::BlocBase::handlersInFlight() <= leftOver;
            // A busy round starts the count again: idle, busy, idle, idle gives 1, 0, 1, 2 and
            // ends there.
            quiet = idle ? quiet + 1 : 0;
            return quiet >= 2;
        },
        timeoutMs);
}

SandboxEnvironment::SandboxEnvironment(const QString &envText)
    : oldHome_(qgetenv("HOME")), oldXdg_(qgetenv("XDG_DATA_HOME")), oldCwd_(QDir::currentPath()) {
    QDir(dir_.path()).mkpath(QStringLiteral("home/.local/share"));
    QDir(dir_.path()).mkpath(QStringLiteral("work"));
    qputenv("HOME", QDir(dir_.path()).filePath(QStringLiteral("home")).toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QDir::setCurrent(workDir());
    // Only a null text gets the default; an empty but non-null one is loaded as it is.
    loadEnv(envText.isNull() ? QStringLiteral("APP_NAME=Test") : envText);
    LocalDatabase::configureDatabaseFactory();
}

SandboxEnvironment::~SandboxEnvironment() {
    // Leaves the temporary directory before dir_ removes it, which happens after this body.
    QDir::setCurrent(oldCwd_);
    qputenv("HOME", oldHome_);
    if (oldXdg_.isEmpty()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldXdg_);
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char *, const char *>> values) {
    for (const auto &[name, value] : values) {
        saved_.push_back({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->wasSet) qputenv(it->name.constData(), it->value);
        else qunsetenv(it->name.constData());
    }
}

ScopedTimeZone::ScopedTimeZone(const char *tz) : wasSet_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (wasSet_) qputenv("TZ", old_);
    else qunsetenv("TZ");
    tzset();
}

QString SandboxEnvironment::dataHome() const { return QDir(dir_.path()).filePath(QStringLiteral("home/.local/share")); }
QString SandboxEnvironment::workDir() const { return QDir(dir_.path()).filePath(QStringLiteral("work")); }

}  // namespace veltra::test
