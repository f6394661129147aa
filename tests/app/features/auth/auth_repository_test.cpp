/*
 * Checks signing in and remembering credentials against a real test database, with credential
 * stores that work, fail or never answer. A remembered sign-in leaves its traces in up to three
 * places: a database row with the user name and a reference, the store's item with the password,
 * and a list of keys still to be removed. The tests compare these after each step, and build a
 * second AuthRepository over the same database and store to play the next program start. The last
 * test covers how StudentModel joins the parts of a name.
 */
#include "auth_fixture.h"

#include "core/database/app_database_schema.h"

#include <gtest/gtest.h>

#include <variant>

namespace veltra {
namespace {

using test::TestDatabase;


// A refused sign-in leaves `userId` empty and carries the message in `error`; a successful one
// does the reverse.
struct Outcome {
    std::optional<qint64> userId;
    QString error;
};

// Runs a sign-in to its end and turns only an AuthException into an Outcome. Any other exception
// passes through and fails the test, so a database error cannot pass for a refusal.
Outcome attempt(AuthRepository &repo, const QString &username, const QString &password, bool rememberMe = false) {
    try {
        const UserModel user = platform::waitFor(repo.login(username, password, rememberMe));
        return {user.id, {}};
    } catch (const AuthException &e) {
        return {std::nullopt, e.message()};
    }
}

class AuthRepositoryTest : public ::testing::Test {
protected:
    AuthRepositoryTest() {
        test::addSmallSchool(db);
        // Bounds each wait on a store that does not answer, so the tests that set `hanging` finish
        // quickly.
        repo.setCredentialStoreTimeout(std::chrono::milliseconds(300));
    }
    TestDatabase db;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    AuthRepository repo{db.database, store};
};

TEST_F(AuthRepositoryTest, LoginChecksInTheirOrder) {
    const QString long72(72, u'a');
    // Each account added here gets a student as well, so a refusal in the table below comes from
    // the account or its password and not from a missing student.
    db.addAccount({2001, QStringLiteral("dave"), test::kPhp2yHash, QVariant()});  // is_active NULL
    db.addStudent({601, 2001, {}, QStringLiteral("Dave")});
    db.addAccount({2002, QStringLiteral("erin"), QVariant()});
    db.addStudent({602, 2002});
    db.addAccount({2003, QStringLiteral("gina"), QString(QLatin1String(""))});
    db.addStudent({603, 2003});
    db.addAccount({2004, QStringLiteral("hank"), QStringLiteral("$2b$10$tooShortSalt")});
    db.addStudent({604, 2004});
    // These 72 letters are 72 bytes, the most that bcrypt reads. A 73rd letter would therefore
    // match this hash if bcrypt alone decided, so its refusal shows that login checks the length
    // itself.
    db.addAccount({2005, QStringLiteral("ivy"), test::makeBcryptHash(long72)});
    db.addStudent({605, 2005});
    db.addAccount({2006, QStringLiteral("jack"), test::makeBcryptHash(QStringLiteral("jack123"), "$2a$")});
    db.addStudent({606, 2006});
    db.addAccount({2007, QStringLiteral("kim"), test::makeBcryptHash(QStringLiteral(" pad ")), QStringLiteral("1")});
    db.addStudent({607, 2007});
    db.addAccount({2008, QStringLiteral("leo"), QStringLiteral("not a hash at all")});
    db.addStudent({608, 2008});
    // 36 accented letters are 72 bytes of UTF-8: bcrypt reads nothing after them.
    const QString accented36(36, QChar(0x00E9));
    // The input is 36 x 2 + 1 = 73 bytes, so the final A does not affect the hash, and bcrypt
    // alone would accept A, B or nothing in its place. Login has to refuse both longer passwords,
    // although 37 characters are far below 72: the limit counts bytes.
    db.addAccount({2009, QStringLiteral("mia"), test::makeBcryptHash(accented36 + u'A')});
    db.addStudent({609, 2009});
    db.addAccount({2010, QStringLiteral("nora"), test::makeBcryptHash(accented36)});
    db.addStudent({610, 2010});

    const QString invalid = QStringLiteral("Invalid username or password.");
    struct Case {
        const char *name;
        QString username, password;
        std::optional<qint64> userId;
        QString error;
    };
    // The message shows which check stopped the sign-in. bob is told that the account is inactive
    // with the right and the wrong password alike, while an unknown user, a deleted account and a
    // bad hash share one message that does not tell them apart.
    const Case cases[] = {
        {"exact user name and password", "alice", "alice123", 1001, {}},
        {"user name differing in case", "Alice", "alice123", {}, invalid},
        {"user name with blanks is not trimmed here", " alice", "alice123", {}, invalid},
        {"wrong password", "alice", "alice124", {}, invalid},
        {"unknown user", "nobody", "x", {}, invalid},
        {"deleted account behaves as absent", "carol", "carol123", {}, invalid},
        {"inactive before password, right password", "bob", "bob123", {}, "This account is inactive."},
        {"inactive before password, wrong password", "bob", "wrong", {}, "This account is inactive."},
        {"is_active NULL is active; 2y hash from elsewhere", "dave", test::kPhp2yPassword, 2001, {}},
        {"2y hash, wrong password", "dave", "rasmuslerdorF", {}, invalid},
        {"is_active text 1 is active; blanks in the password kept", "kim", " pad ", 2007, {}},
        {"password trimmed does not match", "kim", "pad", {}, invalid},
        {"stored hash NULL", "erin", "", {}, invalid},
        {"stored hash empty", "gina", "", {}, invalid},
        {"short salt", "hank", "anything", {}, invalid},
        {"malformed hash", "leo", "not a hash at all", {}, invalid},
        {"72 characters match", "ivy", long72, 2005, {}},
        {"73 characters never match", "ivy", long72 + u'a', {}, invalid},
        {"2a hash", "jack", "jack123", 2006, {}},
        {"72 bytes of UTF-8 match", "nora", accented36, 2010, {}},
        {"37 characters but 74 bytes never match", "mia", accented36 + u'A', {}, invalid},
        {"a password alike only in its first 72 bytes", "mia", accented36 + u'B', {}, invalid},
        {"no live student", "frank", "frank123", {}, "No student profile is linked to this account."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = attempt(repo, c.username, c.password);
        EXPECT_EQ(got.userId, c.userId);
        EXPECT_EQ(got.error, c.error);
    }
}

TEST_F(AuthRepositoryTest, LoginBuildsTheUserAndItsStudent) {
    const UserModel user = platform::waitFor(repo.login(QStringLiteral("alice"), QStringLiteral("alice123"), false));
    // The user and the student both have an id and a userCode. Their values differ, 1001 and
    // U-1001 against 501 and S-501, so mixing up the two records would show.
    EXPECT_EQ(user.id, 1001);
    EXPECT_EQ(user.username, QStringLiteral("alice"));
    EXPECT_EQ(user.userCode, QStringLiteral("U-1001"));
    EXPECT_EQ(user.student.id, 501);
    EXPECT_EQ(user.student.userCode, QStringLiteral("S-501"));
    EXPECT_EQ(user.student.displayName(), QStringLiteral("Alice June Marlow"));
    EXPECT_FALSE(user.student.prefix.has_value());
}

TEST_F(AuthRepositoryTest, OtherFailuresReachTheCallerUnchanged) {
    // The account and its password are still in order, so the sign-in fails only when it needs the
    // students table.
    db.execute(QStringLiteral("DROP TABLE %1").arg(tables::students));
    try {
        // The wait sits inside the try block because the error surfaces there, when the result is
        // fetched.
        platform::waitFor(repo.login(QStringLiteral("alice"), QStringLiteral("alice123"), false));
        FAIL() << "expected a database error";
    } catch (const AuthException &) {
        FAIL() << "a database error must not become an AuthException";
    } catch (const std::exception &) {
    }
}

TEST_F(AuthRepositoryTest, RememberMeDecidesWhatIsKeptAndOnlyOnSuccess) {
    const QString alice = QStringLiteral("alice"), pw = QStringLiteral("alice123");

    ASSERT_TRUE(attempt(repo, alice, pw, true).userId);
    auto rows = db.rememberedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].first.toString(), alice);
    // The row may hold only a reference to the store's item, neither the password itself nor a
    // text that contains it.
    const QString stored = rows[0].second.toString();
    EXPECT_NE(stored, pw);
    EXPECT_FALSE(stored.contains(pw));
    EXPECT_TRUE(AuthRepository::isCredentialReference(stored));
    ASSERT_EQ(store->items.size(), 1);
    EXPECT_EQ(store->items.first(), pw);

