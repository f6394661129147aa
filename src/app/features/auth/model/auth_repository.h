#pragma once

#include "core/student_facing_error.h"
#include "features/auth/model/credential_store.h"
#include "features/auth/model/user_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veltra {

class LocalDatabase;

// A sign-in failure with a message meant for the student.
class AuthException : public StudentFacingError {
public:
    using StudentFacingError::StudentFacingError;
};

struct RememberedCredentials {
    std::optional<QString> username;
    std::optional<QString> password;  // the plain password after it was read back
};

// Checks accounts offline against the synchronised users and students, and remembers the last
// user name and password. The password is kept in the operating system's credential store; the
// database row holds only a reference to it.
class AuthRepository {
public:
    static constexpr std::chrono::milliseconds kDefaultCredentialStoreTimeout{4000};

    explicit AuthRepository(std::shared_ptr<LocalDatabase> database,
                            std::shared_ptr<CredentialStore> credentialStore = defaultCredentialStore());
    virtual ~AuthRepository() = default;

    static std::shared_ptr<CredentialStore> defaultCredentialStore();

    virtual QCoro::Task<UserModel> login(QString username, QString password, bool rememberMe);
    virtual QCoro::Task<std::optional<RememberedCredentials>> getRememberedCredentials();
    virtual QCoro::Task<> saveRememberedCredentials(QString username, QString password);
    virtual QCoro::Task<> clearRememberedCredentials();

    // How long one credential-store call may take before the store counts as unavailable.
    void setCredentialStoreTimeout(std::chrono::milliseconds timeout) { credentialStoreTimeout_ = timeout; }

    // The text a row holds in place of a password kept in the credential store.
    static bool isCredentialReference(const QString &value);

    // Removes the credential-store items that an earlier run could not remove. Start-up runs it
    // without waiting, so a locked store never holds up the first screen.
    QCoro::Task<> removePendingItems();

private:
    struct StoreResult {
        bool ok = false;
        QString secret;
    };
    // The job's outcome, or none when the store did not answer in time.
    QCoro::Task<std::optional<StoreResult>> awaitStore(CredentialJob *job, std::function<void(bool)> onLate = {});
    QCoro::Task<std::optional<QString>> storePassword(const QString &password);
    // Removes the items, each within the time limit, and clears their pending-removal records.
    // An item that cannot be removed now keeps its record and is tried again at the next start.
    QCoro::Task<> removeStoredItems(QStringList keys);

    std::shared_ptr<LocalDatabase> database_;
    std::shared_ptr<CredentialStore> store_;
    std::chrono::milliseconds credentialStoreTimeout_ = kDefaultCredentialStoreTimeout;
    // A store that once missed its time limit is not asked to write or read again in this
    // process: its jobs run one after another, so every later call would wait behind the stuck
    // one. Removals are still tried, since a password left behind is worse than a wait.
    bool storeUnresponsive_ = false;
};

}  // namespace veltra
