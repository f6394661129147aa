/*
 * Turns the JSON text of a release index into a list of assets and picks the one to offer as an
 * update. Parsing drops entries whose version cannot be read, and selection then ranks the
 * remaining full packages by semantic-version precedence against the installed version. The
 * functions share no state, so they can be called in any order; a document of the wrong shape ends
 * in an UpdateError, while a bad single entry is just skipped.
 */
#include "platform/updates/release_feed.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace veltra::platform {

namespace {
bool isNumeric(const QString &s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// A missing member and one of another JSON type both give an empty string, so one odd field cannot
// make the whole feed fail.
QString textMember(const nlohmann::json &o, const char *name) {
    auto it = o.find(name);
    if (it == o.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}
}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text) {
    static const QRegularExpression re(QStringLiteral(
        "^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)"
        "(?:-((?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*)(?:\\.(?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*))*))?"
        "(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    SemanticVersion v;
    bool ok1 = false, ok2 = false, ok3 = false;
    v.major = m.captured(1).toULongLong(&ok1);
    v.minor = m.captured(2).toULongLong(&ok2);
    v.patch = m.captured(3).toULongLong(&ok3);
    // The pattern puts no limit on the number of digits, so a part too large for 64 bits fails
    // here instead of wrapping.
    if (!ok1 || !ok2 || !ok3) return std::nullopt;
    // Splitting an empty string would give a list with one empty entry, and a release would then
    // rank as a pre-release.
    if (!m.captured(4).isEmpty()) v.preRelease = m.captured(4).split(u'.');
    return v;
}

int SemanticVersion::compare(const SemanticVersion &o) const {
    if (major != o.major) return major < o.major ? -1 : 1;
    if (minor != o.minor) return minor < o.minor ? -1 : 1;
    if (patch != o.patch) return patch < o.patch ? -1 : 1;
    // A release ranks above any of its pre-releases.
    if (preRelease.isEmpty() || o.preRelease.isEmpty())
        return preRelease.isEmpty() == o.preRelease.isEmpty() ? 0 : (preRelease.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < preRelease.size() && i < o.preRelease.size(); ++i) {
        const QString &a = preRelease[i], &b = o.preRelease[i];
        const bool na = isNumeric(a), nb = isNumeric(b);
        if (na && nb) {
            // The pattern forbids leading zeros, so the longer number is the larger: "rc.9" ranks
            // below "rc.10" because 1 digit is fewer than 2. Without a conversion, long numbers
            // cannot overflow.
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            if (a != b) return a < b ? -1 : 1;
        } else if (na != nb) {
            return na ? -1 : 1;
        } else if (a != b) {
            return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : 1;
        }
    }
    // All shared identifiers are equal here, so the longer list wins: 1.0.0-alpha ranks below
    // 1.0.0-alpha.1.
    if (preRelease.size() != o.preRelease.size()) return preRelease.size() < o.preRelease.size() ? -1 : 1;
    return 0;
}

QString defaultUpdateChannel() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("osx");
#elif defined(Q_OS_WIN)
    return QStringLiteral("win");
#else
    return QStringLiteral("linux");
#endif
}

QString releaseIndexFileName(const QString &channel) {
    return QStringLiteral("releases.%1.json").arg(channel);
}

std::vector<ReleaseAsset> parseReleaseFeed(const QByteArray &json) {
    // The last argument turns parse exceptions off; malformed text yields a discarded value, which
    // the next check reports as UpdateError.
    const auto doc = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw UpdateError("The update feed is not a valid release index");
    auto assetsIt = doc.find("Assets");
    if (assetsIt == doc.end() || !assetsIt->is_array())
        throw UpdateError("The update feed has no \"Assets\" list");
    std::vector<ReleaseAsset> assets;
    for (const auto &entry : *assetsIt) {
        if (!entry.is_object()) continue;
        ReleaseAsset a;
        a.packageId = textMember(entry, "PackageId");
        a.version = textMember(entry, "Version");
        a.type = textMember(entry, "Type");
        a.fileName = textMember(entry, "FileName");
        a.sha1 = textMember(entry, "SHA1").toLower();
        a.sha256 = textMember(entry, "SHA256").toLower();
        a.notesMarkdown = textMember(entry, "NotesMarkdown");
        // A missing or non-integer size leaves the default 0.
        if (auto s = entry.find("Size"); s != entry.end() && s->is_number_integer()) a.size = s->get<qint64>();
        if (!SemanticVersion::parse(a.version) || a.fileName.isEmpty()) continue;
        assets.push_back(std::move(a));
    }
    return assets;
}

std::optional<ReleaseAsset> newestRelease(const std::vector<ReleaseAsset> &assets, const QString &packageId,
                                          const SemanticVersion &installedVersion) {
    std::optional<ReleaseAsset> best;
    std::optional<SemanticVersion> bestVersion;
    for (const auto &a : assets) {
        if (a.type.compare(QStringLiteral("Full"), Qt::CaseInsensitive) != 0) continue;
        if (!packageId.isEmpty() && a.packageId != packageId) continue;
        const auto v = SemanticVersion::parse(a.version);
        if (!v || !(installedVersion < *v)) continue;
        // The strict comparison keeps the first of equal versions, so feed order decides between
        // 1.2.0+a and 1.2.0+b.
        if (!bestVersion || *bestVersion < *v) {
            best = a;
            bestVersion = v;
        }
    }
    return best;
}

}  // namespace veltra::platform
