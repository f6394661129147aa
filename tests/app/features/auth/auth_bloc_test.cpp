/*
 * Feeds events to an AuthBloc built on a real AuthRepository, a test database and an in-memory
 * credential store, and checks the states that come out. The Recorder is connected before a test
 * adds its first event, so its list holds the whole sequence and can be compared by index.
 * Handlers finish later than add() returns, so each test that adds an event waits for a number of
 * states, for idleness or for the end of the bloc before it checks the outcome.
 */
#include "auth_fixture.h"

#include "core/database/app_database_schema.h"
#include "features/auth/viewmodel/auth_bloc/auth_bloc.h"

#include <gtest/gtest.h>

namespace veltra {
namespace {

using test::TestDatabase;

// Records every state the bloc emits, in order.
struct Recorder {
    // The lambda holds a raw pointer so that the recorder does not keep the bloc alive; a shared
    // pointer here would stop the close test from ever seeing it expire. With `context` as the
    // receiver, the connection ends together with the recorder.
    explicit Recorder(const std::shared_ptr<AuthBloc> &bloc) {
        QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, &context,
                         [this, b = bloc.get()] { states.push_back(b->state()); });
    }
    bool waitFor(std::size_t count) { return test::waitUntil([&] { return states.size() >= count; }); }
    QObject context;
    std::vector<AuthState> states;
};

class AuthBlocTest : public ::testing::Test {
protected:
    AuthBlocTest() { test::addSmallSchool(db); }
    // The members are declared in the order they need each other, because they are built in that
    // order and destroyed in reverse: the repository takes the database and store, the bloc the
    // repository, the recorder the bloc.
    TestDatabase db;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    std::shared_ptr<AuthRepository> repo = std::make_shared<AuthRepository>(db.database, store);
    std::shared_ptr<AuthBloc> bloc = std::make_shared<AuthBloc>(repo);
    Recorder recorder{bloc};
};

TEST_F(AuthBlocTest, StartsInitial) { EXPECT_TRUE(bloc->stateIs<AuthInitial>()); }

TEST_F(AuthBlocTest, SignInOutcomesAreLoadingThenOneResult) {
    struct Case {
        const char *name;
        QString username, password;
        QString failure;  // empty: authenticated
    };
    // bob's wrong password still yields the inactive message, so that check takes precedence over
    // the password.
    const Case cases[] = {
        {"wrong password", "alice", "nope", "Invalid username or password."},
        {"inactive", "bob", "nope", "This account is inactive."},
        {"no student", "frank", "frank123", "No student profile is linked to this account."},
        {"success", "alice", "alice123", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one bloc and recorder; states left from the last case would shift the
        // indexes 0 and 1 used below.
        recorder.states.clear();
        bloc->add(AuthLoginSubmitted{c.username, c.password, false});
        ASSERT_TRUE(test::waitUntilIdle());  // the handler has finished: nothing more follows
        ASSERT_EQ(recorder.states.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<AuthLoading>(recorder.states[0]));
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<AuthAuthenticated>(recorder.states[1]));
            EXPECT_EQ(std::get<AuthAuthenticated>(recorder.states[1]).user.id, 1001);
        } else {
            ASSERT_TRUE(std::holds_alternative<AuthFailure>(recorder.states[1]));
            EXPECT_EQ(std::get<AuthFailure>(recorder.states[1]).message, c.failure);
        }
    }
}

TEST_F(AuthBlocTest, DatabaseErrorBecomesTheGenericMessage) {
    // Without the users table the sign-in meets a database error instead of a refusal, and the
    // user must see a general text, not the error's own.
    db.execute(QStringLiteral("DROP TABLE %1").arg(tables::users));
    bloc->add(AuthLoginSubmitted{QStringLiteral("alice"), QStringLiteral("alice123"), true});
    ASSERT_TRUE(recorder.waitFor(2));
    ASSERT_TRUE(std::holds_alternative<AuthFailure>(recorder.states[1]));
    EXPECT_EQ(std::get<AuthFailure>(recorder.states[1]).message, QStringLiteral("Login failed. Please try again."));
}

TEST_F(AuthBlocTest, RememberedCredentialsAreEmittedEvenWhenNothingIsRemembered) {
    bloc->add(AuthRememberedCredentialsRequested{});
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_TRUE(std::holds_alternative<AuthRememberedCredentialsLoaded>(recorder.states[0]));
    const auto &none = std::get<AuthRememberedCredentialsLoaded>(recorder.states[0]);
    EXPECT_FALSE(none.username.has_value());
    EXPECT_FALSE(none.password.has_value());

    // Saved through the repository and not by a sign-in, so no further state is recorded and the
    // second answer sits at index 1.
    test::waitFor(repo->saveRememberedCredentials(QStringLiteral("alice"), QStringLiteral("alice123")));
    bloc->add(AuthRememberedCredentialsRequested{});
    ASSERT_TRUE(recorder.waitFor(2));
    const auto &some = std::get<AuthRememberedCredentialsLoaded>(recorder.states[1]);
    EXPECT_EQ(some.username, QStringLiteral("alice"));
    EXPECT_EQ(some.password, QStringLiteral("alice123"));
}

TEST_F(AuthBlocTest, ReadFailureOfRememberedCredentialsEmitsNothing) {
    db.execute(QStringLiteral("DROP TABLE %1").arg(tables::rememberedCredentials));
    bloc->add(AuthRememberedCredentialsRequested{});
    // No state is expected, so there is no count to wait for; idleness marks the point where the
    // list can be judged empty.
    ASSERT_TRUE(test::waitUntilIdle());
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_TRUE(bloc->stateIs<AuthInitial>());
}

TEST_F(AuthBlocTest, NothingIsDeliveredAfterClose) {
    bloc->add(AuthLoginSubmitted{QStringLiteral("alice"), QStringLiteral("alice123"), false});
    bloc->close();
    std::weak_ptr<AuthBloc> weak = bloc;
    bloc.reset();  // the running handler keeps it alive until it ends
    // Once the weak pointer has expired the handler has ended and released the bloc, so no state
    // can arrive after the checks below.
    ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }));
    EXPECT_TRUE(recorder.states.size() <= 1u);  // at most the AuthLoading emitted before close
    for (const auto &s : recorder.states) EXPECT_TRUE(std::holds_alternative<AuthLoading>(s));
}

}  // namespace
}  // namespace veltra
