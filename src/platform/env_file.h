#pragma once

#include <QHash>
#include <QList>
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

// A line the syntax cannot read as intended. The reason never holds the line's text: it may be
// a secret.
struct EnvFileProblem {
    int line = 0;  // from 1
    QString reason;
    bool operator==(const EnvFileProblem &) const = default;
};

// Parses environment-file text: KEY=value lines, optional "export", comments, quotes,
// $KEY / ${KEY} expansion from earlier lines; the first occurrence of a key wins. Lines that
// cannot be read are skipped (a value with an unclosed quote is kept as it stands) and, when
// problems is given, reported there.
QHash<QString, QString> parseEnvFile(const QString &text, QList<EnvFileProblem> *problems = nullptr);

// The process-wide configuration store, filled once at start-up.
class EnvStore {
public:
    static EnvStore &instance();

    // Throws EnvFileNotFoundError or EnvFileEmptyError; the store stays as it was then.
    void load(const QString &filePath);
    void loadFromString(const QString &text);
    void clear();

    bool isInitialized() const { return initialized_; }
    // The lines of the last load that could not be read as intended.
    const QList<EnvFileProblem> &problems() const { return problems_; }
    // Throws EnvNotInitializedError before a successful load.
    std::optional<QString> value(const QString &key) const;

private:
    QHash<QString, QString> values_;
    QList<EnvFileProblem> problems_;
    bool initialized_ = false;
};

}  // namespace veltra::platform
