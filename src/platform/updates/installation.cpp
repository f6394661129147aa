#include "platform/updates/installation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace veltra::platform {

namespace {

QString manifestText(const nlohmann::json &doc, const char *name) {
    if (!doc.is_object()) return {};
    auto it = doc.find(name);
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Bytes of the installed files, without the update staging area: about what a staging copy of
// the next version takes.
qint64 installedBytes(const QString &root) {
    qint64 total = 0;
    const QString packages = QDir(root).filePath(QString::fromLatin1(Installation::packagesDirName));
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(packages + u'/')) total += it.fileInfo().size();
    }
    return total;
}

}  // namespace

Installation Installation::read(const QString &root) {
    QFile manifest(QDir(root).filePath(QString::fromLatin1(manifestFileName)));
    if (!manifest.exists())
        throw UpdateError(QStringLiteral("Not installed: %1 has no %2, so this is a development build, not an "
                                         "installation")
                              .arg(root, QString::fromLatin1(manifestFileName)));
    if (!manifest.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("Cannot read the installation manifest %1").arg(manifest.fileName()));
    const QByteArray bytes = manifest.read(64 * 1024);
    const auto doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    Installation inst;
    inst.root = root;
    inst.version = manifestText(doc, "Version");
    inst.packageId = manifestText(doc, "PackageId");
    inst.managedBy = manifestText(doc, "ManagedBy");
    const auto semantic = SemanticVersion::parse(inst.version);
    if (!semantic)
        throw UpdateError(QStringLiteral("The installation manifest %1 has no valid \"Version\"").arg(manifest.fileName()));
    inst.semanticVersion = *semantic;
    return inst;
}

QString Installation::packagesDir() const { return QDir(root).filePath(QString::fromLatin1(packagesDirName)); }

std::optional<QString> Installation::replaceProblem() const {
    if (!managedBy.isEmpty())
        return QStringLiteral("The installation %1 belongs to the package manager \"%2\" and is updated with the "
                              "package tools, not through the update feed")
            .arg(root, managedBy);
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(root).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return QStringLiteral("The installation %1 cannot be updated: it is on a read-only file system").arg(root);
    const QDir dir(root);
    QStringList paths{root};
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        paths << dir.filePath(name);
    const uid_t user = ::geteuid();
    for (const QString &path : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return QStringLiteral("Cannot inspect %1 of the installation").arg(path);
        if (st.st_uid != user)
            return QStringLiteral("The installation %1 cannot be updated by this user: %2 belongs to user id %3")
                .arg(root, path)
                .arg(st.st_uid);
        if (S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR))
            return QStringLiteral("The installation %1 cannot be updated: %2 is read-only").arg(root, path);
    }
    return std::nullopt;
}

std::optional<QString> Installation::applyProblem(const ReleaseAsset &asset) const {
    if (auto problem = replaceProblem()) return problem;
    if (asset.size <= 0)
        return QStringLiteral("The update feed gives no size for %1, so its download cannot be bounded").arg(asset.fileName);
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(root).constData(), &fs) != 0)
        return QStringLiteral("Cannot tell the free space for the installation %1").arg(root);
    const qint64 available = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    const qint64 needed = asset.size + std::max(asset.size, installedBytes(root));
    if (available < needed)
        return QStringLiteral("There is not room for the update beside the installation %1: %2 bytes free, %3 needed "
                              "for the package and its staging copy")
            .arg(root)
            .arg(available)
            .arg(needed);
    return std::nullopt;
}

}  // namespace veltra::platform
