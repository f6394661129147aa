#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

using veltra::platform::SingleInstance;

// A client started in the user's desktop session and IT's command run through su (which leaves
// XDG_RUNTIME_DIR unset) meet at the same lock.
TEST(SingleInstanceSession, WithoutXdgRuntimeDirTheLoginSessionsDirectoryHoldsTheLock) {
    const QString session = QStringLiteral("/run/user/%1").arg(::getuid());
    if (!QFileInfo(session).isDir()) GTEST_SKIP() << "no login session directory " << session.toStdString();
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const QString name = QStringLiteral("session-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    qputenv("XDG_RUNTIME_DIR", session.toUtf8());
    {
        SingleInstance client(name);
        ASSERT_TRUE(client.tryLock());
        qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(QFileInfo(SingleInstance::lockPath(name)).absolutePath(), session);
        EXPECT_TRUE(SingleInstance::isRunning(name));
        QFile::remove(SingleInstance::lockPath(name));
    }
    if (previous.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", previous);
}
