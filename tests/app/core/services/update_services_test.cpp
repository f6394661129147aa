#include "core/di/injection_container.h"
#include "core/services/update_service.h"
#include "core/services/velopack_startup_service.h"
#include "core/services/velopack_update_service.h"
#include "support/fake_update_framework.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <functional>

namespace veltra {
namespace {

using test::FakeUpdateFramework;

// Hands the services a scripted framework and collects the debug log.
class UpdateServicesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so scripted releases and failures do not leak
    // from one test into another.
    void SetUp() override { fake_ = std::make_shared<FakeUpdateFramework>(); }
    // Loads a complete set of update settings, so a second call within a test replaces both feed
    // and channel. APP_VERSION is 0.9.0 on purpose: it differs from the 1.0.0 the framework
    // reports, which lets a test tell which source a version came from.
    static void configure(const QString &feed, const QString &channel = QString()) {
        test::loadEnv(QStringLiteral("APP_VERSION=0.9.0\nUPDATE_FEED_URL=%1\nUPDATE_CHANNEL=%2").arg(feed, channel));
    }

    std::shared_ptr<FakeUpdateFramework> fake_;
    test::LogCapture logs_;
};

// A feed of blanks counts as not configured. A release is on offer all the same, so a result of no
// update shows that the check stopped before asking for it.
TEST_F(UpdateServicesTest, CheckWithEmptyFeedReportsNoUpdateWithoutAskingTheFeed) {
    configure(QStringLiteral("   "));
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("2.0.0"));
    EXPECT_EQ(test::waitFor(UpdateService(fake_).checkForUpdate()), UpdateCheckResult::noUpdate(QStringLiteral("1.0.0")));

    // The framework's version is not available: "APP_VERSION" stands in.
    fake_->installedVersion.reset();
    EXPECT_EQ(test::waitFor(UpdateService(fake_).checkForUpdate()), UpdateCheckResult::noUpdate(QStringLiteral("0.9.0")));
    // The recorded calls cover both checks above, since nothing clears them in between.
    EXPECT_FALSE(fake_->calls.contains(QStringLiteral("latestUpdate")));
}

// Covers the mapping from an offered release to the result, including the trimming of channel and
// notes: "  beta  " reaches the framework as "beta", and the blanks and line breaks around "*
// Faster sync" are gone.
TEST_F(UpdateServicesTest, CheckReportsTheOfferedReleaseAsRequired) {
    configure(QStringLiteral("https://updates.example/veltra"), QStringLiteral("  beta  "));
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"), QStringLiteral("\n  * Faster sync\n\n"));
    const auto r = test::waitFor(UpdateService(fake_).checkForUpdate());
    EXPECT_EQ(r.currentVersion, QStringLiteral("1.0.0"));
    EXPECT_EQ(r.latestVersion, QStringLiteral("1.2.0"));
    EXPECT_TRUE(r.updateAvailable);
    // The offered release carries no flag of its own here; being available is enough to make it
    // required.
    EXPECT_TRUE(r.isRequired);
    EXPECT_EQ(r.releaseNotes, QStringLiteral("* Faster sync"));
    EXPECT_EQ(fake_->lastChannel, QStringLiteral("beta"));

    // Notes of blanks count as none; an empty channel means the feed's default.
    configure(QStringLiteral("https://updates.example/veltra"), QStringLiteral("  "));
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"), QStringLiteral(" \n\t "));
    EXPECT_EQ(test::waitFor(UpdateService(fake_).checkForUpdate()).releaseNotes, std::nullopt);
    EXPECT_EQ(fake_->lastChannel, std::nullopt);

    // With a feed but no release on offer, the latest version falls back to the current one.
    fake_->latest.reset();
    EXPECT_EQ(test::waitFor(UpdateService(fake_).checkForUpdate()), UpdateCheckResult::noUpdate(QStringLiteral("1.0.0")));
}

