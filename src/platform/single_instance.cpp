#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace veltra::platform {

namespace {

const QByteArray kRequest = QByteArrayLiteral("come-forward\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// su and sudo leave XDG_RUNTIME_DIR unset, where Qt would pick /tmp/runtime-USER, while the
// user's login session has /run/user/UID: every process of the user meets at the same lock.
QString runtimeDirectory() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QFileInfo session(QStringLiteral("/run/user/%1").arg(::getuid()));
        if (session.isDir() && session.ownerId() == ::getuid()) return session.filePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

int openLockFile(const QString &name) {
    const QString path = SingleInstance::lockPath(name);
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// The whole file, exclusively. Open-file-description locks, unlike classic record locks, belong
// to the open file and not to the process, so a second open in the same process conflicts too
// and closing another descriptor of the file releases nothing.
struct flock wholeFile() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (fd_ >= 0) ::close(fd_);
}

QString SingleInstance::lockPath(const QString &name) {
    const QString dir = runtimeDirectory();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath(const QString &name) {
    const QString dir = runtimeDirectory();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name + QStringLiteral(".socket"));
}

SingleInstance::Lock SingleInstance::lock() {
    if (fd_ >= 0) return Lock::taken;
    const int fd = openLockFile(name_);
    if (fd < 0) {
        qWarning("single-instance lock %s cannot be opened: %s", qPrintable(lockPath(name_)), std::strerror(errno));
        return Lock::unavailable;
    }
    struct flock lock = wholeFile();
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        fd_ = fd;
        return Lock::taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EAGAIN || error == EACCES) return Lock::held;
    qWarning("single-instance lock %s cannot be taken: %s", qPrintable(lockPath(name_)), std::strerror(error));
    return Lock::unavailable;
}

bool SingleInstance::tryLock() { return lock() != Lock::held; }

bool SingleInstance::listen() {
    if (server_) return true;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket file is there was left by an earlier holder: only the lock holder serves.
    const QString path = socketPath(name_);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("a second start cannot reach this process: %s", qPrintable(server->errorString()));
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) return;
                const bool asked = socket->readLine() == kRequest;
                if (asked) socket->write(kAnswer);
                socket->disconnectFromServer();
                if (asked) emit comeForwardRequested();
            });
        }
    });
    // A process on its way out must not tell a later start that it came forward.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, &QLocalServer::close);
    server_ = server;
    return true;
}

SingleInstance::Claim SingleInstance::claim(int patienceMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (lock()) {
        case Lock::taken:
            listen();
            return Claim::primary;
        case Lock::unavailable:
            return Claim::primary;
        case Lock::held:
            break;
        }
        if (askToComeForward(name_)) return Claim::forwarded;
        if (waited.elapsed() > patienceMs) return Claim::unanswered;
        QThread::msleep(100);
    }
}

bool SingleInstance::isRunning(const QString &name) {
    const int fd = openLockFile(name);
    if (fd < 0) return false;
    struct flock lock = wholeFile();
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool SingleInstance::askToComeForward(const QString &name, int timeoutMs) {
    const QString path = socketPath(name);
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(timeoutMs)) answer += socket.readAll();
    return answer == kAnswer;
}

}  // namespace veltra::platform
