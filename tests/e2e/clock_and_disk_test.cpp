// Faults of the machine the student sits at, made from outside the real client: the system
// clock set back and forward (libfaketime moves the wall clock of the client alone) and the
// disk filling up under its data directory (a small tmpfs).
#include "support/database_file.h"
#include "support/driven_client_process.h"
#include "support/school_server_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cstdio>
#include <memory>

using veltra::test::firstValueIn;
using veltra::test::SchoolServerProcess;
using Client = veltra::test::DrivenClientProcess;

namespace {

// Drives a real client process through a scripted list of steps against a local school server and
// disturbs its surroundings while it runs. A wait-file step holds the client until the test has
// put the fault in place and calls go, so the order of events does not depend on timing. The test
// follows progress through the lines the client prints, then reads the stored answer from the
// client's database file and checks its error output.
const QString kApiKey = QStringLiteral("e2e-key");
// The path of one architecture and library layout; where the file is absent the clock test is
// skipped, not failed.
const QString kFakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");

class ClockAndDiskTest : public ::testing::Test {
protected:
    // The server has to be running before the installation, which needs its base URL. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        server = std::make_unique<SchoolServerProcess>(QStringList{QStringLiteral("--api-key"), kApiKey});
        binDir = dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(Client::install(binDir, server->baseUrl(), kApiKey));
        student = dir.filePath(QStringLiteral("alice"));
        QDir().mkpath(student);
    }

    // Lies under the student's directory, so a second client started with the same directory finds
    // what the first one stored.
    QString dataDir() const { return student + QStringLiteral("/.local/share/VORN/ExamRuntime"); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Truncates, so the clock offset file can be rewritten while a client runs. The file is closed
    // on return, which puts the content in place before the caller signals the client. A failed
    // assertion leaves only this helper, not the calling test.
    static void write(const QString &file, const QByteArray &text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The test's signal to a client waiting in a wait-file step.
    void go(const QString &name) { write(path(name), "go"); }

    // Takes the non-empty response with the highest updated_at. A save made under a set-back clock
    // that lost to an older row with a later stamp would therefore show up as the old text.
    QString storedAnswer() const {
        return firstValueIn(dataDir() + QStringLiteral("/runtime_state.bin"),
                            QStringLiteral("SELECT responses FROM responses_log WHERE responses <> '' ORDER BY updated_at DESC"));
    }

    // "TIMER 29:41" or "TIMER 1:02:03" as seconds.
    static int seconds(const QString &line) {
        // Folds the parts in base 60, which serves both forms: 29:41 is 29 * 60 + 41 = 1781, and
        // 1:02:03 is (1 * 60 + 2) * 60 + 3 = 3723.
        int total = 0;
        for (const QString &part : line.section(u' ', 1).split(u':')) total = total * 60 + part.toInt();
        return total;
    }

    // Declared before the server, so it is destroyed after it and the server is gone when the
    // directory tree is deleted.
    QTemporaryDir dir;
    QString binDir;
    QString student;
    std::unique_ptr<SchoolServerProcess> server;
};

TEST_F(ClockAndDiskTest, TheSystemClockSetBackOrForwardNeitherAddsNorRemovesTime) {
    if (!QFileInfo::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
    const QString offset = path(QStringLiteral("faketime"));
    write(offset, "+0");
    QProcessEnvironment faked;
    faked.insert(QStringLiteral("LD_PRELOAD"), kFakeTime);
    faked.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), offset);
    faked.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    faked.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // A sanitized build wants its runtime first; libfaketime only wraps the clock calls.
    faked.insert(QStringLiteral("ASAN_OPTIONS"),
                 qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    QString before, afterBack, afterForward;
    {
        Client client(binDir, student,
                      {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 start11"),
                       QStringLiteral("type Hello"), QStringLiteral("wait-saved"), QStringLiteral("print-timer"),
                       QStringLiteral("wait-file ") + path(QStringLiteral("back")), QStringLiteral("sleep 2500"),
                       QStringLiteral("print-timer"), QStringLiteral("type  again"), QStringLiteral("wait-saved"),
                       QStringLiteral("wait-file ") + path(QStringLiteral("forward")), QStringLiteral("sleep 2500"),
                       QStringLiteral("print-timer"), QStringLiteral("print-status"), QStringLiteral("idle")},
                      faked);
        before = client.waitForLine(QStringLiteral("TIMER"));
        ASSERT_FALSE(before.isEmpty()) << client.output().toStdString() << client.errors().toStdString();
        write(offset, "-30m");
        go(QStringLiteral("back"));
        afterBack = client.waitForLine(QStringLiteral("TIMER"));
        ASSERT_FALSE(afterBack.isEmpty()) << client.output().toStdString() << client.errors().toStdString();
        // A few seconds passed; half an hour would have been given back without the monotonic count.
        EXPECT_LE(seconds(afterBack), seconds(before)) << before.toStdString() << " / " << afterBack.toStdString();
        EXPECT_GT(seconds(afterBack), seconds(before) - 300) << before.toStdString() << " / " << afterBack.toStdString();
        ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED")).isEmpty()) << client.output().toStdString();
        EXPECT_EQ(storedAnswer(), QStringLiteral("Hello again")) << "typed after the clock went back, and kept";

        write(offset, "+2h");
        go(QStringLiteral("forward"));
        afterForward = client.waitForLine(QStringLiteral("TIMER"));
        EXPECT_GT(seconds(afterForward), seconds(before) - 300) << afterForward.toStdString();
        EXPECT_FALSE(client.waitForLine(QStringLiteral("STATUS")).contains(QStringLiteral("locked")))
            << "the exam did not end at once";
        ASSERT_FALSE(client.waitForLine(QStringLiteral("IDLE")).isEmpty());
        client.signal(SIGKILL);
        client.waitForExit();
        const QString log = client.errors();
        EXPECT_EQ(log.count(QStringLiteral("The system clock was set back by ")), 1) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("The system clock was set forward by ")), 1) << log.toStdString();
    }