    // Remembering again keeps one row and one stored item.
    ASSERT_TRUE(attempt(repo, alice, pw, true).userId);
    EXPECT_EQ(db.rememberedRows().size(), 1);
    // An item that the second sign-in replaced may linger for a moment, so the count gets time to
    // drop to one. The result of the wait is ignored because the next line checks the count and
    // reports it on failure.
    test::waitUntil([&] { return store->items.size() == 1; });
    EXPECT_EQ(store->items.size(), 1);

    auto remembered = platform::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->username, alice);
    EXPECT_EQ(remembered->password, pw);

    // Failed sign-ins, with either tick, leave the table and the store as they were.
    const auto before = db.rememberedRows();
    // The three failures stop at different points: a wrong password, an inactive account and a
    // missing student. bob has the tick set and must not be saved; the other two have it cleared
    // and must not erase what alice saved.
    EXPECT_FALSE(attempt(repo, alice, QStringLiteral("wrong"), false).userId);
    EXPECT_FALSE(attempt(repo, QStringLiteral("bob"), QStringLiteral("bob123"), true).userId);
    EXPECT_FALSE(attempt(repo, QStringLiteral("frank"), QStringLiteral("frank123"), false).userId);
    EXPECT_EQ(db.rememberedRows(), before);
    EXPECT_EQ(store->items.size(), 1);

