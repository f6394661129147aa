#pragma once

#include <QByteArray>
#include <QString>

namespace veltra::test {

// Files of an update feed and of an installation, as the project's release script makes them.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false);
QByteArray readFile(const QString &path);
// The manifest of an installation of `version`.
QByteArray installManifest(const QString &version);
// A release index with one full release of `package` (its digests, size and notes).
QByteArray releaseIndex(const QString &version, const QString &fileName, const QByteArray &package,
                        bool sha256 = true, bool sha1 = true, const QString &notes = QStringLiteral("Notes"));
// tar -czf target -C tree . ; returns the archive's bytes.
QByteArray tarball(const QString &tree, const QString &target);

// A minisign key pair made with the minisign tool (no password), and signatures made with it,
// as a school makes them.
class MinisignTool {
public:
    enum class Form { prehashed, plain };  // the tool's default, and its legacy form (-l)

    explicit MinisignTool(const QString &directory, const QString &name = QStringLiteral("school"));
    bool ok() const { return !publicKey_.isEmpty(); }
    // The base64 line of the public key, as it goes into UPDATE_FEED_PUBLIC_KEY.
    QString publicKey() const { return publicKey_; }
    QString secretKeyFile() const { return secretKey_; }
    // Signs file into signatureFile (default: file + ".minisig"); false when the tool failed.
    bool sign(const QString &file, Form form = Form::prehashed, const QString &signatureFile = QString()) const;

private:
    QString secretKey_;
    QString publicKey_;
};

}  // namespace veltra::test
