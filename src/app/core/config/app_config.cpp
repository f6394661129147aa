#include "core/config/app_config.h"

#include "platform/env_file.h"

#include <QCoreApplication>
#include <QDir>

#include <climits>

namespace veltra {

namespace {
QString text(const QString &key, const QString &fallback) {
    return platform::EnvStore::instance().value(key).value_or(fallback);
}

QString platformFirst(const QString &key) {
    // A value under the suffixed key wins even when it is blank: on Linux UPDATE_CHANNEL_LINUX
    // comes before UPDATE_CHANNEL.
    if (auto v = AppConfig::platformValue(key)) return v->trimmed();
    return text(key, QString()).trimmed();
}
}  // namespace

std::optional<qint64> AppConfig::parseWholeNumber(const QString &value) {
    // ASCII white space around an optional sign and ASCII digits; no regular expression, as
    // start-up reads the settings before the first screen and nothing else there needs one.
    const auto space = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    qsizetype begin = 0, end = value.size();
    while (begin < end && space(value.at(begin))) ++begin;
    while (end > begin && space(value.at(end - 1))) --end;
    const QStringView number = QStringView(value).sliced(begin, end - begin);
    const qsizetype sign = number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
    if (number.size() == sign) return std::nullopt;
    for (const QChar c : number.sliced(sign))
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString AppConfig::appName() { return text(QStringLiteral("APP_NAME"), QStringLiteral("Veltra Exam")); }
QString AppConfig::appVersion() { return text(QStringLiteral("APP_VERSION"), QStringLiteral("0.0.0")); }
QString AppConfig::appLogoAsset() {
    return text(QStringLiteral("APP_LOGO_ASSET"), QStringLiteral("assets/images/veltra_blue.png"));
}
QString AppConfig::databaseName() {
    return text(QStringLiteral("DATABASE_NAME"), QStringLiteral("runtime_state.bin"));
}
QString AppConfig::databaseDirectoryName() {
    return text(QStringLiteral("DATABASE_DIRECTORY_NAME"), QStringLiteral("VORN/ExamRuntime"));
}
QString AppConfig::legacyDatabaseName() {
    return text(QStringLiteral("LEGACY_DATABASE_NAME"), QStringLiteral("veltra_exam.db"));
}
int AppConfig::databaseVersion() {
    const auto v = parseWholeNumber(text(QStringLiteral("DATABASE_VERSION"), QString()));
    return v && *v >= INT_MIN && *v <= INT_MAX ? int(*v) : 1;
}
QString AppConfig::apiBaseUrl() {
    QString v = text(QStringLiteral("API_BASE_URL"), QString());
    if (v.endsWith(u'/')) v.chop(1);
    return v;
}
QString AppConfig::apiKey() { return text(QStringLiteral("API_KEY"), QString()); }
std::chrono::seconds AppConfig::apiTimeout() {
    // Zero or less would fail every request at once: such a value counts as no number.
    const auto v = parseWholeNumber(text(QStringLiteral("API_TIMEOUT_SECONDS"), QString()));
    return std::chrono::seconds(v && *v > 0 ? *v : 20);
}
QString AppConfig::examSubmissionPath() {
    return text(QStringLiteral("EXAM_SUBMISSION_PATH"), QStringLiteral("/apis/api_exam_responses/add"));
}
bool AppConfig::startFullScreen() {
    return text(QStringLiteral("START_FULLSCREEN"), QStringLiteral("false")).toLower() == QStringLiteral("true");
}
QString AppConfig::updateFeedUrl() { return platformFirst(QStringLiteral("UPDATE_FEED_URL")); }
QString AppConfig::updateChannel() { return platformFirst(QStringLiteral("UPDATE_CHANNEL")); }
// Goes with the feed, so a platform's own feed may have its own key.
QString AppConfig::updateFeedPublicKey() { return platformFirst(QStringLiteral("UPDATE_FEED_PUBLIC_KEY")); }
QString AppConfig::schoolTimeZone() { return text(QStringLiteral("SCHOOL_TIME_ZONE"), QString()).trimmed(); }

QUrl AppConfig::apiUri(const QString &path) {
    const QString p = path.startsWith(u'/') ? path : QStringLiteral("/") + path;
    return QUrl(apiBaseUrl() + p);
}

QString AppConfig::platformSuffix() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("_MACOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("_WINDOWS");
#else
    return QStringLiteral("_LINUX");
#endif
}

std::optional<QString> AppConfig::platformValue(const QString &key) {
    return platform::EnvStore::instance().value(key + platformSuffix());
}

QString AppConfig::assetPath(const QString &relative) {
    QString r = relative;
    // Drops the seven characters of "assets/", so a setting such as
    // "assets/images/veltra_blue.png" does not end up under assets/assets.
    if (r.startsWith(QStringLiteral("assets/"))) r = r.mid(7);
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/") + r);
}

}  // namespace veltra