    // Signing in without the tick forgets the row and the stored password.
    ASSERT_TRUE(attempt(repo, alice, pw, false).userId);
    EXPECT_TRUE(db.rememberedRows().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return store->items.isEmpty(); }));
    // With no row left there is no value at all, unlike a row with NULL columns, which gives a
    // value whose fields are empty.
    EXPECT_FALSE(platform::waitFor(repo.getRememberedCredentials()).has_value());
}

TEST_F(AuthRepositoryTest, ForgettingRemovesTheItemBeforeSignInSucceedsEvenAfterAStoreTimeout) {
    const QString alice = QStringLiteral("alice"), pw = QStringLiteral("alice123");
    ASSERT_TRUE(attempt(repo, alice, pw, true).userId);
    ASSERT_EQ(store->items.size(), 1);

    // One read misses its time limit...
    store->hanging = true;
    // The row survives the missed read, so a value still comes back and only its password is
    // absent.
    EXPECT_FALSE(platform::waitFor(repo.getRememberedCredentials())->password.has_value());
    store->hanging = false;

    // ...and unticking "Remember me" still takes the password out of the store, before the
    // sign-in reports success.
    ASSERT_TRUE(attempt(repo, alice, pw, false).userId);
    EXPECT_TRUE(db.rememberedRows().isEmpty());
    // Checked without waiting, because the item must already be gone when login returns.
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_TRUE(test::pendingRemovals(db).isEmpty());
}

