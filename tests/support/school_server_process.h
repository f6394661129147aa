/*
 * Runs the server as a child process and learns its port from the first line it prints. The
 * constructor blocks until that line has arrived and throws if the start fails or the line is not
 * as expected, so a constructed object has a server that has reported its port. baseUrl() builds
 * on that port, and the destructor asks the process to end before it kills it.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace veltra::test {

// The built tools/school_server, started on a free loopback port for one test and stopped
// when this goes away. Extra arguments choose the school and the faults (see its README).
class SchoolServerProcess {
public:
    explicit SchoolServerProcess(const QStringList &args = {}, int startTimeoutMs = 120000) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(binary(), QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")} + args);
        if (!process_.waitForStarted(10000)) throw std::runtime_error("school_server did not start: " + binary().toStdString());
        QByteArray line;
        while (!line.contains('\n')) {
            // A false result with bytes still buffered is no failure: they are read below, and the
            // loop goes on until a newline completes the line.
            if (!process_.waitForReadyRead(startTimeoutMs) && process_.bytesAvailable() == 0)
                throw std::runtime_error("school_server printed no port");
            line += process_.readLine();
        }
        if (!line.startsWith("PORT ")) throw std::runtime_error("unexpected first line: " + line.toStdString());
        // "PORT 40123\n" loses its five leading characters and the newline, which leaves 40123.
        port_ = line.mid(5).trimmed().toInt();
    }

    ~SchoolServerProcess() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    SchoolServerProcess(const SchoolServerProcess &) = delete;
    SchoolServerProcess &operator=(const SchoolServerProcess &) = delete;

    int port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    static QString binary() {
        return QDir(qEnvironmentVariable("VELTRA_BUILD_DIR")).filePath(QStringLiteral("tools/school_server/school_server"));
    }

private:
    QProcess process_;
    int port_ = 0;
};

}  // namespace veltra::test
