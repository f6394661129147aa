// The IT commands over a real database file and the in-process test server: what they print,
// their exit codes and the rows they leave.
#include "it_commands_fixture.h"

#include "main.h"
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace veltra;
using namespace veltra::test;
using Delivery = FakeHttpServer::Answer::Delivery;

namespace {

// Used for the configuration, the expected header and the search for leaks in the output. The 500
// answer below repeats the same text in its body, so the two have to be changed together.
const QString kKey = QStringLiteral("k-123");

// Exam 42 "Final" of class 7 (code BIO-7) for user 5 (code U-5), three questions, its
// submission queued after one refused send.
void queueFailedSubmission(ExamDb &d, qint64 examId = 42) {
    // The class and the account are added only once, so the helper can be called for several exams
    // in the same database.
    if (d.count(tables::classList) == 0) {
        d.addClass({7, QStringLiteral("Biology"), QStringLiteral("BIO-7")});
        d.addAccount({5, QStringLiteral("alice"), QStringLiteral("x")});
    }
    d.addExam(examId, 7, {{"term", examId == 42 ? "Final" : "Midterm"}, {"time_limit", 30}});
    // Question ids are derived from the exam id so that exams don't share any: 42 gives 421 and
    // 422, 43 gives 431 and 432.
    d.addItems(examId, {examId * 10 + 1, examId * 10 + 2});
    sync(d.repo->openSession(startRequest(examId)));
    const auto result = sync(d.repo->submitSession(startRequest(examId), {{examId * 10 + 1, "answer"}}, 10,
                                                   nowDateTime()));
    // The caller must have set the server to fail or be unreachable before this call, because an
    // accepted send would leave nothing waiting.
    ASSERT_EQ(result.outcome, ExamSubmissionOutcome::savedLocally);
}

QByteArray fileDigest(const QString &path) {
    QFile f(path);
    // A missing file and a directory both give an empty digest, so comparing before and after also
    // works where there is no file to read.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lets the system choose a free port and gives it up again on return, when the probe is destroyed.
// Connecting to it is then refused as long as nothing else takes it.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

TEST(ItCommands, SendPendingOverEveryOutcomeOfTheServer) {
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        Delivery delivery;
        bool refused;
        int exitCode;
        QString line;  // after "exam 42 "Final", class BIO-7, student U-5"
    };
    const QString row = QStringLiteral("exam 42 \"Final\", class BIO-7, student U-5");
    const Case cases[] = {
        {"200", 200, R"({"status":"ok"})", Delivery::complete, false, 0, "sent: " + row},
        // The server echoing the key must not put it on the terminal.
        {"500", 500, "Internal error for k-123", Delivery::complete, false, 1,
         "failed: " + row + ": Server returned 500: Internal error for [API key]"},
        {"302", 302, "Moved", Delivery::complete, false, 1, "failed: " + row + ": Server returned 302: Moved"},
        {"time-out", 200, "", Delivery::held, false, 1, "failed: " + row + ": Request timed out after 1 seconds"},
        {"refused", 200, "", Delivery::complete, true, 1, "failed: " + row + ": Connection refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        FakeHttpServer::Answer answer{c.status, QByteArray("text/plain"), c.body, {}, c.delivery};
        // The redirect points back to the same server, so a request that followed it would show up
        // in the count of requests below.
        if (c.status == 302) answer.headers = {{"Location", server.baseUrl().toLatin1() + "/landing"}};
        // First the server fails, so that the submission gets queued; the answer under test takes
        // its place only after that. In the refused case the queuing send already meets the closed
        // port.
        server.fallback = {500, QByteArray("text/plain"), "down"};
        const QString url = c.refused ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort()) : server.baseUrl();
        ExamDb d(envFor(url, kKey, 1));
        queueFailedSubmission(d);
        // Taken before the command runs, since the request must carry the queued text byte for
        // byte.
        const QString payload = d.scalar("SELECT payload_json FROM submission_outbox").toString();
        // Drops the request that queued the submission, so what is counted later belongs to the
        // command alone.
        server.requests.clear();
        server.fallback = answer;

        const CommandRun r = run({"--send-pending"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        // One line for the submission, then the totals. The exit code is 0 only if nothing failed.
        EXPECT_EQ(r.out, c.line + (c.exitCode == 0 ? "\n1 sent, 0 failed.\n" : "\n0 sent, 1 failed.\n"));
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.contains(kKey));

        const auto outbox = d.query("SELECT * FROM submission_outbox");
        ASSERT_EQ(outbox.size(), 1u);
        const auto attempt = d.attemptRow();
        EXPECT_EQ(attempt.value("exam_status_id").toInt(), 1);
        if (c.exitCode == 0) {
            // The 1 comes from the send that queued the submission; success adds nothing to the
            // count, while another failure brings it to 2.
            EXPECT_EQ(outbox[0].value("attempts").toInt(), 1);
            EXPECT_TRUE(outbox[0].value("last_error").isNull());
            EXPECT_FALSE(outbox[0].value("submitted_at").isNull());
            EXPECT_EQ(attempt.value("transmission_status_id").toInt(), 1);
            EXPECT_EQ(attempt.value("submitted_at"), outbox[0].value("submitted_at"));
        } else {
            EXPECT_EQ(outbox[0].value("attempts").toInt(), 2);
            // The printed line hides the key, so the stored error gets the same replacement before
            // the two are compared. This holds whether the key was masked on storing or on
            // printing.
            EXPECT_TRUE(c.line.endsWith(outbox[0].value("last_error").toString().replace(kKey, "[API key]")));
            EXPECT_TRUE(outbox[0].value("submitted_at").isNull());
            EXPECT_EQ(attempt.value("transmission_status_id").toInt(), 0);
            EXPECT_TRUE(attempt.value("submitted_at").isNull());
        }
        // In the refused case the address belonged to the closed port, so this server has seen
        // nothing. An answer that is held back still counts as one received request.
        if (!c.refused) {
            ASSERT_EQ(server.requests.size(), 1);
            EXPECT_EQ(QString::fromUtf8(server.requests.front().body), payload);
            EXPECT_EQ(server.requests.front().header("x-api-key"), kKey.toUtf8());
        }
    }
}

TEST(ItCommands, ListsEveryWaitingSubmissionAndSendsThemAsResubmitDoes) {
    FakeHttpServer server;
    // The line break in the body tells the two output forms apart: the text listing prints it as a
    // space to keep one line per submission, the JSON keeps it.
    server.fallback = {500, QByteArray("text/plain"), "Internal\nerror"};
    ExamDb d(envFor(server.baseUrl(), kKey));
    queueFailedSubmission(d, 42);
    queueFailedSubmission(d, 43);
    // Exam 44 ran out of time and the client was closed before the student submitted: nothing
    // was queued, and "Resubmit" would build and send it.
    d.addExam(44, 7, {{"time_limit", 30}});
    d.addItems(44, {441});
    sync(d.repo->openSession(startRequest(44)));
    sync(d.repo->saveAnswer(startRequest(44), 441, "kept", nowDateTime()));
    sync(d.repo->closeAttemptForTimeout(startRequest(44), 30, nowDateTime()));
    // A row broken on the disk.
    d.execute("UPDATE submission_outbox SET payload_json = ? WHERE exam_id = 43", {"[{\"user_id\":5,"});
    const QString dataDir = QFileInfo(LocalDatabase::resolveDatabasePath()).absolutePath();
    const QString file = LocalDatabase::resolveDatabasePath();
    // Taken after the last change made by the setup, so any later difference would come from the
    // commands.
    const QByteArray before = fileDigest(file);
    const QString queuedAt = d.scalar("SELECT created_at FROM submission_outbox WHERE exam_id = 42").toString();

    CommandRun r = run({"--pending", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 0);
    // The first 19 characters hold date and time to the second, and the T between them becomes a
    // space: 2026-03-02T10:00:00.123 would print as 2026-03-02 10:00:00.
    const QString when = queuedAt.left(19).replace('T', ' ');
    EXPECT_EQ(r.out, QStringLiteral("exam 42 \"Final\", class BIO-7, student U-5, queued %1, 1 failed send, "
                                    "last error: Server returned 500: Internal error\n"
                                    "exam 43 \"Midterm\", class BIO-7, student U-5, queued %2, 1 failed send, "
                                    "last error: Server returned 500: Internal error\n"
                                    "exam 44 \"Exam 44\", class BIO-7, student U-5, closed by its time limit, "
                                    "not queued yet\n"
                                    "3 submissions waiting to be sent.\n")
                         .arg(when, d.scalar("SELECT created_at FROM submission_outbox WHERE exam_id = 43")
                                        .toString()
                                        .left(19)
                                        .replace('T', ' ')));
    EXPECT_EQ(r.err, "");

    // Uses the spelling with an equals sign, while the run before gave the directory as a separate
    // argument; both must lead to the same file.
    r = run({"--pending", "--json", "--data-dir=" + dataDir});
    EXPECT_EQ(r.exitCode, 0);
    const auto json = nlohmann::json::parse(r.out.toStdString());
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["exam_id"], 42);
    EXPECT_EQ(json[0]["exam_title"], "Final");
    EXPECT_EQ(json[0]["class_code"], "BIO-7");
    EXPECT_EQ(json[0]["user_code"], "U-5");
    // JSON carries the timestamp as it is stored, without the shortening done for the text
    // listing.
    EXPECT_EQ(json[0]["queued_at"], queuedAt.toStdString());
    EXPECT_EQ(json[0]["failed_sends"], 1);
    EXPECT_EQ(json[0]["last_error"], "Server returned 500: Internal\nerror");
    // Exam 44 has no outbox row, so the fields taken from one are null. It is still listed, since
    // sending would build its payload.
    EXPECT_TRUE(json[2]["outbox_id"].is_null());
    EXPECT_TRUE(json[2]["queued_at"].is_null());
    // Compares the bytes of the file after both listings, which would reveal even a write that
    // left the rows unchanged.
    EXPECT_EQ(fileDigest(file), before) << "listing never writes";

    server.requests.clear();
    server.fallback = {200, QByteArray("application/json"), R"({"status":"ok"})"};
    r = run({"--send-pending", "--data-dir", dataDir});
    // One failure is enough for exit code 1, although the two other submissions were sent. The
    // broken row must not keep exam 44, which comes after it, from being tried.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "sent: exam 42 \"Final\", class BIO-7, student U-5\n"
                     "failed: exam 43 \"Midterm\", class BIO-7, student U-5: The queued answers are not valid JSON; "
                     "they were not sent.\n"
                     "sent: exam 44 \"Exam 44\", class BIO-7, student U-5\n"
                     "2 sent, 1 failed.\n");
    ASSERT_EQ(server.requests.size(), 2) << "the broken row is never sent";
    // Index 1 is exam 44: sending follows the order of the listing, and exam 43 never reached the
    // server.
    EXPECT_TRUE(server.requests[1].body.contains("\"exam_id\":44,\"exam_item_id\":441,"));
    EXPECT_TRUE(server.requests[1].body.contains("\"responses\":\"kept\""));
    // Refusing to send the broken text counts as a failed send too, so the counter goes from 1 to
    // 2 and the attempt keeps waiting.
    EXPECT_EQ(d.scalar("SELECT attempts FROM submission_outbox WHERE exam_id = 43").toInt(), 2);
    EXPECT_EQ(d.scalar("SELECT transmission_status_id FROM exam_attempts WHERE exam_id = 43").toInt(), 0);
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM exam_attempts WHERE transmission_status_id = 1").toInt(), 2);

    r = run({"--pending", "--data-dir", dataDir});
    // The reason for the latest failure has replaced the server's message from the first send, and
    // the total is now worded in the singular.
    EXPECT_TRUE(r.out.endsWith("last error: The queued answers are not valid JSON; they were not sent.\n"
                               "1 submission waiting to be sent.\n"))
        << r.out.toStdString();
    d.execute("DELETE FROM submission_outbox WHERE exam_id = 43");
    // Deleting the row is not enough to empty the list: a closed attempt without one would be
    // listed like exam 44, so it is also marked as transmitted.
    d.execute("UPDATE exam_attempts SET transmission_status_id = 1 WHERE exam_id = 43");
    r = run({"--send-pending", "--data-dir", dataDir});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "No submissions waiting to be sent.\n");
    // Without a directory the command reads the client's own location, which the test set up in
    // the same database file.
    r = run({"--pending"});
    EXPECT_EQ(r.out, "No submissions waiting to be sent.\n");
}

