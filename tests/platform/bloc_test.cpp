/*
 * Drives a small bloc with two handlers, one that suspends on a timer and one that finishes within
 * add(). The ids in the events reappear in the states, so the recorded order shows which handler
 * emitted when. On that basis the tests check overlapping handlers, suppression of equal states,
 * and what closing does to running handlers and to later events.
 */
#include "platform/bloc.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Slow { int id; };
struct Fast { int id; };
using Event = std::variant<Slow, Fast>;

// The bloc compares states to leave out repeats, so each state type needs equality.
struct Idle { bool operator==(const Idle &) const = default; };
struct Done {
    int id;
    bool operator==(const Done &) const = default;
};
using State = std::variant<Idle, Done>;

class TestBloc : public veltra::platform::Bloc<Event, State> {
public:
    TestBloc() : Bloc(Idle{}) {
        on<Slow>(&TestBloc::onSlow);
        on<Fast>(&TestBloc::onFast);
    }
    std::vector<int> finished;

private:
    // The event is taken by value: the coroutine keeps its own copy, which stays valid after add()
    // has returned.
    QCoro::Task<> onSlow(Slow e) {
        QTimer timer;
        timer.start(60ms);
        co_await timer;
        finished.push_back(e.id);
        emitState(Done{e.id});
    }
    QCoro::Task<> onFast(Fast e) {
        finished.push_back(e.id);
        emitState(Done{e.id});
        // Makes this a coroutine although it waits for nothing; without it the function would have
        // no Task to return.
        co_return;
    }
};

TEST(BlocTest, HandlersRunConcurrently) {
    auto bloc = std::make_shared<TestBloc>();
    std::vector<int> seen;
    QObject::connect(bloc.get(), &veltra::platform::BlocBase::stateChanged, [&] {
        seen.push_back(bloc->stateAs<Done>().id);
    });
    // Slow 1 suspends for 60 ms and add() returns, then Fast 2 finishes at once: seen is {2} now
    // and {2, 1} once the timer fires.
    bloc->add(Slow{1});
    bloc->add(Fast{2});
    // The second event does not wait for the first handler.
    EXPECT_EQ(seen, std::vector<int>({2}));
    ASSERT_TRUE(veltra::test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, std::vector<int>({2, 1}));
}

TEST(BlocTest, EqualStatesAreNotEmittedTwice) {
    auto bloc = std::make_shared<TestBloc>();
    int changes = 0;
    QObject::connect(bloc.get(), &veltra::platform::BlocBase::stateChanged, [&] { ++changes; });
    bloc->add(Fast{3});
    // The first event goes from Idle to Done 3; the second gives Done 3 again, so the count stays
    // at 1.
    bloc->add(Fast{3});
    EXPECT_EQ(changes, 1);
}

TEST(BlocTest, CloseDropsLateEmitsAndOwnerMayLetGo) {
    auto bloc = std::make_shared<TestBloc>();
    std::weak_ptr<TestBloc> weak = bloc;
    int changes = 0;
    QObject::connect(bloc.get(), &veltra::platform::BlocBase::stateChanged, [&] { ++changes; });
    bloc->add(Slow{1});
    bloc->close();
    bloc.reset();  // the screen went away while the handler still waits
    ASSERT_FALSE(weak.expired()) << "a running handler keeps its bloc alive";
    ASSERT_TRUE(veltra::test::waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(changes, 0);
}

TEST(BlocTest, EventsAfterCloseAreIgnored) {
    auto bloc = std::make_shared<TestBloc>();
    bloc->close();
    // The fast handler would finish inside add(), so its empty record can be checked without
    // waiting.
    bloc->add(Fast{1});
    EXPECT_TRUE(bloc->finished.empty());
    EXPECT_TRUE(bloc->stateIs<Idle>());
}

}  // namespace
