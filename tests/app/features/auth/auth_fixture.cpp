#include "auth_fixture.h"

namespace veltra::test {

CredentialJob *MemoryCredentialStore::write(const QString &key, const QString &secret) {
    if (!available) return CredentialJob::finishLater(false);
    items.insert(key, secret);
    return CredentialJob::finishLater(true);
}

CredentialJob *MemoryCredentialStore::read(const QString &key) {
    if (!available || !items.contains(key)) return CredentialJob::finishLater(false);
    return CredentialJob::finishLater(true, items.value(key));
}

CredentialJob *MemoryCredentialStore::remove(const QString &key) {
    if (!available) return CredentialJob::finishLater(false);
    return CredentialJob::finishLater(items.remove(key) > 0);
}

}  // namespace veltra::test