// Whatever is wrong with the file, both commands say so in one line and leave it as it was.
TEST(ItCommands, AnUnusableDatabaseIsReportedAndLeftAlone) {
    SandboxEnvironment sandbox(envFor(QStringLiteral("http://127.0.0.1:9")));
    // Needed before the case that creates a database through the default factory.
    LocalDatabase::configureDatabaseFactory();
    const QString dir = QDir(sandbox.root()).filePath("lab");
    QDir().mkpath(dir);
    // The commands look for exactly this name inside the directory they are given, so the test has
    // to use the same one.
    const QString file = QDir(dir).filePath("runtime_state.bin");
    struct Case {
        const char *name;
        std::function<void()> make;  // nothing: no file at all
        // Only the start of the message; where a file cannot be read, the cause follows after the
        // colon.
        QString message;
    };
    const Case cases[] = {
        {"missing", [] {}, "no database file at " + file},
        {"not SQLite", [&] {
             // The file is closed when f goes out of scope, so all 4096 bytes are on the disk
             // before the digest is taken.
             QFile f(file);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'z'));
         },
         "cannot read " + file + ": "},
        {"a directory", [&] { QDir().mkpath(file); }, file + " is not a file"},
        {"SQLite without the client's tables", [&] {
             // A valid database holding one of the expected table names, so that the error must
             // come from looking for exam_attempts and not from failing to open the file.
             platform::sqlite::OpenOptions options;
             options.version = 1;
             options.onCreate = [](platform::sqlite::Connection &c, int) {
                 c.executeScript("CREATE TABLE submission_outbox (id INTEGER)");
             };
             sync(platform::sqlite::DatabaseFactory::defaultFactory().openDatabase(file, options));
         },
         file + " is not a Veltra Exam database (it has no exam_attempts table)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case made, including the directory that bears the file's name,
        // so each case starts with an empty folder.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        c.make();
        const QByteArray before = fileDigest(file);
        for (const char *command : {"--pending", "--send-pending"}) {
            const CommandRun r = run({command, "--data-dir", dir});
            EXPECT_EQ(r.exitCode, 2) << command;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_TRUE(r.err.startsWith("veltra-exam: " + c.message)) << r.err.toStdString();
            // A single line break means a single line, even when the cause comes from the database
            // library.
            EXPECT_EQ(r.err.count('\n'), 1) << command;
            EXPECT_EQ(fileDigest(file), before) << command;
            // The folder may hold the file itself or nothing. A journal beside a database, or a
            // database newly created for the missing case, would change the count.
            EXPECT_EQ(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(),
                      QFileInfo::exists(file) ? 1 : 0)
                << "nothing created beside it";
        }
    }
    // The client's own location, never created by a look.
    const CommandRun r = run({"--pending"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(LocalDatabase::directoryPath()));
}

