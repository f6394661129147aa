#pragma once

#include "core/database/local_database.h"
#include "features/auth/model/auth_repository.h"
#include "features/auth/model/credential_store.h"
#include "support/test_support.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace veltra::test {

// A bcrypt hash made with libxcrypt directly (low cost, tests only).
QString makeBcryptHash(const QString &password, const char *prefix = "$2b$");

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

// A store that never answers, like a locked keyring waiting on an unlock prompt.
class HangingCredentialStore : public CredentialStore {
public:
    CredentialJob *write(const QString &, const QString &) override { return new CredentialJob(&owner_); }
    CredentialJob *read(const QString &) override { return new CredentialJob(&owner_); }
    CredentialJob *remove(const QString &) override { return new CredentialJob(&owner_); }

private:
    QObject owner_;
};

struct AccountRow {
    qint64 id;
    QVariant username;
    QVariant password;
    QVariant isActive = 1;
    QVariant deletedAt = {};
};

struct StudentRow {
    qint64 id;
    qint64 userId;
    QVariant prefix = {};
    QVariant firstName = {};
    QVariant middleName = {};
    QVariant lastName = {};
    QVariant suffix = {};
    QVariant deletedAt = {};
};

// A fresh database in a sandboxed home with accounts written as the synchronisation would.
class AuthDatabase {
public:
    AuthDatabase();
    void addAccount(const AccountRow &account);
    void addStudent(const StudentRow &student);
    void addRememberedRow(const QVariant &username, const QVariant &password, const QString &updatedAt);
    // Every row of remembered_credentials as (username, password) in rowid order.
    QList<QPair<QVariant, QVariant>> rememberedRows();
    // Credential-store keys still waiting for their removal.
    QStringList pendingRemovals();
    void execute(const QString &sql, const QVariantList &params = {});

    SandboxEnvironment sandbox;
    std::shared_ptr<LocalDatabase> database = std::make_shared<LocalDatabase>();
};

// The demo-like school used by repository, state machine and screen tests.
// alice/alice123 (id 1001, student 501 "Alice June Marlow"), bob inactive, carol deleted,
// frank has no student.
void addStandardSchool(AuthDatabase &db);

}  // namespace veltra::test
