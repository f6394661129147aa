/*
 * Turns an environment into its display text and into the name of its settings file; fileName()
 * applies the second mapping to the compile-time choice in current.
 */
#include "core/config/app_env.h"

namespace veltra {

QString toString(AppEnvironment environment) {
    switch (environment) {
    case AppEnvironment::development: return QStringLiteral("AppEnvironment.development");
    case AppEnvironment::staging: return QStringLiteral("AppEnvironment.staging");
    case AppEnvironment::production: return QStringLiteral("AppEnvironment.production");
    }
    return {};
}

QString AppEnvironmentConfig::fileNameFor(AppEnvironment environment) {
    switch (environment) {
    case AppEnvironment::development: return QStringLiteral(".env.dev");
    case AppEnvironment::staging: return QStringLiteral(".env.staging");
    case AppEnvironment::production: return QStringLiteral(".env.prod");
    }
    // Reached only by a value outside the enumerators; the file name is then null.
    return {};
}

QString AppEnvironmentConfig::fileName() { return fileNameFor(current); }

}  // namespace veltra
