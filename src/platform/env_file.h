#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace veltra::platform {

class EnvFileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EnvFileEmptyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EnvNotInitializedError : public std::runtime_error {
public:
    EnvNotInitializedError() : std::runtime_error("environment file has not been loaded") {}
};

// Parses environment-file text: KEY=value lines, optional "export", comments, quotes,
// $KEY / ${KEY} expansion from earlier lines; the first occurrence of a key wins.
QHash<QString, QString> parseEnvFile(const QString &text);

// The process-wide configuration store, filled once at start-up.
class EnvStore {
public:
    static EnvStore &instance();

    // Throws EnvFileNotFoundError or EnvFileEmptyError; the store stays as it was then.
    void load(const QString &filePath);
    void loadFromString(const QString &text);
    void clear();

    bool isInitialized() const { return initialized_; }
    // Throws EnvNotInitializedError before a successful load.
    std::optional<QString> value(const QString &key) const;

private:
    QHash<QString, QString> values_;
    bool initialized_ = false;
};

}  // namespace veltra::platform
