#include "core/config/app_config.h"
#include "core/services/api_request.h"
#include "platform/env_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

using veltra::AppConfig;
namespace api = veltra::api;
using veltra::test::loadEnv;

namespace {

TEST(AppConfigTest, DefaultsWhenKeysAreAbsent) {
    // An unrelated key makes the store count as loaded while the settings stay absent; with
    // nothing loaded, appName would throw instead of giving its default.
    loadEnv(QStringLiteral("OTHER=1"));
    EXPECT_EQ(AppConfig::appName(), QStringLiteral("Veltra Exam"));
    EXPECT_EQ(AppConfig::appVersion(), QStringLiteral("0.0.0"));
    EXPECT_EQ(AppConfig::appLogoAsset(), QStringLiteral("assets/images/veltra_blue.png"));
    EXPECT_EQ(AppConfig::databaseName(), QStringLiteral("runtime_state.bin"));
    EXPECT_EQ(AppConfig::databaseDirectoryName(), QStringLiteral("VORN/ExamRuntime"));
    EXPECT_EQ(AppConfig::legacyDatabaseName(), QStringLiteral("veltra_exam.db"));
    EXPECT_EQ(AppConfig::databaseVersion(), 1);
    EXPECT_EQ(AppConfig::apiBaseUrl(), QString());
    EXPECT_EQ(AppConfig::apiKey(), QString());
    EXPECT_EQ(AppConfig::apiTimeout(), std::chrono::seconds(20));
    EXPECT_EQ(AppConfig::examSubmissionPath(), QStringLiteral("/apis/api_exam_responses/add"));
    EXPECT_FALSE(AppConfig::startFullScreen());
    EXPECT_EQ(AppConfig::updateFeedUrl(), QString());
    EXPECT_EQ(AppConfig::updateChannel(), QString());
}

TEST(AppConfigTest, ReadingBeforeLoadingFails) {
    veltra::platform::EnvStore::instance().clear();
    EXPECT_THROW(AppConfig::appName(), veltra::platform::EnvNotInitializedError);
}

struct Conversion {
    const char *env;
    int version;
    int timeoutSeconds;
    bool fullScreen;
};

class AppConfigConversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(AppConfigConversions, Converts) {
    const auto &c = GetParam();
    loadEnv(QString::fromUtf8(c.env));
    EXPECT_EQ(AppConfig::databaseVersion(), c.version);
    EXPECT_EQ(AppConfig::apiTimeout(), std::chrono::seconds(c.timeoutSeconds));
    EXPECT_EQ(AppConfig::startFullScreen(), c.fullScreen);
}

// A result equal to the default (1, 20 or false) means that the text was missing or refused: "two"
// and "2.5" are not whole numbers, and 0 and -5 are not usable timeouts. " 30 " loses its blanks
// and gives 30, "+3" gives 3. True and TRUE turn full screen on, while yes and 1 do not.
INSTANTIATE_TEST_SUITE_P(
    Table, AppConfigConversions,
    ::testing::Values(Conversion{"DATABASE_VERSION=2\nAPI_TIMEOUT_SECONDS=\" 30 \"\nSTART_FULLSCREEN=True", 2, 30, true},
                      Conversion{"DATABASE_VERSION=two\nAPI_TIMEOUT_SECONDS=abc\nSTART_FULLSCREEN=yes", 1, 20, false},
                      Conversion{"DATABASE_VERSION=+3\nAPI_TIMEOUT_SECONDS=-5\nSTART_FULLSCREEN=1", 3, 20, false},
                      Conversion{"API_TIMEOUT_SECONDS=0", 1, 20, false},
                      Conversion{"DATABASE_VERSION=2.5\nAPI_TIMEOUT_SECONDS=\nSTART_FULLSCREEN=TRUE", 1, 20, true},
                      Conversion{"START_FULLSCREEN=", 1, 20, false}));

TEST(AppConfigTest, WholeNumbersAllowAsciiSpaceAroundASignAndAsciiDigitsOnly) {
    const struct {
        const char16_t *text;
        std::optional<qint64> expected;
    } cases[] = {
        {u"42", 42},
        {u" \t+7\r\n", 7},
        {u"\v-12\f", -12},
        {u"007", 7},
        {u"9223372036854775807", 9223372036854775807LL},
        {u"9223372036854775808", std::nullopt},
        {u"", std::nullopt},
        {u"  ", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u"+-1", std::nullopt},
        {u"1 2", std::nullopt},
        {u"12a", std::nullopt},
        {u"0x10", std::nullopt},
        {u"1e3", std::nullopt},
        {u"\u00a05", std::nullopt},  // no-break space is no ASCII white space
        {u"\u0663", std::nullopt},   // an Arabic-Indic digit is no ASCII digit
        {u"\uff15", std::nullopt},   // nor is a full-width one
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(AppConfig::parseWholeNumber(text), c.expected) << text.toStdString();
    }
}

TEST(AppConfigTest, ApiUriJoinsWithExactlyOneSlash) {
    const struct {
        const char *base;
        const char *path;
        const char *expected;
    } cases[] = {
        {"http://h:1/", "apis/x", "http://h:1/apis/x"},
        {"http://h:1", "/apis/x", "http://h:1/apis/x"},
        {"http://h:1/base/", "/apis/x", "http://h:1/base/apis/x"},
        {"http://h:1//", "apis/x", "http://h:1//apis/x"},
    };
    for (const auto &c : cases) {
        loadEnv(QStringLiteral("API_BASE_URL=") + QString::fromUtf8(c.base));
        EXPECT_EQ(AppConfig::apiUri(QString::fromUtf8(c.path)).toString().toStdString(), std::string(c.expected))
            << c.base << " + " << c.path;
    }
}

TEST(AppConfigTest, ServerAddressMustBeHttpsOrLoopbackHttp) {
    // An empty base passes, so a missing address is not reported by this check. Plain http passes
    // for localhost, [::1] and 127.x.x.x, but not for a private network address such as 10.0.0.5.
    const struct {
        const char *base;
        bool accepted;
    } cases[] = {
        {"", true},
        {"https://school.example/", true},
        {"http://127.0.0.1:8765", true},
        {"http://localhost:8765/", true},
        {"http://[::1]:8765", true},
        {"http://127.8.9.10", true},
        {"http://school.example", false},
        {"http://10.0.0.5:8765", false},
        {"ftp://school.example", false},
        {"school.example", false},
        {"https://", false},
    };
    for (const auto &c : cases) {
        loadEnv(QStringLiteral("API_BASE_URL=") + QString::fromUtf8(c.base));
        if (c.accepted) {
            EXPECT_NO_THROW(api::requireSecureBaseUrl()) << c.base;
        } else {
            try {
                api::requireSecureBaseUrl();
                ADD_FAILURE() << c.base << " was accepted";
            } catch (const std::runtime_error &e) {
                // The message has to open with the name of the key, so that its reader knows which
                // setting to correct.
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("API_BASE_URL ")) << e.what();
            }
        }
    }
}