// A check never fails and never offers what it cannot vouch for: each problem is no update,
// with its cause logged once under veltra.update.
TEST_F(UpdateServicesTest, CheckCountsEveryProblemAsNoUpdateAndLogsItsCauseOnce) {
    struct Case {
        const char *name;
        std::function<void(FakeUpdateFramework &)> script;
        const char *logged;  // none: nothing but the note on an unsigned feed
    };
    const Case cases[] = {
        {"development build", [](auto &f) { f.installedVersion.reset(); }, nullptr},
        {"feed unreadable", [](auto &f) { f.latestFailure = QStringLiteral("Update server answered HTTP 500"); },
         "no update: the update feed could not be read: Update server answered HTTP 500"},
        {"signature refused", [](auto &f) { f.signatureProblem = QStringLiteral("signed with another key"); },
         "no update: the update feed's index does not count: signed with another key"},
        {"cannot be applied", [](auto &f) { f.cannotApply = QStringLiteral("lib is read-only"); },
         "no update: version 1.2.0 cannot be applied by this user here: lib is read-only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        configure(QStringLiteral("/srv/feed"));
        fake_ = std::make_shared<FakeUpdateFramework>();
        fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"));
        c.script(*fake_);
        logs_.clear();
        const UpdateCheckResult r = test::waitFor(UpdateService(fake_).checkForUpdate());
        EXPECT_FALSE(r.updateAvailable);
        EXPECT_EQ(r, UpdateCheckResult::noUpdate(fake_->installedVersion ? QStringLiteral("1.0.0") : QStringLiteral("0.9.0")));
        const QStringList logged = logs_.messages(QStringLiteral("veltra.update"));
        if (c.logged) {
            EXPECT_EQ(logged.filter(QString::fromLatin1(c.logged)).size(), 1) << logged.join(u'\n').toStdString();
        }
        EXPECT_EQ(logged.size(), c.logged ? 2 : 0) << logged.join(u'\n').toStdString();
    }
}

// Without a key the feed is read as it is, and each check says so once; with one, the key
// reaches the framework and nothing is said.
TEST_F(UpdateServicesTest, CheckSaysOnceThatAFeedWithoutKeyIsNotSigned) {
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"));
    configure(QStringLiteral("/srv/feed"));
    EXPECT_TRUE(test::waitFor(UpdateService(fake_).checkForUpdate()).updateAvailable);
    EXPECT_EQ(logs_.messages(QStringLiteral("veltra.update")).filter(QStringLiteral("not signed")).size(), 1);
    EXPECT_EQ(fake_->lastSettings.publicKey, QString());

    logs_.clear();
    test::loadEnv(QStringLiteral("UPDATE_FEED_URL=/srv/feed\nUPDATE_FEED_PUBLIC_KEY=  RWQkey  \n"));
    EXPECT_TRUE(test::waitFor(UpdateService(fake_).checkForUpdate()).updateAvailable);
    EXPECT_EQ(fake_->lastSettings.publicKey, QStringLiteral("RWQkey"));
    EXPECT_EQ(fake_->lastSettings.feedLocation, QStringLiteral("/srv/feed"));
    EXPECT_TRUE(logs_.messages(QStringLiteral("veltra.update")).isEmpty());
}

// What IT's readiness report reads: every fact with its cause, and nothing installed or fetched
// beyond the look at the feed.
TEST_F(UpdateServicesTest, ReadinessReportsTheFactsWithoutInstallingAnything) {
    configure(QString());
    UpdateReadiness off = test::waitFor(UpdateService(fake_).readiness());
    EXPECT_FALSE(off.configured);
    EXPECT_FALSE(off.offersUpdate());
    EXPECT_TRUE(fake_->calls.filter(QStringLiteral("inspect")).isEmpty());

    fake_->calls.clear();
    configure(QStringLiteral("/srv/feed"));
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"));
    fake_->cannotApply = QStringLiteral("lib is read-only");
    const UpdateReadiness r = test::waitFor(UpdateService(fake_).readiness());
    EXPECT_TRUE(r.configured);
    EXPECT_EQ(r.currentVersion, QStringLiteral("1.0.0"));
    EXPECT_TRUE(r.feed.reachable);
    ASSERT_TRUE(r.feed.newer);
    EXPECT_EQ(r.feed.newer->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(r.feed.applyProblem, QStringLiteral("lib is read-only"));
    EXPECT_FALSE(r.offersUpdate());
    EXPECT_EQ(fake_->calls, (QStringList{QStringLiteral("currentVersion"), QStringLiteral("inspect")}));
}

TEST_F(UpdateServicesTest, InstallWithoutFeedFailsWithTheFixedMessage) {
    configure(QString());
    std::vector<int> reported;
    try {
        test::waitFor(VelopackUpdateService(fake_).downloadAndRestart([&](int p) { reported.push_back(p); }));
        FAIL() << "no exception";
    } catch (const VelopackUpdateException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Automatic updates are not configured for this build."));
    }
    // The feed is checked before anything else, so not even the starting 0 is reported and the
    // framework is never called.
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(fake_->calls.isEmpty());
}

TEST_F(UpdateServicesTest, InstallWithoutReleaseFailsWithTheFixedMessage) {
    configure(QStringLiteral("/srv/feed"));
    std::vector<int> reported;
    try {
        test::waitFor(VelopackUpdateService(fake_).downloadAndRestart([&](int p) { reported.push_back(p); }));
        FAIL() << "no exception";
    } catch (const VelopackUpdateException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No matching Velopack package was found in the update feed."));
    }
    // The starting 0 is reported even though no release turns up, so a caller may see progress
    // begin and then get the exception.
    EXPECT_EQ(reported, std::vector<int>{0});
    EXPECT_FALSE(fake_->calls.contains(QStringLiteral("downloadUpdates")));
}

TEST_F(UpdateServicesTest, InstallClampsProgressAndEndsWithOneHundredBeforeTheRestart) {
    configure(QStringLiteral("/srv/feed"), QStringLiteral("stable"));
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"));
    struct Case {
        std::vector<int> stream;
        std::vector<int> reported;
    };
    // A 0 is sent ahead of the framework's values, each value is clamped to 0..100, and a closing
    // 100 is added unless the last one was 100 already. In the first row -5 becomes 0 and 150
    // becomes 100, while the later 40 passes unchanged: values are clamped, not forced to rise.
    // The second row ends in its own 100 without a repeat, and an empty stream still gives 0 and
    // 100.
    const std::vector<Case> cases = {
        {{-5, 12, 150, 40, 97}, {0, 0, 12, 100, 40, 97, 100}},
        {{30, 100}, {0, 30, 100}},
        {{}, {0, 100}},
    };
    for (const auto &c : cases) {
        // All cases share one fake, so the calls of the previous case must go before the exact
        // sequence is compared.
        fake_->calls.clear();
        fake_->progressValues = c.stream;
        std::vector<int> reported;
        test::waitFor(VelopackUpdateService(fake_).downloadAndRestart([&](int p) { reported.push_back(p); }));
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(fake_->calls, (QStringList{QStringLiteral("latestUpdate"), QStringLiteral("downloadUpdates"),
                                             QStringLiteral("updateAndRestart")}));
        EXPECT_EQ(fake_->lastChannel, QStringLiteral("stable"));
    }
}

TEST_F(UpdateServicesTest, InstallFailuresBecomeFriendlyMessages) {
    configure(QStringLiteral("/srv/feed"));
    fake_->latest = FakeUpdateFramework::release(QStringLiteral("1.2.0"));
    const QString notInstalled = QStringLiteral("Automatic updates only work after installing the app with the Velopack setup.");
    const QString notFound = QStringLiteral("The update package could not be found on the update server.");
    const QString network = QStringLiteral("The update could not be downloaded. Please check the network connection.");
    const QString other = QStringLiteral("Unable to download or apply the update.");
    // Pairs of raw failure text and the message the user sees. Matching ignores case and runs from
    // not installed through not found and network to the general message. "404 after a network
    // timeout" fits both the second and the third group and therefore yields the not-found
    // message.
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("NotInstalled"), notInstalled},
        {QStringLiteral("Not installed: development build"), notInstalled},
        {QStringLiteral("This is NOT A REAL VELOPACK INSTALL"), notInstalled},
        // First match wins: "not installed" before "not found".
        {QStringLiteral("not installed and file not found"), notInstalled},
        {QStringLiteral("Update server answered HTTP 404"), notFound},
        {QStringLiteral("Package Not Found"), notFound},
        {QStringLiteral("404 after a network timeout"), notFound},
        {QStringLiteral("Network unreachable"), network},
        {QStringLiteral("Connection refused"), network},
        {QStringLiteral("Operation TIMEOUT"), network},
        {QStringLiteral("Checksum mismatch for the package"), other},
        {QString(), other},
    };
    for (const auto &[text, message] : rows) {
        fake_->downloadFailure = text;
        // Without this, a log line from an earlier row could satisfy the check below.
        logs_.clear();
        try {
            test::waitFor(VelopackUpdateService(fake_).downloadAndRestart([](int) {}));
            ADD_FAILURE() << "no exception for " << text.toStdString();
        } catch (const VelopackUpdateException &e) {
            EXPECT_EQ(e.message(), message) << text.toStdString();
        }
        // The friendly message drops the technical cause, so the raw text has to be kept in the
        // log.
        EXPECT_TRUE(logs_.text().contains(QStringLiteral("Velopack update failed: ") + text)) << text.toStdString();
    }

    // A failure to apply takes the same road, after the download reported its progress.
    fake_->downloadFailure.reset();
    fake_->applyFailure = QStringLiteral("connection reset");
    fake_->progressValues = {50};
    std::vector<int> reported;
    try {
        test::waitFor(VelopackUpdateService(fake_).downloadAndRestart([&](int p) { reported.push_back(p); }));
        ADD_FAILURE() << "no exception";
    } catch (const VelopackUpdateException &e) {
        EXPECT_EQ(e.message(), network);
    }
    // The closing 100 marks the end of the download, not of the installation: it has been reported
    // by the time applying fails.
    EXPECT_EQ(reported, (std::vector<int>{0, 50, 100}));
}

