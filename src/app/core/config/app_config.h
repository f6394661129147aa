#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace veltra {

// Every setting, read from the loaded environment file at each call (the store never changes
// after loading). Reading before the file is loaded throws EnvNotInitializedError.
class AppConfig {
public:
    static QString appName();
    static QString appVersion();
    static QString appLogoAsset();
    static QString databaseName();
    static QString databaseDirectoryName();
    static QString legacyDatabaseName();
    static int databaseVersion();
    static QString apiBaseUrl();
    static QString apiKey();
    static std::chrono::seconds apiTimeout();
    static QString examSubmissionPath();
    static bool startFullScreen();
    static QString updateFeedUrl();
    static QString updateChannel();
    // A minisign public key (base64 line); empty: the feed is read unsigned.
    static QString updateFeedPublicKey();
    // IANA name of the school's zone ("Europe/Berlin"), trimmed; empty: the machine's zone.
    static QString schoolTimeZone();

    static QUrl apiUri(const QString &path);

    // Suffix of the running operating system's keys: "_LINUX", "_MACOS" or "_WINDOWS".
    static QString platformSuffix();
    static std::optional<QString> platformValue(const QString &key);

    // Whole number with optional sign and surrounding white space, else nothing.
    static std::optional<qint64> parseWholeNumber(const QString &text);

    // Directory of the running executable; assets/ lives beside it.
    static QString assetPath(const QString &relative);
};

}  // namespace veltra