TEST(AppConfigTest, PlatformKeyWinsEvenWhenEmpty) {
    const QString suffix = AppConfig::platformSuffix();
    loadEnv(QStringLiteral("UPDATE_FEED_URL=https://feed\nUPDATE_FEED_URL%1=\nUPDATE_CHANNEL=  beta  ").arg(suffix));
    EXPECT_EQ(AppConfig::updateFeedUrl(), QString());
    EXPECT_EQ(AppConfig::updateChannel(), QStringLiteral("beta"));
    loadEnv(QStringLiteral("UPDATE_FEED_URL=https://feed\nUPDATE_CHANNEL%1= linux-beta ").arg(suffix));
    EXPECT_EQ(AppConfig::updateFeedUrl(), QStringLiteral("https://feed"));
    EXPECT_EQ(AppConfig::updateChannel(), QStringLiteral("linux-beta"));
    loadEnv(QStringLiteral("UPDATE_FEED_PUBLIC_KEY= RWQkey \nUPDATE_FEED_PUBLIC_KEY%1=RWQplatform").arg(suffix));
    EXPECT_EQ(AppConfig::updateFeedPublicKey(), QStringLiteral("RWQplatform"));
    loadEnv(QStringLiteral("UPDATE_FEED_PUBLIC_KEY= RWQkey "));
    EXPECT_EQ(AppConfig::updateFeedPublicKey(), QStringLiteral("RWQkey"));
}

}  // namespace