    // Restarted with the clock half an hour behind the stamps of the answers saved before.
    write(offset, "-30m");
    Client client(binDir, student,
                  {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 reopen11"),
                   QStringLiteral("type  later"), QStringLiteral("wait-saved"), QStringLiteral("print-timer"),
                   QStringLiteral("quit")},
                  faked);
    ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED")).isEmpty())
        << client.output().toStdString() << client.errors().toStdString();
    const QString reopened = client.waitForLine(QStringLiteral("TIMER"));
    EXPECT_EQ(client.waitForExit(), 0);
    // Typed where the field puts the cursor on opening, after the answer saved before.
    EXPECT_EQ(storedAnswer(), QStringLiteral("Hello again later")) << "the new text replaced the later-stamped one";
    std::printf("countdown: %s at the start, %s after -30m, %s after +2h, %s after a restart at -30m\n",
                qPrintable(before), qPrintable(afterBack), qPrintable(afterForward), qPrintable(reopened));
}

TEST_F(ClockAndDiskTest, AnAnswerTypedOnAFullDiskIsWrittenOnceThereIsSpace) {
    // The mount point must exist, and be covered by the small file system, before the client
    // creates its database there.
    QDir().mkpath(dataDir());
    if (::mount("tmpfs", dataDir().toUtf8().constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    // Declared before the client, so it runs after the client is gone, and also when an assertion
    // leaves the test early. The lazy detach works even if a file there is still open, and it
    // comes before the fixture deletes the directory.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toUtf8().constData(), MNT_DETACH); }
    } unmount{dataDir()};

    Client client(binDir, student,
                  {QStringLiteral("signin alice alice123"), QStringLiteral("open 1 11 start11"),
                   QStringLiteral("type Hello"), QStringLiteral("wait-saved"),
                   QStringLiteral("wait-file ") + path(QStringLiteral("full")), QStringLiteral("type  world"),
                   QStringLiteral("wait-status Unable"), QStringLiteral("wait-file ") + path(QStringLiteral("space")),
                   QStringLiteral("wait-saved"), QStringLiteral("print-answer"), QStringLiteral("quit")});
    // The first answer has to be on disk before the space is taken, since the test later expects
    // it to survive.
    ASSERT_FALSE(client.waitForLine(QStringLiteral("SAVED")).isEmpty())
        << client.output().toStdString() << client.errors().toStdString();

    // Everything that is left of the file system goes to a filler file.
    const QString filler = dataDir() + QStringLiteral("/filler");
    {
        QFile f(filler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // The flush matters: write alone may only fill QFile's buffer, and the full disk would go
        // unnoticed. The loop ends at the first block that does not fit.
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    go(QStringLiteral("full"));
    EXPECT_EQ(client.waitForLine(QStringLiteral("STATUS")), QStringLiteral("STATUS Unable to save this answer locally."))
        << client.output().toStdString() << client.errors().toStdString();
    EXPECT_EQ(storedAnswer(), QStringLiteral("Hello")) << "the file keeps the last answer it could write";

    ASSERT_TRUE(QFile::remove(filler));
    go(QStringLiteral("space"));
    // No type step follows the failure in the script, so this save must come from the client
    // trying again by itself.
    EXPECT_FALSE(client.waitForLine(QStringLiteral("SAVED")).isEmpty()) << "written without another key";
    EXPECT_EQ(client.waitForLine(QStringLiteral("ANSWER")), QStringLiteral("ANSWER Hello world"));
    // Wait for the end before reading the log, so that the count below covers the whole run.
    EXPECT_EQ(client.waitForExit(), 0);
    EXPECT_EQ(storedAnswer(), QStringLiteral("Hello world"));
    const QString log = client.errors();
    // Exactly one entry, however many attempts fail while the disk stays full.
    EXPECT_EQ(log.count(QStringLiteral("Saving an answer failed")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Saving an answer failed: ")) && log.contains(QStringLiteral("database or disk is full")))
        << log.toStdString();
}

}  // namespace
