#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <csignal>

namespace veltra::test {

// The driven client (tests/support/driven_client.cpp) copied into binDir, which holds its
// assets, run with a home of its own and the given steps. Extra environment entries (a display,
// a platform) win over the defaults: offscreen, no XDG_DATA_HOME.
class DrivenClientProcess {
public:
    DrivenClientProcess(const QString &binDir, const QString &home, const QStringList &steps,
                        const QProcessEnvironment &extra = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(extra);
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(home);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QDir(binDir).filePath(QStringLiteral("driven_client")), steps);
        process_.waitForStarted(10000);
    }
    ~DrivenClientProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    DrivenClientProcess(const DrivenClientProcess &) = delete;
    DrivenClientProcess &operator=(const DrivenClientProcess &) = delete;

    // Copies the built driven client and the logo into binDir and writes its environment file;
    // false when the client is not built.
    static bool install(const QString &binDir, const QString &env) {
        const QString build = qEnvironmentVariable("VELTRA_BUILD_DIR");
        const QString source = qEnvironmentVariable("VELTRA_SOURCE_DIR");
        if (!QDir().mkpath(binDir + QStringLiteral("/assets/images"))) return false;
        if (!QFile::copy(QDir(build).filePath(QStringLiteral("tests/driven_client")),
                         QDir(binDir).filePath(QStringLiteral("driven_client"))))
            return false;
        QFile::copy(QDir(source).filePath(QStringLiteral("assets/images/veltra_blue.png")),
                    QDir(binDir).filePath(QStringLiteral("assets/images/veltra_blue.png")));
        QFile file(QDir(binDir).filePath(QStringLiteral("assets/.env.prod")));
        return file.open(QIODevice::WriteOnly) && file.write(env.toUtf8()) == env.toUtf8().size();
    }

    // install() with the environment of a client of the school server at baseUrl.
    static bool install(const QString &binDir, const QString &baseUrl, const QString &apiKey) {
        return install(binDir, QStringLiteral("APP_NAME=Veltra Exam\nAPP_VERSION=1.0.0\nAPI_BASE_URL=%1\nAPI_KEY=%2\n")
                                   .arg(baseUrl, apiKey));
    }

    // The next line starting with prefix (earlier lines are kept in output()); empty on
    // timeout, on an ERROR line or when the process ended.
    QString waitForLine(const QString &prefix, int timeoutMs = 180000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < timeoutMs) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                output_ << line;
                if (line.startsWith(prefix)) return line;
                if (line.startsWith(QStringLiteral("ERROR"))) return QString();
            }
            if (process_.state() == QProcess::NotRunning) return QString();
            process_.waitForReadyRead(200);
        }
        return QString();
    }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    void signal(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }
    // Exit code of a normal exit, -1 for a crash or a kill, -2 when it did not end.
    int waitForExit(int timeoutMs = 60000) {
        if (!process_.waitForFinished(timeoutMs)) return -2;
        output_ << QString::fromUtf8(process_.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QString output() const { return output_.join(u'\n'); }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()).right(4000); }

private:
    QProcess process_;
    QStringList output_;
};

}  // namespace veltra::test
