#include "features/auth/model/auth_repository.h"

#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/database/reading_rules.h"
#include "core/database/sql_text.h"
#include "core/logging.h"
#include "core/services/bcrypt.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace veltra {

namespace {

using platform::sqlite::Connection;
using platform::sqlite::Row;

const QString kInvalidCredentials = QStringLiteral("Invalid username or password.");
const QString kInactiveAccount = QStringLiteral("This account is inactive.");
const QString kNoStudentProfile = QStringLiteral("No student profile is linked to this account.");

const QString kReferencePrefix = QStringLiteral("credential-store:v1:");
const QString kKeyPrefix = QStringLiteral("remembered-password-");

// bcrypt reads at most 72 bytes of a key, so a longer password could match the hash of its own
// beginning; such a password never matches here. Bytes of UTF-8, not characters: 40 accented
// letters are 80 bytes.
bool passwordMatches(const QString &password, const QString &hash) {
    if (password.toUtf8().size() > 72) return false;
    return bcryptVerify(password, hash);
}

bool isInactive(const QVariant &isActive) {
    return isActive.isValid() && !isActive.isNull() && isActive.toString() == QStringLiteral("0");
}

QString keyOf(const QString &reference) { return kKeyPrefix + reference.mid(kReferencePrefix.size()); }

// Store keys of the items the remembered rows refer to.
QStringList referencedKeys(Connection &c) {
    QStringList keys;
    static const QString query = sql::withTables(QStringLiteral("SELECT password FROM {remembered_credentials}"));
    for (const Row &row : c.query(query)) {
        const QVariant v = row.value(QStringLiteral("password"));
        if (!v.isNull() && AuthRepository::isCredentialReference(v.toString())) keys << keyOf(v.toString());
    }
    return keys;
}

// Written in the same transaction that drops the reference, so an item is never left in the
// store with nothing in the database pointing at it.
void recordPendingRemovals(Connection &c, const QStringList &keys, const QString &now) {
    for (const QString &key : keys)
        c.execute(sql::withTables(QStringLiteral(
                      "INSERT OR IGNORE INTO {pending_credential_removals} (item_key, created_at) VALUES (?, ?)")),
                  {key, now});
}

}  // namespace

AuthRepository::AuthRepository(std::shared_ptr<LocalDatabase> database, std::shared_ptr<CredentialStore> credentialStore)
    : database_(std::move(database)), store_(std::move(credentialStore)) {}

std::shared_ptr<CredentialStore> AuthRepository::defaultCredentialStore() {
    return std::make_shared<KeychainCredentialStore>(QStringLiteral("Veltra Exam"));
}

