#pragma once

#include <QObject>
#include <QString>

namespace veltra {

// One running operation of a credential store. Emits finished exactly once, never from inside
// the call that created it. Whoever asked for the job owns it: delete it (deleteLater) once its
// result has arrived, or call deleteWhenFinished() when nobody waits for the result any more.
// It never deletes itself while someone may still be waiting: an awaiting coroutine resumes
// through a queued call addressed to the job, which a deferred-delete flush in between would
// drop, leaving the waiter hanging.
class CredentialJob : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // For stores that finish at once (tests, no backend): reports on the next turn of the loop.
    static CredentialJob *finishLater(bool ok, const QString &secret = QString());

    // Reports the result; a store calls it once, later calls are ignored.
    void finish(bool ok, const QString &secret = QString());

    // Nobody waits for the result: the job deletes itself once it has finished (now, if it has).
    void deleteWhenFinished();

signals:
    // ok: the operation succeeded (a removal also when there was no such item); secret: the text
    // read back (reads only).
    void finished(bool ok, const QString &secret);

private:
    bool done_ = false;
    bool deleteWhenFinished_ = false;
};

// The operating system's credential store, reduced to what remembering a password needs.
// Callers put a time limit on every job: a locked store may wait forever on an unlock prompt.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual CredentialJob *write(const QString &key, const QString &secret) = 0;
    virtual CredentialJob *read(const QString &key) = 0;
    virtual CredentialJob *remove(const QString &key) = 0;
};

// Secret Service on Linux, Keychain on macOS, Credential Manager on Windows, via QtKeychain.
// Never falls back to a plain-text file.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service);
    CredentialJob *write(const QString &key, const QString &secret) override;
    CredentialJob *read(const QString &key) override;
    CredentialJob *remove(const QString &key) override;

private:
    QString service_;
};

}  // namespace veltra