TEST_F(AuthRepositoryTest, RemovalThatCannotBeDoneNowIsDoneAtTheNextStart) {
    const QString alice = QStringLiteral("alice"), pw = QStringLiteral("alice123");
    struct Case {
        const char *name;
        bool hanging, available;
    };
    // The second case leaves `hanging` off, since a hanging store would stall before it could
    // report its error.
    const Case cases[] = {{"store does not answer in time", true, true}, {"store reports an error", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so it goes back to working and empty before each of them.
        store->hanging = false;
        store->available = true;
        store->items.clear();
        // Plays the program run that remembers and then fails to forget; `next` below plays the
        // run after it.
        AuthRepository first(db.database, store);
        first.setCredentialStoreTimeout(std::chrono::milliseconds(200));
        ASSERT_TRUE(attempt(first, alice, pw, true).userId);
        ASSERT_EQ(store->items.size(), 1);
        // The reference in the row disappears with the row, so the key is taken from the store
        // while it holds exactly one item.
        const QString key = store->items.firstKey();

        store->hanging = c.hanging;
        store->available = c.available;
        ASSERT_TRUE(attempt(first, alice, pw, false).userId);
        EXPECT_TRUE(db.rememberedRows().isEmpty());
        // The password is still in the store although the sign-in succeeded. Its key is recorded
        // in the database, which is what lets a later run find and remove it.
        EXPECT_EQ(store->items.keys(), QStringList{key});
        EXPECT_EQ(test::pendingRemovals(db), QStringList{key});

        // The next start, with the store back.
        store->hanging = false;
        store->available = true;
        AuthRepository next(db.database, store);
        platform::waitFor(next.removePendingItems());
        EXPECT_TRUE(store->items.isEmpty());
        EXPECT_TRUE(test::pendingRemovals(db).isEmpty());
    }
}

TEST_F(AuthRepositoryTest, WriteThatMissesItsTimeLimitIsRemovedAtTheNextStart) {
    store->hanging = true;
    ASSERT_TRUE(attempt(repo, QStringLiteral("alice"), QStringLiteral("alice123"), true).userId);
    // No reference is kept for a write that was never confirmed, since it could point to an item
    // that does not exist. The user name is remembered all the same.
    EXPECT_TRUE(db.rememberedRows().at(0).second.isNull());
    // The write may still land after this process is gone; its key waits for removal.
    const QStringList pending = test::pendingRemovals(db);
    ASSERT_EQ(pending.size(), 1);
    store->hanging = false;
    // Puts the item in by hand under the pending key, as if the write had landed late.
    store->items.insert(pending.front(), QStringLiteral("alice123"));
    AuthRepository next(db.database, store);
    platform::waitFor(next.removePendingItems());
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_TRUE(test::pendingRemovals(db).isEmpty());
}

TEST_F(AuthRepositoryTest, PlainValueOfAnEarlierVersionIsReadThenReplaced) {
    // This text is not in the form of a reference, so it is taken as the password itself and the
    // store is not needed to read it.
    db.addRememberedRow(QStringLiteral("alice"), QStringLiteral("old plain secret"), QStringLiteral("2025-01-01T08:00:00.000"));
    auto remembered = platform::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->username, QStringLiteral("alice"));
    EXPECT_EQ(remembered->password, QStringLiteral("old plain secret"));

    ASSERT_TRUE(attempt(repo, QStringLiteral("alice"), QStringLiteral("alice123"), true).userId);
    const auto rows = db.rememberedRows();
    ASSERT_EQ(rows.size(), 1);
    // The next remembered sign-in replaces the plain text with a reference, and the password read
    // back afterwards is the new one from the store.
    EXPECT_TRUE(AuthRepository::isCredentialReference(rows[0].second.toString()));
    EXPECT_EQ(platform::waitFor(repo.getRememberedCredentials())->password, QStringLiteral("alice123"));
}

TEST_F(AuthRepositoryTest, NewestRowWinsAndNullsStayNone) {
    db.addRememberedRow(QStringLiteral("old"), QStringLiteral("p1"), QStringLiteral("2025-01-01T08:00:00.000"));
    // The June row is newer than the January one and wins even though it holds only NULLs; the
    // older "old" and "p1" must not fill its gaps.
    db.addRememberedRow(QVariant(), QVariant(), QStringLiteral("2025-06-01T08:00:00.000"));
    const auto remembered = platform::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_FALSE(remembered->username.has_value());
    EXPECT_FALSE(remembered->password.has_value());
}

TEST_F(AuthRepositoryTest, ReferenceThatCannotBeReadBackGivesOnlyTheUserName) {
    ASSERT_TRUE(attempt(repo, QStringLiteral("alice"), QStringLiteral("alice123"), true).userId);
    store->items.clear();  // the item was removed from the store behind our back
    // The row still carries its reference, but the store fails the read of a key it does not have.
    // That costs only the password, not the user name.
    const auto remembered = platform::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->username, QStringLiteral("alice"));
    EXPECT_FALSE(remembered->password.has_value());
}

// Without a usable credential store, signing in still works and only the user name is kept.
TEST(AuthRepositoryStoreUnavailableTest, SignInSucceedsAndKeepsOnlyTheUserName) {
    struct Setup {
        const char *name;
        std::shared_ptr<CredentialStore> store;
    };
    auto missing = std::make_shared<test::MemoryCredentialStore>();
    missing->available = false;
    // One store fails every call and the other never finishes a job, so the second setup gets
    // through only because of the time limit.
    const Setup setups[] = {{"store reports an error", missing},
                            {"store never answers", std::make_shared<test::HangingCredentialStore>()}};
    for (const Setup &s : setups) {
        SCOPED_TRACE(s.name);
        // A new database for each setup, so that the count of one row is not disturbed by the
        // setup before.
        TestDatabase db;
        test::addSmallSchool(db);
        AuthRepository repo(db.database, s.store);
        repo.setCredentialStoreTimeout(std::chrono::milliseconds(200));
        const UserModel user = platform::waitFor(repo.login(QStringLiteral("alice"), QStringLiteral("alice123"), true));
        EXPECT_EQ(user.id, 1001);
        const auto rows = db.rememberedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].first.toString(), QStringLiteral("alice"));
        // NULL instead of a reference: the password was never stored, and the row must not suggest
        // that it was.
        EXPECT_TRUE(rows[0].second.isNull());
        const auto remembered = platform::waitFor(repo.getRememberedCredentials());
        ASSERT_TRUE(remembered);
        EXPECT_EQ(remembered->username, QStringLiteral("alice"));
        EXPECT_FALSE(remembered->password.has_value());
        // Forgetting works without the store too.
        platform::waitFor(repo.login(QStringLiteral("alice"), QStringLiteral("alice123"), false));
        EXPECT_TRUE(db.rememberedRows().isEmpty());
    }
}

