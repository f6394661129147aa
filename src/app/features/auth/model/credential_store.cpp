#include "features/auth/model/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

namespace veltra {

CredentialJob *CredentialJob::finishLater(bool ok, const QString &secret) {
    auto *job = new CredentialJob;
    QTimer::singleShot(0, job, [job, ok, secret] { job->finish(ok, secret); });
    return job;
}

void CredentialJob::finish(bool ok, const QString &secret) {
    if (done_) return;
    done_ = true;
    emit finished(ok, secret);
    if (deleteWhenFinished_) deleteLater();
}

void CredentialJob::deleteWhenFinished() {
    deleteWhenFinished_ = true;
    if (done_) deleteLater();
}

namespace {

// Starts a QtKeychain job on the next turn of the loop, so finished can never fire before the
// caller has connected to it.
template <typename KeychainJob, typename Prepare>
CredentialJob *startKeychainJob(const QString &service, const QString &key, Prepare prepare) {
    auto *job = new CredentialJob;
    auto *inner = new KeychainJob(service);
    inner->setAutoDelete(true);
    inner->setInsecureFallback(false);
    inner->setKey(key);
    prepare(inner);
    // The context object is the wrapper: when a caller gave up and deleted it, a late result
    // goes nowhere.
    QObject::connect(inner, &QKeychain::Job::finished, job, [job](QKeychain::Job *done) {
        // Removing an item that is not there has done what it was asked to.
        const bool removal = qobject_cast<QKeychain::DeletePasswordJob *>(done) != nullptr;
        const bool ok = done->error() == QKeychain::NoError || (removal && done->error() == QKeychain::EntryNotFound);
        QString secret;
        if (ok) {
            if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(done)) secret = reader->textData();
        }
        job->finish(ok, secret);
    });
    QTimer::singleShot(0, inner, [inner] { inner->start(); });
    return job;
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

CredentialJob *KeychainCredentialStore::write(const QString &key, const QString &secret) {
    return startKeychainJob<QKeychain::WritePasswordJob>(
        service_, key, [secret](QKeychain::WritePasswordJob *job) { job->setTextData(secret); });
}

CredentialJob *KeychainCredentialStore::read(const QString &key) {
    return startKeychainJob<QKeychain::ReadPasswordJob>(service_, key, [](QKeychain::ReadPasswordJob *) {});
}

CredentialJob *KeychainCredentialStore::remove(const QString &key) {
    return startKeychainJob<QKeychain::DeletePasswordJob>(service_, key, [](QKeychain::DeletePasswordJob *) {});
}

}  // namespace veltra
