/*
 * Runs several SingleInstance objects under one name and checks which of them becomes primary,
 * gets forwarded or stays unanswered. The lock decides who is primary, and a separate socket
 * carries the request to come forward, so the tests can hold one without the other. Destroying the
 * holder frees the name for the next claim.
 */
#include "platform/single_instance.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>

using veltra::platform::SingleInstance;

namespace {

const QString kName = QStringLiteral("single-instance-test");

// A runtime directory of the test's own, so that no other program's lock is in the way.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous_); }

    // Claims on another thread while this one answers, as a second process would.
    static SingleInstance::Claim claimElsewhere() {
        // The claim needs its own thread: made here, it would block the thread on which the
        // primary has to answer.
        auto claiming = QtConcurrent::run([] { return SingleInstance(kName).claim(0); });
        EXPECT_TRUE(veltra::test::waitUntil([&] { return claiming.isFinished(); }, 20000));
        return claiming.result();
    }

    // Each test gets a new fixture and so a new directory, which keeps locks from passing between
    // tests.
    QTemporaryDir dir_;
    QByteArray previous_;
};

TEST_F(SingleInstanceTest, OnePrimaryAnswersLaterStartsUntilItEnds) {
    EXPECT_FALSE(SingleInstance::isRunning(kName));
    {
        SingleInstance primary(kName);
        QSignalSpy forward(&primary, &SingleInstance::comeForwardRequested);
        ASSERT_EQ(primary.claim(), SingleInstance::Claim::primary);
        EXPECT_TRUE(SingleInstance::isRunning(kName));
        EXPECT_TRUE(SingleInstance::isRunning(kName)) << "asking takes nothing";
        // The lock also keeps out a second object in the same process, which is what lets these
        // tests do without child processes.
        EXPECT_FALSE(SingleInstance(kName).tryLock());

        EXPECT_EQ(claimElsewhere(), SingleInstance::Claim::forwarded);
        EXPECT_EQ(claimElsewhere(), SingleInstance::Claim::forwarded);
        EXPECT_EQ(forward.count(), 2);
    }
    EXPECT_FALSE(SingleInstance::isRunning(kName));
    SingleInstance next(kName);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
}

TEST_F(SingleInstanceTest, AHolderWithoutSocketIsUnansweredAndLeavesNothingBehind) {
    {
        SingleInstance holder(kName);
        ASSERT_TRUE(holder.tryLock());
        EXPECT_TRUE(SingleInstance::isRunning(kName));
        // tryLock() takes the lock but answers nobody, so the claim is neither primary nor
        // forwarded.
        EXPECT_EQ(SingleInstance(kName).claim(0), SingleInstance::Claim::unanswered);
        // The socket file of an earlier primary that was killed.
        QFile stale(SingleInstance::socketPath(kName));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance next(kName);
    QSignalSpy forward(&next, &SingleInstance::comeForwardRequested);
    ASSERT_EQ(next.claim(0), SingleInstance::Claim::primary);
    // Being primary is not enough here: a forwarded claim proves that next listens in spite of the
    // leftover file.
    EXPECT_EQ(claimElsewhere(), SingleInstance::Claim::forwarded);
    EXPECT_EQ(forward.count(), 1);
}

}  // namespace