TEST(AuthRepositoryStoreUnavailableTest, ReadingAReferenceFromAHangingStoreGivesNoPassword) {
    TestDatabase db;
    // The row is written directly, because a sign-in against a hanging store keeps no reference,
    // as the test above shows. No accounts are needed, since nobody signs in.
    db.addRememberedRow(QStringLiteral("alice"),
                        QStringLiteral("credential-store:v1:0b6f3c3e-8a0e-4c53-9d55-0e6d1c8c1f2a"),
                        QStringLiteral("2025-01-01T08:00:00.000"));
    AuthRepository repo(db.database, std::make_shared<test::HangingCredentialStore>());
    repo.setCredentialStoreTimeout(std::chrono::milliseconds(200));
    const auto remembered = platform::waitFor(repo.getRememberedCredentials());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->username, QStringLiteral("alice"));
    EXPECT_FALSE(remembered->password.has_value());
}

// A wait elsewhere (a nested event loop, QTest::qWait) flushes deferred deletes; the result
// must still reach the waiter, whose resume is a queued call addressed to the job.
TEST(AuthRepositoryStoreTest, ResultReachesTheWaiterThoughDeferredDeletesAreFlushedFirst) {
    TestDatabase db;
    db.addRememberedRow(QStringLiteral("alice"),
                        QStringLiteral("credential-store:v1:0b6f3c3e-8a0e-4c53-9d55-0e6d1c8c1f2a"),
                        QStringLiteral("2025-01-01T08:00:00.000"));
    auto store = std::make_shared<test::HangingCredentialStore>();
    AuthRepository repo(db.database, store);
    // Started but not yet waited for, so that the test can act while the read is in progress.
    auto reading = repo.getRememberedCredentials();
    // The job exists only once the repository has asked the store, and the test needs it to finish
    // it by hand.
    ASSERT_TRUE(test::waitUntil([&] { return !store->jobs.empty(); }));
    QPointer<CredentialJob> job = store->jobs.front();
    job->finish(true, QStringLiteral("alice123"));
    // Runs the deferred deletes alone and leaves other queued calls waiting. A job that scheduled
    // its own deletion on finishing would be destroyed here, and Qt drops the queued calls of a
    // destroyed object, so the waiter would never resume.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto remembered = platform::waitFor(std::move(reading), 5000);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->password, QStringLiteral("alice123"));
    // A deferred delete needs one more flush before the job is really gone and the QPointer turns
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(job.isNull());  // the waiter let go of it once it had the result
}

TEST(StudentModelTest, DisplayNameLeavesOutBlankPartsAndKeepsTheOthersAsTheyAre) {
    using O = std::optional<QString>;
    struct Case {
        O prefix, first, middle, last, suffix;
        QString expected;
    };
    // A part counts as blank when it is absent, empty or only white space, such as the single
    // blank and the tab here. The others keep their own blanks: " Ana" and "Cruz " are joined by
    // one space to " Ana Cruz ".
    const Case cases[] = {
        {QStringLiteral(" "), QStringLiteral("Daniel"), std::nullopt, QStringLiteral("Abernathy"), std::nullopt,
         QStringLiteral("Daniel Abernathy")},
        {QStringLiteral("Dr."), QStringLiteral("Ana"), QStringLiteral("B."), QStringLiteral("Cruz"), QStringLiteral("Jr."),
         QStringLiteral("Dr. Ana B. Cruz Jr.")},
        {std::nullopt, QStringLiteral(" Ana"), QStringLiteral("\t"), QStringLiteral("Cruz "), QStringLiteral(""),
         QStringLiteral(" Ana Cruz ")},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        // The constructor takes the suffix straight after the prefix, while the table lists it
        // last. Both are optional strings like the names, so a swap would compile and show only in
        // the result.
        const StudentModel s(1, c.prefix, c.suffix, c.first, c.middle, c.last, std::nullopt);
        EXPECT_EQ(s.displayName(), c.expected);
    }
}

}  // namespace
}  // namespace veltra
