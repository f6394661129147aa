/*
 * Lifetimes are checked through a build counter and through the identity of the returned shared
 * pointers.
 */
#include "platform/service_locator.h"

#include <gtest/gtest.h>

namespace {

struct Repo {};
struct Machine {};

TEST(ServiceLocatorTest, LifetimesAndRepeatedRegistration) {
    veltra::platform::ServiceLocator sl;
    int repoBuilds = 0;
    sl.registerLazySingleton<Repo>([&] {
        ++repoBuilds;
        return std::make_shared<Repo>();
    });
    sl.registerFactory<Machine>([] { return std::make_shared<Machine>(); });
    EXPECT_EQ(repoBuilds, 0) << "lazy: nothing built before the first lookup";

    const auto a = sl.get<Repo>();
    // A second registration of the same type is skipped, not an error.
    sl.registerLazySingleton<Repo>([] { return std::make_shared<Repo>(); });
    EXPECT_EQ(sl.get<Repo>(), a);
    EXPECT_EQ(repoBuilds, 1);
    // Both temporaries live until the comparison is done, so a second Machine cannot reuse the
    // first one's address and look equal.
    EXPECT_NE(sl.get<Machine>(), sl.get<Machine>());
    EXPECT_THROW(sl.get<int>(), std::logic_error);
}

}  // namespace
