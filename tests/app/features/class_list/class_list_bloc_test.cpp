/*
 * Checks that ClassListBloc answers a request with a loading state and then a loaded or failed
 * one. ScriptedRepository replaces the database reads: a call takes the next outcome from the
 * queue, waits for its delay and then returns rows or throws. Two tests record the states as
 * strings and compare the whole sequence, so a missing, extra or reordered state shows. The last
 * test uses the real registrations on a test database instead.
 */
#include "class_list_fixture.h"

#include "core/di/injection_container.h"
#include "features/class_list/model/class_list_repository.h"
#include "features/class_list/viewmodel/class_list_bloc/class_list_bloc.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include <stdexcept>

namespace veltra::test {
namespace {

// Answers each request from a queue of outcomes, after the test releases it.
class ScriptedRepository : public ClassListRepository {
public:
    // The base class gets no database; the override below answers without one.
    ScriptedRepository() : ClassListRepository(nullptr) {}

    // Filled by position: {rows, false, 80} returns the rows after 80 ms, and {{}, true} fails
    // without delay.
    struct Outcome {
        QList<ClassListEnrollmentModel> lists;
        bool fail = false;
        int delayMs = 0;
    };
    QList<Outcome> outcomes;
    QList<qint64> requestedIds;

    QCoro::Task<QList<ClassListEnrollmentModel>> getStudentClassLists(qint64 studentId) override {
        requestedIds << studentId;
        // Taken before the wait, so overlapping calls get their outcomes in call order, whatever
        // the delays. An empty queue gives an empty list.
        const Outcome outcome = outcomes.isEmpty() ? Outcome{} : outcomes.takeFirst();
        QTimer timer;
        timer.setSingleShot(true);
        // Even a delay of 0 passes through the event loop, so the answer does not arrive within
        // the call itself.
        timer.start(outcome.delayMs);
        co_await timer;  // awaiting the timer itself, not its private-signal timeout
        if (outcome.fail) throw std::runtime_error("class_id is missing or not an integer");
        co_return outcome.lists;
    }
};

TEST(ClassListBlocTest, EmitsLoadingThenLoadedOrTheFixedFailure) {
    auto repo = std::make_shared<ScriptedRepository>();
    repo->outcomes = {{{enrollmentRow(1, "A", "a", 0)}}, {{}, true}, {{}}};
    auto bloc = std::make_shared<ClassListBloc>(repo);
    EXPECT_TRUE(bloc->stateIs<ClassListInitial>());
    QStringList seen;
    QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, [&] {
        if (bloc->stateIs<ClassListLoading>()) seen << "Loading";
        else if (bloc->stateIs<ClassListLoaded>()) seen << QStringLiteral("Loaded(%1)").arg(bloc->stateAs<ClassListLoaded>().classLists.size());
        else if (bloc->stateIs<ClassListFailure>()) seen << "Failure: " + bloc->stateAs<ClassListFailure>().message;
    });

    bloc->add(ClassListRequested{200001});
    // Waiting for both states before the next request keeps the three runs apart.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    bloc->add(ClassListRequested{200001});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    bloc->add(ClassListRequested{200001});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 6; }));
    // The repository's own error text is not passed on; the state carries a fixed sentence.
    EXPECT_EQ(seen, (QStringList{"Loading", "Loaded(1)", "Loading", "Failure: Unable to load class list.", "Loading",
                                 "Loaded(0)"}));
    EXPECT_EQ(repo->requestedIds, (QList<qint64>{200001, 200001, 200001}));
}

TEST(ClassListBlocTest, OverlappingRequestsEachEmitTheirOwnResult) {
    auto repo = std::make_shared<ScriptedRepository>();
    // The first request takes 80 ms and the second none, so the second, with its empty list, is
    // answered first.
    repo->outcomes = {{{enrollmentRow(1, "A", "a", 0)}, false, 80}, {{}, false, 0}};
    auto bloc = std::make_shared<ClassListBloc>(repo);
    QStringList seen;
    QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, [&] {
        if (bloc->stateIs<ClassListLoading>()) seen << "Loading";
        else if (bloc->stateIs<ClassListLoaded>()) seen << QStringLiteral("Loaded(%1)").arg(bloc->stateAs<ClassListLoaded>().classLists.size());
    });
    bloc->add(ClassListRequested{1});
    bloc->add(ClassListRequested{2});
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    // The slow first request finishes last and has the final word; nothing is merged or dropped.
    EXPECT_EQ(seen, (QStringList{"Loading", "Loading", "Loaded(0)", "Loaded(1)"}));
}

TEST(ClassListBlocTest, AClosedBlocEmitsNothingWhenItsRequestFinishes) {
    auto repo = std::make_shared<ScriptedRepository>();
    repo->outcomes = {{{enrollmentRow(1, "A", "a", 0)}, false, 30}};
    auto bloc = std::make_shared<ClassListBloc>(repo);
    int changes = 0;
    QObject::connect(bloc.get(), &platform::BlocBase::stateChanged, [&] { ++changes; });
    bloc->add(ClassListRequested{1});
    // Loading is emitted within add() itself, so the count is 1 without any waiting.
    EXPECT_EQ(changes, 1);
    bloc->close();
    std::weak_ptr<ClassListBloc> weak = bloc;
    bloc.reset();  // the running handler keeps it alive
    // Expiry shows that the handler has ended and let go of the bloc; before that, an unchanged
    // count would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(changes, 1);
}

TEST(ClassListBlocTest, RegistryKeepsOneRepositoryAndMakesANewBlocPerLookup) {
    TestDatabase f;
    sl.reset();
    // Registered before init(), which has to leave it in place: the bloc below reads the rows
    // added to f.
    sl.replaceSingleton<LocalDatabase>(f.database);
    test::waitFor(init());
    // The second call makes the checks below hold after a repeated initialisation too.
    test::waitFor(init());
    EXPECT_EQ(sl.get<ClassListRepository>(), sl.get<ClassListRepository>());
    auto a = sl.get<ClassListBloc>();
    auto b = sl.get<ClassListBloc>();
    EXPECT_NE(a, b);

    f.addClass({1, QStringLiteral("A"), QStringLiteral("C1")});
    f.enrol(1, 1, 7);
    a->add(ClassListRequested{7});
    ASSERT_TRUE(waitUntil([&] { return a->stateIs<ClassListLoaded>(); }));
    EXPECT_EQ(a->stateAs<ClassListLoaded>().classLists.size(), 1);
    // The request to a leaves b untouched, so the two blocs share no state.
    EXPECT_TRUE(b->stateIs<ClassListInitial>());
    // The container outlives the test, so it is emptied before f goes away.
    sl.reset();
}

}  // namespace
}  // namespace veltra::test
