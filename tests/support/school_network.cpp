#include "support/school_network.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace veltra::test {

namespace {

QString findProgram(const QString &name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

bool writeText(const QString &path, const QString &text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

bool SchoolNetwork::available() {
    if (::geteuid() != 0) return false;
    for (const char *program : {"nginx", "tinyproxy", "openssl", "unshare"})
        if (findProgram(QString::fromLatin1(program)).isEmpty()) return false;
    return true;
}

SchoolNetwork::SchoolNetwork() {
    if (!available()) {
        error_ = QStringLiteral("needs root, nginx, tinyproxy, openssl and unshare");
        return;
    }
    QDir(dir_.path()).mkpath(QStringLiteral("nginx/tmp"));
    ready_ = makePki();
}

SchoolNetwork::~SchoolNetwork() {
    for (auto &p : processes_) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished();
        }
    }
}

int SchoolNetwork::freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool SchoolNetwork::run(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(p.readAll());
        return false;
    }
    return true;
}

bool SchoolNetwork::makePki() {
    const QString d = dir_.path();
    const QString caSubject =
        QStringLiteral("/CN=%1/O=%2").arg(QString::fromLatin1(kCaName), QString::fromLatin1(kCaOrganisation));
    writeText(d + QStringLiteral("/index.txt"), QString());
    writeText(d + QStringLiteral("/serial"), QStringLiteral("1000\n"));
    writeText(d + QStringLiteral("/ca.cnf"),
              QStringLiteral("[ca]\ndefault_ca = test\n[test]\ndir = %1\ndatabase = %1/index.txt\n"
                             "new_certs_dir = %1\nserial = %1/serial\ndefault_md = sha256\n"
                             "policy = any\nunique_subject = no\n[any]\ncommonName = supplied\n")
                  .arg(d));
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
              QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
              QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
              caSubject}))
        return false;
    for (const char *host : {"school.test", "other.test"}) {
        const QString h = QString::fromLatin1(host);
        writeText(d + u'/' + h + QStringLiteral(".ext"), QStringLiteral("subjectAltName=DNS:%1\n").arg(h));
        if (!run(
                QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), h + QStringLiteral(".key"), QStringLiteral("-out"),
                 h + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + h}))
            return false;
    }
    const struct {
        const char *file;
        const char *host;
        QStringList dates;
    } leaves[] = {
        {"valid", "school.test", {QStringLiteral("-days"), QStringLiteral("30")}},
        {"expired",
         "school.test",
         {QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
          QStringLiteral("20200201000000Z")}},
        {"other", "other.test", {QStringLiteral("-days"), QStringLiteral("30")}},
    };
    for (const auto &leaf : leaves) {
        const QString h = QString::fromLatin1(leaf.host);
        if (!run(QStringLiteral("openssl"),
                 QStringList{QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                             QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-cert"),
                             QStringLiteral("ca.pem"), QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
                             QStringLiteral("-in"), h + QStringLiteral(".csr"), QStringLiteral("-out"),
                             QString::fromLatin1(leaf.file) + QStringLiteral(".pem"), QStringLiteral("-extfile"),
                             h + QStringLiteral(".ext")} +
                     leaf.dates))
            return false;
    }
    QDir().mkpath(trustingCertDir());
    QFile::copy(d + QStringLiteral("/ca.pem"), trustingCertDir() + QStringLiteral("/veltra-test-ca.pem"));
    return run(QStringLiteral("openssl"), {QStringLiteral("rehash"), trustingCertDir()});
}

bool SchoolNetwork::waitForPort(int port) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (s.waitForConnected(500)) return true;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("nothing listens on port %1").arg(port);
    return false;
}

