#pragma once

#include "platform/updates/feed_update_framework.h"
#include "support/fake_http_server.h"
#include "support/update_feed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace veltra::platform {

using test::readFile;
using test::writeFile;

// An installation of version 1.0.0 in a temporary root, with a feed directory beside it and a
// 3 MB package of release 1.1.0 to publish there.
class FeedUpdateFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;

    FeedUpdateOptions options() const;
    // The feed at `location` (the feed directory unless given), read with `publicKey`.
    FeedSettings settings(const QString &location = QString(), const QString &publicKey = QString()) const;
    QString packagesDir() const { return QDir(root_).filePath(QStringLiteral("packages")); }
    QStringList packagesContent() const;
    QString indexPath(const QString &channel = QStringLiteral("linux")) const;
    // Writes the index and the package into the feed directory.
    void publish(const QByteArray &index, const QString &channel = QStringLiteral("linux"));
    // Publishes release 1.1.0 as a package of an installation whose manifest says manifestVersion.
    void publishInstallation(const char *manifestVersion, const QByteArray &program);
    // The feed directory's files, served below /updates of a loopback server (404 elsewhere).
    QString serveFeedDirectory(test::FakeHttpServer &server) const;

    QTemporaryDir dir_;
    QString root_, feedDir_;
    QByteArray package_;
    const QString fileName_ = QStringLiteral("veltra-exam-1.1.0-full.tar.gz");
};

// Expects `step` to throw UpdateError whose text contains `cause`.
void expectUpdateError(const std::function<void()> &step, const QString &cause);

}  // namespace veltra::platform
