/*
 * Exercises AuthRepository together with a KeychainCredentialStore backed by the session's
 * keyring. A save leaves one database row holding a colon-separated reference, while the password
 * sits in a keyring item whose key is built from that reference. The tests rebuild the key, look
 * into the keyring through the same store and compare what they find with what the repository
 * returns. Row and item have to agree after a save, a replacement and a clear, and a missing item
 * must still leave the user name.
 */
#include "auth_fixture.h"

#include <QCoroSignal>
#include <QUuid>

#include <gtest/gtest.h>

namespace veltra {
namespace {

using test::TestDatabase;

// Runs against the real Secret Service that the test command starts and unlocks.
class KeychainCredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp() also keeps the test body from running, so a machine without a
        // session bus reports skips, not failures.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus with an unlocked keyring (run through scripts/run-tests-in-session)";
    }

    // Each test uses its own service, so runs never see each other's items.
    std::shared_ptr<KeychainCredentialStore> store = std::make_shared<KeychainCredentialStore>(
        QStringLiteral("veltra-exam-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));

    // Gives nullopt both when the job reports failure and when ten seconds pass without an answer.
    std::optional<QString> readBack(const QString &key) {
        // The job is a parameter, not a capture: parameters are copied into the coroutine frame,
        // while captures would die with this temporary lambda.
        auto task = [](CredentialJob *job) -> QCoro::Task<std::optional<std::tuple<bool, QString>>> {
            auto result = co_await qCoro(job, &CredentialJob::finished, std::chrono::seconds(10));
            // The coroutine may resume from inside the job's own signal, so the deletion is left
            // to the event loop.
            job->deleteLater();
            co_return result;
        }(store->read(key));
        const auto result = test::waitFor(std::move(task));
        if (!result || !std::get<0>(*result)) return std::nullopt;
        return std::get<1>(*result);
    }
};

TEST_F(KeychainCredentialStoreTest, RememberedPasswordLivesInTheKeyringAndTheRowHoldsOnlyAReference) {
    TestDatabase db;
    test::addSmallSchool(db);
    AuthRepository repo(db.database, store);
    const QString password = QStringLiteral("alice123");

    test::waitFor(repo.login(QStringLiteral("alice"), password, true));
    auto rows = db.rememberedRows();
    ASSERT_EQ(rows.size(), 1);
    const QString reference = rows[0].second.toString();
    ASSERT_TRUE(AuthRepository::isCredentialReference(reference)) << "the keyring was not usable";
    EXPECT_FALSE(reference.contains(password));
    // section(':', 2) skips two fields and keeps the rest: a reference shaped a:b:c gives c.
    const QString key = QStringLiteral("remembered-password-") + reference.section(u':', 2);
    EXPECT_EQ(readBack(key), password);

    auto remembered = test::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->username, QStringLiteral("alice"));
    EXPECT_EQ(remembered->password, password);

    // A new save replaces the item; the old one goes away.
    test::waitFor(repo.saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("second secret")));
    rows = db.rememberedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_NE(rows[0].second.toString(), reference);
    EXPECT_TRUE(test::waitUntil([&] { return !readBack(key).has_value(); }, 10000));
    EXPECT_EQ(test::waitFor(repo.getRememberedCredentials())->password, QStringLiteral("second secret"));

    // Forgetting removes the row and the item.
    const QString secondKey = QStringLiteral("remembered-password-") + rows[0].second.toString().section(u':', 2);
    test::waitFor(repo.clearRememberedCredentials());
    EXPECT_TRUE(db.rememberedRows().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return !readBack(secondKey).has_value(); }, 10000));
}

TEST_F(KeychainCredentialStoreTest, ItemDeletedOutsideGivesOnlyTheUserName) {
    TestDatabase db;
    AuthRepository repo(db.database, store);
    test::waitFor(repo.saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("alice123")));
    const QString reference = db.rememberedRows().at(0).second.toString();
    ASSERT_TRUE(AuthRepository::isCredentialReference(reference));
    auto task = [](CredentialJob *job) -> QCoro::Task<> {
        co_await qCoro(job, &CredentialJob::finished, std::chrono::seconds(10));
        job->deleteLater();
    }(store->remove(QStringLiteral("remembered-password-") + reference.section(u':', 2)));
    // The repository must read after the removal has ended; earlier it could still find the item.
    test::waitFor(std::move(task));

    const auto remembered = test::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->username, QStringLiteral("alice"));
    EXPECT_FALSE(remembered->password.has_value());
}

}  // namespace
}  // namespace veltra
