#include "auth_fixture.h"

#include "core/database/app_database_schema.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace veltra::test {

QString makeBcryptHash(const QString &password, const char *prefix) {
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(prefix, 4, nullptr, 0, setting, sizeof setting)) throw std::runtime_error("gensalt");
    const QByteArray pw = password.toUtf8();
    const char *out = crypt_rn(pw.constData(), setting, data.get(), sizeof(crypt_data));
    if (!out || out[0] == '*') throw std::runtime_error("crypt");
    return QString::fromLatin1(out);
}

CredentialJob *MemoryCredentialStore::write(const QString &key, const QString &secret) {
    if (hanging) return new CredentialJob(&owner_);
    if (!available) return CredentialJob::finishLater(false);
    items.insert(key, secret);
    return CredentialJob::finishLater(true);
}

CredentialJob *MemoryCredentialStore::read(const QString &key) {
    if (hanging) return new CredentialJob(&owner_);
    if (!available || !items.contains(key)) return CredentialJob::finishLater(false);
    return CredentialJob::finishLater(true, items.value(key));
}

CredentialJob *MemoryCredentialStore::remove(const QString &key) {
    if (hanging) return new CredentialJob(&owner_);
    if (!available) return CredentialJob::finishLater(false);
    items.remove(key);
    return CredentialJob::finishLater(true);
}

AuthDatabase::AuthDatabase() { platform::waitFor(database->database()); }

void AuthDatabase::execute(const QString &sql, const QVariantList &params) {
    platform::waitFor(database->run([sql, params](platform::sqlite::Connection &c) { c.execute(sql, params); }));
}

void AuthDatabase::addAccount(const AccountRow &a) {
    execute(QStringLiteral("INSERT INTO %1 (id, user_code, username, password, is_active, deleted_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)")
                .arg(tables::users),
            {a.id, QStringLiteral("U-%1").arg(a.id), a.username, a.password, a.isActive, a.deletedAt});
}

void AuthDatabase::addStudent(const StudentRow &s) {
    execute(QStringLiteral("INSERT INTO %1 (id, user_id, prefix, first_name, middle_name, last_name, suffix, "
                           "user_code, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(tables::students),
            {s.id, s.userId, s.prefix, s.firstName, s.middleName, s.lastName, s.suffix,
             QStringLiteral("S-%1").arg(s.id), s.deletedAt});
}

void AuthDatabase::addRememberedRow(const QVariant &username, const QVariant &password, const QString &updatedAt) {
    execute(QStringLiteral("INSERT INTO %1 (username, password, updated_at) VALUES (?, ?, ?)")
                .arg(tables::rememberedCredentials),
            {username, password, updatedAt});
}

QList<QPair<QVariant, QVariant>> AuthDatabase::rememberedRows() {
    const auto rows = platform::waitFor(database->run([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT username, password FROM %1 ORDER BY rowid").arg(tables::rememberedCredentials));
    }));
    QList<QPair<QVariant, QVariant>> out;
    for (const auto &r : rows) out.append(qMakePair(r.value(QStringLiteral("username")), r.value(QStringLiteral("password"))));
    return out;
}

QStringList AuthDatabase::pendingRemovals() {
    const auto rows = platform::waitFor(database->run([](platform::sqlite::Connection &c) {
        return c.query(QStringLiteral("SELECT item_key FROM %1 ORDER BY item_key").arg(tables::pendingCredentialRemovals));
    }));
    QStringList keys;
    for (const auto &r : rows) keys << r.value(QStringLiteral("item_key")).toString();
    return keys;
}

void addStandardSchool(AuthDatabase &db) {
    db.addAccount({1001, QStringLiteral("alice"), makeBcryptHash(QStringLiteral("alice123"))});
    db.addStudent({501, 1001, {}, QStringLiteral("Alice"), QStringLiteral("June"), QStringLiteral("Marlow")});
    db.addAccount({1002, QStringLiteral("bob"), makeBcryptHash(QStringLiteral("bob123")), 0});
    db.addStudent({502, 1002, {}, QStringLiteral("Bob"), {}, QStringLiteral("Inactive")});
    db.addAccount({1003, QStringLiteral("carol"), makeBcryptHash(QStringLiteral("carol123")), 1,
                   QStringLiteral("2026-01-01T00:00:00")});
    db.addStudent({503, 1003, {}, QStringLiteral("Carol")});
    db.addAccount({1006, QStringLiteral("frank"), makeBcryptHash(QStringLiteral("frank123"))});
    // frank's only student record was deleted on the server.
    db.addStudent({506, 1006, {}, QStringLiteral("Frank"), {}, {}, {}, QStringLiteral("2026-01-01T00:00:00")});
}

}  // namespace veltra::test