TEST(ItCommands, ArgumentsNameOneCommand) {
    struct Case {
        QStringList args;
        it::Command command;
        bool json;
        QString dataDir;
        QString error;
    };
    // An error does not reset the other fields: with both commands given, the later one is stored
    // along with the complaint, and --json stays true beside --send-pending. The fields are thus
    // meaningful only once error has been found empty.
    const Case cases[] = {
        {{}, it::Command::none, false, "", ""},
        {{"--data-dir", "/x"}, it::Command::none, false, "/x", ""},  // the client's own
        {{"--pending"}, it::Command::pending, false, "", ""},
        {{"--json", "--pending", "--data-dir=/home/a"}, it::Command::pending, true, "/home/a", ""},
        {{"--send-pending", "--data-dir", "/home/b"}, it::Command::sendPending, false, "/home/b", ""},
        {{"--send-pending", "--json"}, it::Command::sendPending, true, "", "--json goes with --pending only"},
        {{"--pending", "--send-pending"}, it::Command::sendPending, false, "", "choose one of --pending and --send-pending"},
        {{"--pending", "--data-dir"}, it::Command::pending, false, "", "--data-dir needs a directory"},
        {{"--pending", "extra"}, it::Command::pending, false, "", "unknown argument extra"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const it::Options o = it::parseArguments(c.args);
        EXPECT_EQ(o.command, c.command);
        EXPECT_EQ(o.json, c.json);
        EXPECT_EQ(o.dataDir, c.dataDir);
        EXPECT_EQ(o.error, c.error);
    }
}

// Only the running user's client can be seen, so another account's file is listed but sent only
// by that account.
TEST(ItCommands, AnotherUsersDatabaseIsListedButNotSent) {
    FakeHttpServer server;
    server.fallback = {500, QByteArray("text/plain"), "down"};
    ExamDb d(envFor(server.baseUrl(), kKey));
    queueFailedSubmission(d);
    const QString file = LocalDatabase::resolveDatabasePath();
    // Giving a file to another user needs root rights, so an ordinary user's run stops here. As
    // root the process can still read the file, which leaves the ownership check as the reason for
    // the refusal below.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    const QByteArray before = fileDigest(file);
    server.requests.clear();

    CommandRun r = run({"--send-pending"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.startsWith("veltra-exam: " + file + " belongs to ")) << r.err.toStdString();
    // The refusal comes before any sending, so neither the server nor the file notices the
    // command.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(fileDigest(file), before);
    // The same file may still be listed, because listing changes nothing in it.
    r = run({"--pending"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.endsWith("1 submission waiting to be sent.\n"));
}

// "Resubmit" in a running client and the command must never send the same attempt at once.
TEST(ItCommands, RefusesToSendWhileTheClientOfTheUserRuns) {
    FakeHttpServer server;
    server.fallback = {500, QByteArray("text/plain"), "down"};
    ExamDb d(envFor(server.baseUrl(), kKey));
    queueFailedSubmission(d);
    const QString before = d.dumpAttemptTables();
    server.requests.clear();
    {
        // Takes the lock under the name the real client uses, which is what the command checks.
        // The block around it matters: its end destroys the object and frees the lock for the last
        // send.
        platform::SingleInstance client(clientInstanceName());
        ASSERT_TRUE(client.tryLock());
        ASSERT_TRUE(client.holdsLock());
        CommandRun r = run({"--send-pending"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "veltra-exam: the client of this user is running; close it, then send again\n");
        EXPECT_TRUE(server.requests.isEmpty());
        // The rows are compared as well as the requests, since a refused command must not count as
        // a failed send.
        EXPECT_EQ(d.dumpAttemptTables(), before);
        r = run({"--pending"});
        EXPECT_EQ(r.exitCode, 0) << "listing reads beside the running client";
    }
    server.fallback = {200, QByteArray("application/json"), "{}"};
    // The lock is free by now, so the same command that was refused above goes through and reports
    // success.
    EXPECT_EQ(run({"--send-pending"}).exitCode, 0);
}

// A title, a code or an error from the server reaches IT's terminal: its control characters are
// shown, never obeyed (clear the screen, set the clipboard, return to the line's start).
TEST(ItCommands, ServerTextCannotDriveTheTerminal) {
    FakeHttpServer server;
    server.fallback = {500, QByteArray("text/plain; charset=utf-8"), "down\x1b[2K\xc2\x9b" "1A"};
    ExamDb d(envFor(server.baseUrl(), kKey));
    queueFailedSubmission(d);
    const QString title = QStringLiteral("Final\x1b[2J\x1b]52;c;cm0gLXJmIH4=\x07");
    d.execute("UPDATE exams SET term = ?", {title});
    d.execute("UPDATE class_list SET code = ?", {"BIO\r7\x7f"});
    const QString row = QStringLiteral("exam 42 \"Final\\x1b[2J\\x1b]52;c;cm0gLXJmIH4=\\x07\", class BIO\\x0d7\\x7f, "
                                       "student U-5");
    const auto obeyable = [](const QString &out) {
        return std::any_of(out.begin(), out.end(), [](QChar ch) {
            return (ch.unicode() < 0x20 && ch != u'\n') || (ch.unicode() >= 0x7f && ch.unicode() <= 0x9f);
        });
    };

    CommandRun r = run({"--pending"});
    EXPECT_TRUE(r.out.startsWith(row + ", queued ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("last error: Server returned 500: down\\x1b[2K\\x9b1A\n")) << r.out.toStdString();
    EXPECT_FALSE(obeyable(r.out));
    r = run({"--pending", "--json"});
    EXPECT_FALSE(obeyable(r.out));
    EXPECT_EQ(QString::fromStdString(nlohmann::json::parse(r.out.toStdString())[0]["exam_title"].get<std::string>()),
              title)
        << "the JSON form keeps the text, escaped";
    r = run({"--send-pending"});
    EXPECT_EQ(r.out, "failed: " + row + ": Server returned 500: down\\x1b[2K\\x9b1A\n0 sent, 1 failed.\n");
}