QString SchoolNetwork::startServer(Certificate certificate, int upstreamPort, const QProcessEnvironment &extraEnv) {
    const QString d = dir_.path();
    const int port = freePort();
    const int n = ++servers_;
    const QString pem = certificate == Certificate::valid     ? QStringLiteral("valid.pem")
                        : certificate == Certificate::expired ? QStringLiteral("expired.pem")
                                                              : QStringLiteral("other.pem");
    const QString key =
        certificate == Certificate::otherHost ? QStringLiteral("other.test.key") : QStringLiteral("school.test.key");
    const QString conf = QStringLiteral("%1/nginx-%2.conf").arg(d).arg(n);
    const QString tmp = QStringLiteral("%1/nginx/tmp/%2").arg(d).arg(n);
    QDir().mkpath(tmp);
    writeText(conf, QStringLiteral(
                        // nginx clears its environment at start; libfaketime reads its setting again later.
                        "env FAKETIME;\nenv FAKETIME_DONT_FAKE_MONOTONIC;\ndaemon off;\nmaster_process "
                        "off;\nworker_processes 1;\npid %1/nginx-%2.pid;\n"
                        "error_log %1/nginx-%2-error.log warn;\nevents { worker_connections 64; }\n"
                        "http {\n  access_log off;\n  client_body_temp_path %3/body;\n  proxy_temp_path %3/proxy;\n"
                        "  fastcgi_temp_path %3/fastcgi;\n  uwsgi_temp_path %3/uwsgi;\n  scgi_temp_path %3/scgi;\n"
                        "  server {\n    listen 127.0.0.1:%4 ssl;\n    server_name school.test;\n"
                        "    ssl_certificate %1/%5;\n    ssl_certificate_key %1/%6;\n"
                        "    location / { proxy_pass http://127.0.0.1:%7; proxy_buffering off; }\n  }\n}\n")
                        .arg(d)
                        .arg(n)
                        .arg(tmp)
                        .arg(port)
                        .arg(pem, key)
                        .arg(upstreamPort));
    auto process = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(extraEnv);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(QStringLiteral("%1/nginx-%2.out").arg(d).arg(n));
    process->start(findProgram(QStringLiteral("nginx")),
                   {QStringLiteral("-p"), d, QStringLiteral("-c"), conf, QStringLiteral("-e"),
                    QStringLiteral("%1/nginx-%2-error.log").arg(d).arg(n)});
    const bool started = process->waitForStarted(10000);
    if (!started) error_ = QStringLiteral("nginx: ") + process->errorString();
    processes_.push_back(std::move(process));
    if (!started || !waitForPort(port)) {
        QFile log(QStringLiteral("%1/nginx-%2-error.log").arg(d).arg(n));
        if (log.open(QIODevice::ReadOnly))
            error_ += QStringLiteral(": ") + QString::fromUtf8(log.readAll().right(2000));
        return QString();
    }
    return QStringLiteral("https://%1:%2").arg(QString::fromLatin1(kHost)).arg(port);
}

QString SchoolNetwork::startProxy(ProxyMode mode) {
    const QString d = dir_.path();
    const int port = freePort();
    const QString name = QStringLiteral("tinyproxy-%1").arg(port);
    const QString log = QStringLiteral("%1/%2.log").arg(d, name);
    QString conf =
        QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogFile \"%2\"\nLogLevel Connect\n")
            .arg(port)
            .arg(log);
    conf += mode == ProxyMode::refusing ? QStringLiteral("Allow 10.9.9.9\n") : QStringLiteral("Allow 127.0.0.1\n");
    if (mode == ProxyMode::credentials) conf += QStringLiteral("BasicAuth teacher chalk\n");
    writeText(QStringLiteral("%1/%2.conf").arg(d, name), conf);
    // school.test is known to the proxy alone.
    QFile hosts(QStringLiteral("/etc/hosts"));
    QString hostsText = hosts.open(QIODevice::ReadOnly) ? QString::fromUtf8(hosts.readAll()) : QString();
    hostsText += QStringLiteral("\n127.0.0.1 %1\n").arg(QString::fromLatin1(kHost));
    writeText(QStringLiteral("%1/%2.hosts").arg(d, name), hostsText);
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(QStringLiteral("%1/%2.out").arg(d, name));
    process->start(findProgram(QStringLiteral("unshare")),
                   {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$0\" /etc/hosts && exec tinyproxy -d -c \"$1\""),
                    QStringLiteral("%1/%2.hosts").arg(d, name), QStringLiteral("%1/%2.conf").arg(d, name)});
    const bool started = process->waitForStarted(10000);
    if (!started) error_ = QStringLiteral("tinyproxy: ") + process->errorString();
    processes_.push_back(std::move(process));
    proxyLogs_ << log;
    if (!started || !waitForPort(port)) return QString();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QString SchoolNetwork::proxyLog() const {
    QString text;
    for (const QString &path : proxyLogs_) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    return text;
}

QSslCertificate SchoolNetwork::ca() const {
    QFile f(dir_.filePath(QStringLiteral("ca.pem")));
    if (!f.open(QIODevice::ReadOnly)) return QSslCertificate();
    return QSslCertificate(f.readAll(), QSsl::Pem);
}

QStringList SchoolNetwork::trustingCommand(const QString &certDir, const QString &program, const QStringList &args) {
    return QStringList{findProgram(QStringLiteral("unshare")),
                       QStringLiteral("--mount"),
                       QStringLiteral("sh"),
                       QStringLiteral("-c"),
                       QStringLiteral("mount --bind \"$0\" /etc/ssl/certs && exec \"$@\""),
                       certDir,
                       program} +
           args;
}

}  // namespace veltra::test
