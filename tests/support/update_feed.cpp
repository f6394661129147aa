#include "support/update_feed.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace veltra::test {

namespace {
QString hexDigest(const QByteArray &bytes, QCryptographicHash::Algorithm a) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, a).toHex());
}

bool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAll().toStdString();
        return false;
    }
    return true;
}
}  // namespace

void writeFile(const QString &path, const QByteArray &bytes, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray installManifest(const QString &version) {
    return QStringLiteral("{\"PackageId\": \"veltra-exam\", \"Version\": \"%1\"}\n").arg(version).toUtf8();
}

QByteArray releaseIndex(const QString &version, const QString &fileName, const QByteArray &package, bool sha256,
                        bool sha1, const QString &notes) {
    return QStringLiteral(R"({"Assets": [{"PackageId": "veltra-exam", "Version": "%1", "Type": "Full",
        "FileName": "%2", "SHA1": "%3", "SHA256": "%4", "Size": %5, "NotesMarkdown": "%6"}]})")
        .arg(version, fileName, sha1 ? hexDigest(package, QCryptographicHash::Sha1) : QString(),
             sha256 ? hexDigest(package, QCryptographicHash::Sha256) : QString())
        .arg(package.size())
        .arg(notes)
        .toUtf8();
}

QByteArray tarball(const QString &tree, const QString &target) {
    run(QStringLiteral("tar"), {QStringLiteral("-czf"), target, QStringLiteral("-C"), tree, QStringLiteral(".")});
    return readFile(target);
}

MinisignTool::MinisignTool(const QString &directory, const QString &name) {
    secretKey_ = QDir(directory).filePath(name + QStringLiteral(".key"));
    const QString pub = QDir(directory).filePath(name + QStringLiteral(".pub"));
    if (!run(QStringLiteral("minisign"), {QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub,
                                          QStringLiteral("-s"), secretKey_}))
        return;
    // The key file is a comment line, then the key's base64 line.
    const QList<QByteArray> lines = readFile(pub).split('\n');
    if (lines.size() >= 2) publicKey_ = QString::fromLatin1(lines[1].trimmed());
}

bool MinisignTool::sign(const QString &file, Form form, const QString &signatureFile) const {
    QStringList args{QStringLiteral("-S"), QStringLiteral("-s"), secretKey_, QStringLiteral("-m"), file,
                     QStringLiteral("-x"), signatureFile.isEmpty() ? file + QStringLiteral(".minisig") : signatureFile};
    if (form == Form::plain) args << QStringLiteral("-l");
    return run(QStringLiteral("minisign"), args);
}

}  // namespace veltra::test
