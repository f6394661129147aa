#pragma once

#include "features/auth/model/auth_repository.h"
#include "features/auth/model/credential_store.h"
#include "support/test_database.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace veltra::test {

// The one independently published 2y vector: PHP's password_verify documentation.
inline const QString kPhp2yPassword = QStringLiteral("rasmuslerdorf");
inline const QString kPhp2yHash = QStringLiteral("$2y$10$.vGA1O9wmRjrwAVXD98HNOgsNpDczlqm3Jq7KnEd1rVAGv3Fykk1a");

// An in-memory credential store; `available` false makes every call fail like a missing store,
// `hanging` true makes every call wait forever like a locked keyring.
class MemoryCredentialStore : public CredentialStore {
public:
    CredentialJob *write(const QString &key, const QString &secret) override;
    CredentialJob *read(const QString &key) override;
    CredentialJob *remove(const QString &key) override;

    bool available = true;
    bool hanging = false;
    QMap<QString, QString> items;

private:
    QObject owner_;
};

// A store that never answers on its own, like a locked keyring waiting on an unlock prompt.
// `jobs` holds every job it handed out, so a test can finish one when it chooses.
class HangingCredentialStore : public CredentialStore {
public:
    CredentialJob *write(const QString &, const QString &) override { return track(); }
    CredentialJob *read(const QString &) override { return track(); }
    CredentialJob *remove(const QString &) override { return track(); }

    std::vector<QPointer<CredentialJob>> jobs;

private:
    CredentialJob *track() {
        jobs.emplace_back(new CredentialJob(&owner_));
        return jobs.back();
    }
    QObject owner_;
};

// Credential-store keys still waiting for their removal.
QStringList pendingRemovals(TestDatabase &db);

}  // namespace veltra::test
