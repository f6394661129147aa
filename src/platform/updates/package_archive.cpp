#include "platform/updates/package_archive.h"

#include "platform/updates/update_framework.h"

#include <QCoroProcess>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <sys/stat.h>

namespace veltra::platform {

namespace {

constexpr int tarTimeoutMs = 300000;

// Member names must stay inside the extraction directory.
bool isSafeMemberName(const QString &name) {
    if (name.startsWith(u'/')) return false;
    const auto parts = name.split(u'/', Qt::SkipEmptyParts);
    return std::none_of(parts.begin(), parts.end(), [](const QString &p) { return p == QStringLiteral(".."); });
}

QString kindOf(char type) {
    switch (type) {
    case 'l': return QStringLiteral("a symbolic link");
    case 'h': return QStringLiteral("a hard link");
    case 'c':
    case 'b': return QStringLiteral("a device");
    case 'p': return QStringLiteral("a named pipe");
    default: return QStringLiteral("an entry that is neither a file nor a directory");
    }
}

char typeOf(mode_t mode) {
    if (S_ISLNK(mode)) return 'l';
    if (S_ISCHR(mode) || S_ISBLK(mode)) return 'c';
    if (S_ISFIFO(mode)) return 'p';
    return '?';
}

QList<QByteArray> lines(const QByteArray &text) {
    QList<QByteArray> result;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty()) result << line;
    return result;
}

// Every path below root is a regular file or a directory; each gets an installation's mode.
void normaliseTree(const QString &root) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext()) paths << it.next();
    for (const QString &path : paths) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0)
            throw UpdateError(QStringLiteral("Cannot inspect the extracted %1").arg(path));
        mode_t mode = 0;
        if (S_ISDIR(st.st_mode)) mode = 0755;
        else if (S_ISREG(st.st_mode)) mode = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? 0755 : 0644;
        else throw UpdateError(QStringLiteral("The update package holds %1 at %2").arg(kindOf(typeOf(st.st_mode)), path));
        if (::chmod(native.constData(), mode) != 0)
            throw UpdateError(QStringLiteral("Cannot set the permissions of the extracted %1").arg(path));
    }
}

}  // namespace

QCoro::Task<QByteArray> runTool(QString program, QStringList args, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const bool started = co_await qCoro(process).start(program, args);
    if (!started) throw UpdateError(QStringLiteral("Cannot run %1").arg(program));
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        throw UpdateError(QStringLiteral("%1 did not finish in time").arg(program));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UpdateError(QStringLiteral("%1 failed: %2")
                              .arg(program, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    co_return process.readAllStandardOutput();
}

QCoro::Task<> extractPackage(QString package, QString target) {
    // g++ 12 mishandles temporaries inside co_await expressions, hence the named arguments.
    const QString tar = QStringLiteral("tar");
    const QString quoting = QStringLiteral("--quoting-style=escape");  // one member, one line
    const QStringList listArgs{quoting, QStringLiteral("-tzf"), package};
    const QByteArray names = co_await runTool(tar, listArgs, tarTimeoutMs);
    for (const QByteArray &name : lines(names))
        if (!isSafeMemberName(QString::fromUtf8(name)))
            throw UpdateError(
                QStringLiteral("The update package contains a path outside the installation: %1").arg(QString::fromUtf8(name)));
    // The long listing starts each member with its type: "-" a regular file, "d" a directory.
    const QStringList verboseArgs{quoting, QStringLiteral("-tvzf"), package};
    const QByteArray listing = co_await runTool(tar, verboseArgs, tarTimeoutMs);
    for (const QByteArray &line : lines(listing))
        if (line[0] != '-' && line[0] != 'd')
            throw UpdateError(QStringLiteral("The update package holds %1, which an installation never takes: %2")
                                  .arg(kindOf(line[0]), QString::fromUtf8(line).simplified()));
    const QStringList extractArgs{QStringLiteral("-xzf"), package, QStringLiteral("-C"), target,
                                  QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")};
    co_await runTool(tar, extractArgs, tarTimeoutMs);
    normaliseTree(target);
}

}  // namespace veltra::platform
