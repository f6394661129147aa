/*
 * Answers credential calls from a map in memory, or stalls or fails them as the switches say, and
 * lists the keys waiting in the database for removal.
 */
#include "auth_fixture.h"

#include "core/database/app_database_schema.h"

namespace veltra::test {

CredentialJob *MemoryCredentialStore::write(const QString &key, const QString &secret) {
    // Tested before `available`, so a store with both faults stalls instead of failing.
    if (hanging) return new CredentialJob(&owner_);
    if (!available) return CredentialJob::finishLater(false);
    items.insert(key, secret);
    return CredentialJob::finishLater(true);
}

CredentialJob *MemoryCredentialStore::read(const QString &key) {
    if (hanging) return new CredentialJob(&owner_);
    // An unknown key fails exactly like an unavailable store.
    if (!available || !items.contains(key)) return CredentialJob::finishLater(false);
    return CredentialJob::finishLater(true, items.value(key));
}

CredentialJob *MemoryCredentialStore::remove(const QString &key) {
    if (hanging) return new CredentialJob(&owner_);
    if (!available) return CredentialJob::finishLater(false);
    // Removing an absent key changes nothing and still counts as success.
    items.remove(key);
    return CredentialJob::finishLater(true);
}

QStringList pendingRemovals(TestDatabase &db) {
    QStringList keys;
    // Sorted, so that tests can compare whole lists.
    for (const auto &r : db.query(QStringLiteral("SELECT item_key FROM %1 ORDER BY item_key").arg(tables::pendingCredentialRemovals)))
        keys << r.value(QStringLiteral("item_key")).toString();
    return keys;
}

}  // namespace veltra::test
