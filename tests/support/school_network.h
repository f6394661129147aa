#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace veltra::test {

// A school's network as a lab machine meets it, from real programs on loopback: the school
// server behind nginx with certificates from a test CA, reachable at the name school.test only
// through tinyproxy, whose private /etc/hosts alone knows that name. Nothing of the machine's
// own configuration changes: the programs get their files in mount namespaces of their own.
// Needs root (mount namespaces), as the tests run.
class SchoolNetwork {
public:
    static constexpr const char *kHost = "school.test";
    static constexpr const char *kCaName = "Veltra Test School CA";
    static constexpr const char *kCaOrganisation = "Veltra Test School";

    // Certificates the TLS server can present.
    enum class Certificate { valid, expired, otherHost };
    // How the proxy treats the client.
    enum class ProxyMode { open, refusing, credentials };

    static bool available();  // root, and the programs installed

    SchoolNetwork();
    ~SchoolNetwork();
    SchoolNetwork(const SchoolNetwork &) = delete;
    SchoolNetwork &operator=(const SchoolNetwork &) = delete;

    bool ready() const { return ready_; }
    QString error() const { return error_; }

    // The TLS server in front of the school server at upstreamPort; its https address
    // "https://school.test:PORT". extraEnv goes to nginx (libfaketime moves its clock).
    QString startServer(Certificate certificate, int upstreamPort, const QProcessEnvironment &extraEnv = {});
    // A proxy; its address "http://127.0.0.1:PORT". Credentials are "teacher" / "chalk".
    QString startProxy(ProxyMode mode);
    // What the proxies logged (their CONNECT lines name the host asked for).
    QString proxyLog() const;

    QSslCertificate ca() const;
    // A certificate directory with the test CA alone, hashed as OpenSSL looks it up.
    QString trustingCertDir() const { return dir_.filePath(QStringLiteral("trusted-certs")); }
    // The program and arguments that run `program args` with trustingCertDir() in place of the
    // machine's /etc/ssl/certs, for that process only.
    static QStringList trustingCommand(const QString &certDir, const QString &program, const QStringList &args);

    static int freePort();

private:
    bool run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {});
    bool makePki();
    bool waitForPort(int port);

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<QProcess>> processes_;
    QStringList proxyLogs_;
    int servers_ = 0;
    bool ready_ = false;
    QString error_;
};

}  // namespace veltra::test