bool AuthRepository::isCredentialReference(const QString &value) {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("credential-store:v1:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    return re.match(value).hasMatch();
}

QCoro::Task<UserModel> AuthRepository::login(QString username, QString password, bool rememberMe) {
    // Every task is bound to a name before it is awaited: g++ 12 destroys temporaries of a
    // co_await expression (arguments, lambda captures) twice.
    auto findUser = [username](Connection &c) {
        return c.query(sql::withTables(QStringLiteral(
                           "SELECT * FROM {users} WHERE username = ? AND deleted_at IS NULL LIMIT 1")),
                       {username});
    };
    auto findingUser = database_->run(std::move(findUser));
    const auto users = co_await std::move(findingUser);
    if (users.empty()) throw AuthException(kInvalidCredentials);
    const Row user = users.front();
    if (isInactive(user.value(QStringLiteral("is_active")))) throw AuthException(kInactiveAccount);

    const QVariant storedHash = user.value(QStringLiteral("password"));
    const QString hash = storedHash.isNull() ? QString() : storedHash.toString();
    if (hash.isEmpty()) throw AuthException(kInvalidCredentials);
    // bcrypt is deliberately slow; keep it off the interface thread.
    auto verify = [password, hash] { return passwordMatches(password, hash); };
    QFuture<bool> verification = QtConcurrent::run(std::move(verify));
    const bool matches = co_await verification;
    if (!matches) throw AuthException(kInvalidCredentials);

    const qint64 userId = reading::requiredInt(user.value(QStringLiteral("id")), QStringLiteral("users.id"));
    auto findStudent = [userId](Connection &c) {
        return c.query(sql::withTables(QStringLiteral(
                           "SELECT * FROM {students} WHERE user_id = ? AND deleted_at IS NULL LIMIT 1")),
                       {userId});
    };
    auto findingStudent = database_->run(std::move(findStudent));
    const auto students = co_await std::move(findingStudent);
    if (students.empty()) throw AuthException(kNoStudentProfile);

    // Only a successful check changes what is remembered.
    if (rememberMe) {
        auto saving = saveRememberedCredentials(username, password);
        co_await std::move(saving);
    } else {
        auto clearing = clearRememberedCredentials();
        co_await std::move(clearing);
    }

    co_return UserModel::fromJson(user, StudentModel::fromJson(students.front()));
}

QCoro::Task<std::optional<AuthRepository::StoreResult>> AuthRepository::awaitStore(CredentialJob *job,
                                                                                  std::function<void(bool)> onLate) {
    // The job is ours: it stays alive until its result has reached this coroutine.
    QPointer<CredentialJob> guard(job);
    auto finishing = qCoro(job, &CredentialJob::finished, credentialStoreTimeout_);
    auto outcome = co_await std::move(finishing);
    if (outcome) {
        if (guard) guard->deleteLater();
        co_return StoreResult{std::get<0>(*outcome), std::get<1>(*outcome)};
    }
    storeUnresponsive_ = true;
    qCWarning(log::auth, "credential store did not answer in time");
    if (guard) {
        if (onLate)
            QObject::connect(guard.data(), &CredentialJob::finished, guard.data(),
                             [onLate](bool ok, const QString &) { onLate(ok); });
        guard->deleteWhenFinished();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthRepository::storePassword(const QString &password) {
    if (storeUnresponsive_) co_return std::nullopt;
    const QString reference = kReferencePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString key = keyOf(reference);
    std::weak_ptr<CredentialStore> store = store_;
    // A write that completes after we gave up would leave an item nobody refers to.
    std::function<void(bool)> removeLateItem = [store, key](bool ok) {
        if (auto s = store.lock(); s && ok) s->remove(key)->deleteWhenFinished();
    };
    CredentialJob *job = store_->write(key, password);
    auto writing = awaitStore(job, std::move(removeLateItem));
    const auto result = co_await std::move(writing);
    if (!result) {
        // The write may still land after this process has ended: the next start removes it.
        const QString now = localTimestampNow();
        auto recording = database_->run([key, now](Connection &c) { recordPendingRemovals(c, {key}, now); });
        co_await std::move(recording);
    }
    if (!result || !result->ok) co_return std::nullopt;
    co_return reference;
}

QCoro::Task<> AuthRepository::removeStoredItems(QStringList keys) {
    QStringList removed;
    for (const QString &key : keys) {
        auto removing = awaitStore(store_->remove(key));
        const auto result = co_await std::move(removing);
        // A stuck store runs its jobs one after another: the others would only wait behind it.
        if (!result) break;
        if (result->ok) removed << key;
    }
    if (removed.size() < keys.size())
        qCWarning(log::auth, "%lld remembered password(s) could not be removed from the credential store yet; "
                             "they are removed at the next start",
                  static_cast<long long>(keys.size() - removed.size()));
    if (removed.isEmpty()) co_return;
    try {
        auto clearing = database_->transaction([removed](Connection &c) {
            for (const QString &key : removed)
                c.execute(
                    sql::withTables(QStringLiteral("DELETE FROM {pending_credential_removals} WHERE item_key = ?")),
                    {key});
        });
        co_await std::move(clearing);
    } catch (const std::exception &e) {
        // The items are gone; a record left behind only makes the next start try again.
        qCWarning(log::auth, "could not clear pending credential removals: %s", e.what());
    }
}

QCoro::Task<> AuthRepository::removePendingItems() {
    auto reading = database_->run([](Connection &c) {
        QStringList keys;
        for (const Row &row : c.query(sql::withTables(
                 QStringLiteral("SELECT item_key FROM {pending_credential_removals} ORDER BY created_at, item_key"))))
            keys << row.value(QStringLiteral("item_key")).toString();
        return keys;
    });
    const QStringList keys = co_await std::move(reading);
    if (keys.isEmpty()) co_return;
    auto removing = removeStoredItems(keys);
    co_await std::move(removing);
}

QCoro::Task<> AuthRepository::saveRememberedCredentials(QString username, QString password) {
    // When the store is missing, locked or too slow the user name is still remembered.
    auto storing = storePassword(password);
    const std::optional<QString> reference = co_await std::move(storing);
    const QVariant stored = reference ? QVariant(*reference) : QVariant();
    const QString newKey = reference ? keyOf(*reference) : QString();
    const QString now = localTimestampNow();
    QStringList replaced;
    std::exception_ptr failure;
    try {
        auto replaceRow = [username, stored, newKey, now](Connection &c) {
            QStringList old = referencedKeys(c);
            old.removeAll(newKey);
            c.execute(sql::withTables(QStringLiteral("DELETE FROM {remembered_credentials}")));
            c.execute(sql::withTables(QStringLiteral("INSERT OR REPLACE INTO {remembered_credentials} "
                                                     "(username, password, updated_at) VALUES (?, ?, ?)")),
                      {username, stored, now});
            recordPendingRemovals(c, old, now);
            return old;
        };
        auto replacing = database_->transaction(std::move(replaceRow));
        replaced = co_await std::move(replacing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing refers to the new item.
        if (reference) {
            auto removing = removeStoredItems({newKey});
            co_await std::move(removing);
        }
        std::rethrow_exception(failure);
    }
    auto removing = removeStoredItems(replaced);
    co_await std::move(removing);
}

QCoro::Task<> AuthRepository::clearRememberedCredentials() {
    const QString now = localTimestampNow();
    auto deleteRows = [now](Connection &c) {
        const QStringList keys = referencedKeys(c);
        c.execute(sql::withTables(QStringLiteral("DELETE FROM {remembered_credentials}")));
        recordPendingRemovals(c, keys, now);
        return keys;
    };
    auto deleting = database_->transaction(std::move(deleteRows));
    const QStringList keys = co_await std::move(deleting);
    auto removing = removeStoredItems(keys);
    co_await std::move(removing);
}

QCoro::Task<std::optional<RememberedCredentials>> AuthRepository::getRememberedCredentials() {
    auto reading = database_->run([](Connection &c) {
        return c.query(sql::withTables(QStringLiteral(
            "SELECT username, password FROM {remembered_credentials} ORDER BY updated_at DESC LIMIT 1")));
    });
    const auto rows = co_await std::move(reading);
    if (rows.empty()) co_return std::nullopt;
    RememberedCredentials remembered;
    remembered.username = reading::textForm(rows.front().value(QStringLiteral("username")));
    const auto stored = reading::textForm(rows.front().value(QStringLiteral("password")));
    if (stored && isCredentialReference(*stored)) {
        // An item that can no longer be read back gives no password; the user name stays.
        if (!storeUnresponsive_) {
            CredentialJob *job = store_->read(keyOf(*stored));
            auto readingItem = awaitStore(job);
            const auto result = co_await std::move(readingItem);
            if (result && result->ok) remembered.password = result->secret;
        }
    } else {
        // Written in plain text by an earlier version; protected at the next save.
        remembered.password = stored;
    }
    co_return remembered;
}

}  // namespace veltra
