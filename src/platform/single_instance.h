#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace veltra::platform {

// One running process of a program per user. The lock is an open-file-description lock on a
// file in the user's runtime directory: the kernel drops it when its holder ends, however it
// ends, so a crashed or killed holder never blocks the next start. The process that holds the
// lock as the primary also listens on a local socket beside it, where a later start asks it to
// come forward.
//
//   SingleInstance instance(QStringLiteral("veltra-exam"));
//   switch (instance.claim()) {
//   case SingleInstance::Claim::forwarded: return 0;   // the running one came forward
//   case SingleInstance::Claim::unanswered: ...        // held, but nobody answers
//   case SingleInstance::Claim::primary: break;        // this process is the one
//   }
//   connect(&instance, &SingleInstance::comeForwardRequested, ...);
//
// A command-line mode that must not run beside the primary asks isRunning() (which takes
// nothing), or holds the lock with tryLock() while it works; a start meanwhile waits for it
// for a while (claim's patience) and then reports unanswered.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim { primary, forwarded, unanswered };

    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary, or else asks the primary to come forward. Until patienceMs has passed
    // it tries both again (the holder may be between taking the lock and listening, or a
    // short-lived holder without a socket). Needs a QCoreApplication, and its event loop to answer
    // later starts. When the lock cannot be made at all (no runtime directory), the process
    // counts as the primary: a lock must never keep a student out of the exam.
    Claim claim(int patienceMs = 10000);

    // Takes the lock without listening; false when another process holds it.
    bool tryLock();
    bool holdsLock() const { return fd_ >= 0; }
    const QString &name() const { return name_; }

    // Whether some process holds the lock now. Takes nothing; needs no application object.
    static bool isRunning(const QString &name);
    // Asks the primary to come forward; true once it answered. Blocks up to timeoutMs.
    static bool askToComeForward(const QString &name, int timeoutMs = 3000);

    // The user's runtime directory ($XDG_RUNTIME_DIR, else a private directory of Qt's choice).
    static QString lockPath(const QString &name);
    static QString socketPath(const QString &name);

signals:
    // A later start asked this primary to bring its window to the front.
    void comeForwardRequested();

private:
    enum class Lock { taken, held, unavailable };
    Lock lock();
    bool listen();

    QString name_;
    int fd_ = -1;
    QLocalServer *server_ = nullptr;
};

}  // namespace veltra::platform
