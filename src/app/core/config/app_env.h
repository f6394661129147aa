/*
 * Fixes one of three deployment environments at compile time, so switching to another takes a
 * rebuild, not a setting.
 */
#pragma once

#include <QString>

namespace veltra {

enum class AppEnvironment { development, staging, production };

QString toString(AppEnvironment environment);

class AppEnvironmentConfig {
public:
    static constexpr AppEnvironment current = AppEnvironment::production;
    static QString fileName();
    static QString fileNameFor(AppEnvironment environment);
};

}  // namespace veltra