TEST_F(UpdateServicesTest, StartupInitialisesOnlyWhenConfiguredAndEndsTheProcessForHooks) {
    std::vector<int> exits;
    // Takes a copy of the current exit function, so it can be put back at the end. The replacement
    // records the code instead of ending the test process, and it refers to a local vector, so it
    // must not stay installed after this test.
    auto previousExit = VelopackStartupService::exitProcess();
    VelopackStartupService::exitProcess() = [&](int code) { exits.push_back(code); };

    configure(QString());
    test::waitFor(VelopackStartupService::configure({QStringLiteral("--some-flag")}, fake_));
    EXPECT_TRUE(fake_->calls.isEmpty());
    EXPECT_TRUE(exits.empty());
    // A hook ends the process even without a feed.
    test::waitFor(VelopackStartupService::configure({QStringLiteral(" --VELOAPP-UPDATED ")}, fake_));
    EXPECT_TRUE(fake_->calls.isEmpty());
    // The hook argument is recognised despite its capitals and surrounding blanks, whereas
    // --some-flag above was ignored.
    EXPECT_EQ(exits, std::vector<int>{0});

    exits.clear();
    configure(QStringLiteral("  http://127.0.0.1:9/updates  "), QStringLiteral(" beta "));
    test::waitFor(VelopackStartupService::configure({}, fake_));
    EXPECT_EQ(fake_->calls, QStringList{QStringLiteral("initialize")});
    // Feed and channel arrive trimmed of the blanks given in the settings.
    EXPECT_EQ(fake_->initializedFeed, QStringLiteral("http://127.0.0.1:9/updates"));
    EXPECT_EQ(fake_->lastChannel, QStringLiteral("beta"));
    EXPECT_TRUE(exits.empty());

    // A failed initialisation is logged and start-up goes on, unless a hook is running.
    fake_->initializeFailure = QStringLiteral("feed refused");
    logs_.clear();
    test::waitFor(VelopackStartupService::configure({}, fake_));
    EXPECT_TRUE(logs_.text().contains(QStringLiteral("Velopack initialization skipped: feed refused")));
    EXPECT_TRUE(exits.empty());
    // While a hook runs, a failed initialisation is thrown instead of logged, and the exit
    // function is not called, so the failure cannot pass for a clean exit with code 0.
    EXPECT_THROW(test::waitFor(VelopackStartupService::configure({QStringLiteral("--veloapp-install")}, fake_)),
                 platform::UpdateError);
    EXPECT_TRUE(exits.empty());

    fake_->initializeFailure.reset();
    test::waitFor(VelopackStartupService::configure({QStringLiteral("--veloapp-uninstall")}, fake_));
    EXPECT_EQ(exits, std::vector<int>{0});
    VelopackStartupService::exitProcess() = previousExit;
}

TEST_F(UpdateServicesTest, RegistryHoldsOneInstanceOfEachUpdateService) {
    test::SandboxEnvironment sandbox;
    // Starts from an empty registry, so the instances compared below come from the first init().
    sl.reset();
    test::waitFor(init());
    const auto check = sl.get<UpdateService>();
    const auto install = sl.get<VelopackUpdateService>();
    // Running init() again must keep the existing registrations; otherwise code holding the
    // earlier instances would work with different ones than later callers get.
    test::waitFor(init());
    EXPECT_EQ(sl.get<UpdateService>(), check);
    EXPECT_EQ(sl.get<VelopackUpdateService>(), install);
    // The registry is global, so it is emptied for the tests that follow, while the sandbox still
    // exists.
    sl.reset();
}

}  // namespace
}  // namespace veltra
