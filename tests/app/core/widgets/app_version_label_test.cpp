/*
 * Checks that the version label takes its number from the loaded environment, falls back to 0.0.0
 * without one, and shortens its text when narrow.
 */
#include "core/widgets/app_version_label.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(AppVersionLabelTest, ShowsConfiguredVersionOrDefault) {
    veltra::test::loadEnv(QStringLiteral("APP_VERSION=2.4.1"));
    EXPECT_EQ(veltra::AppVersionLabel().text(), QStringLiteral("Version 2.4.1"));
    // The 2.4.1 loaded before must not linger here.
    veltra::test::loadEnv(QStringLiteral("APP_NAME=x"));
    veltra::AppVersionLabel label(veltra::AppVersionLabel::Background::primary);
    EXPECT_EQ(label.fullText(), QStringLiteral("Version 0.0.0"));
    label.resize(30, 20);
    label.show();
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << "cut with an ellipsis when too narrow";
}
