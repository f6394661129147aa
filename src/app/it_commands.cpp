#include "it_commands.h"

#include "core/config/app_config.h"
#include "core/config/app_env.h"
#include "core/database/existing_database.h"
#include "core/database/local_database.h"
#include "core/services/api_request.h"
#include "features/exam_session/model/pending_submissions.h"
#include "features/exam_session/model/submission_outbox.h"
#include "main.h"
#include "platform/env_file.h"
#include "platform/single_instance.h"
#include "platform/task_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>
#include <set>
#include <tuple>

#include <unistd.h>

namespace veltra::it {

namespace {

const QString kUsage = QStringLiteral(
    "usage: veltra-exam --pending [--json] [--data-dir DIR] | veltra-exam --send-pending [--data-dir DIR]");

// A given data directory replaces only the folder; the file name stays the client's own.
QString databasePath(const Options &options) {
    const QString dir = options.dataDir.isEmpty() ? LocalDatabase::directoryPath() : options.dataDir;
    return QDir(dir).filePath(LocalDatabase::databaseFileName());
}

// A server's answer may echo what it was sent; the key never reaches the terminal.
QString withoutKey(QString text) {
    const QString key = AppConfig::apiKey();
    // Replacing an empty string would make Qt insert the marker around every character, so a
    // missing key leaves the text unchanged.
    if (!key.isEmpty()) text.replace(key, QStringLiteral("[API key]"));
    return text;
}

// What the server wrote (titles, codes, errors) reaches IT's terminal: a control character in it
// would be obeyed (move the cursor, clear a line, set the clipboard), so each is shown as \xHH.
QString printable(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += ch;
    }
    return shown;
}

void printLine(QTextStream &out, const QString &line) { out << printable(line) << Qt::endl; }

// "exam 11 "Cell Structure Quiz", class BIO10-A, student 2026-0001"
QString describe(const PendingSubmission &p) {
    // A missing or blank code falls back to the numeric id, for example "class list 7" here and
    // "user 42" below.
    const QString classPart = p.classCode && !p.classCode->trimmed().isEmpty()
                                  ? QStringLiteral("class ") + p.classCode->trimmed()
                                  : QStringLiteral("class list %1").arg(p.classlistId);
    const QString userPart = p.userCode && !p.userCode->trimmed().isEmpty()
                                 ? QStringLiteral("student ") + p.userCode->trimmed()
                                 : QStringLiteral("user %1").arg(p.userId);
    // The three texts go into one arg call, so a "%3" inside an exam title is not taken for a
    // placeholder.
    return QStringLiteral("exam %1 \"%2\", %3, %4").arg(p.examId).arg(p.examTitle, classPart, userPart);
}

// The stored local timestamp to the second, "2026-03-15 10:42:07".
QString shownTime(const QString &stamp) { return stamp.left(19).replace(u'T', u' '); }

QString pendingLine(const PendingSubmission &p) {
    QString line = describe(p);
    if (p.leftOpen) return line + QStringLiteral(", left open and can no longer be continued, not queued yet");
    if (!p.outboxId) return line + QStringLiteral(", closed by its time limit, not queued yet");
    line += QStringLiteral(", queued %1, %2 failed %3")
                .arg(shownTime(p.queuedAt.value_or(QString())))
                .arg(p.failedSends)
                .arg(p.failedSends == 1 ? QStringLiteral("send") : QStringLiteral("sends"));
    if (p.lastError && !p.lastError->trimmed().isEmpty())
        line += QStringLiteral(", last error: ") + SubmissionSender::shorten(withoutKey(p.lastError->simplified()), 160);
    return line;
}

QString waitingSummary(std::size_t count) {
    if (count == 0) return QStringLiteral("No submissions waiting to be sent.");
    if (count == 1) return QStringLiteral("1 submission waiting to be sent.");
    return QStringLiteral("%1 submissions waiting to be sent.").arg(count);
}

// An absent text becomes null rather than a missing field, so each item has the same keys.
nlohmann::ordered_json optionalText(const std::optional<QString> &text) {
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

QString asJson(const std::vector<PendingSubmission> &pending) {
    auto list = nlohmann::ordered_json::array();
    for (const auto &p : pending) {
        nlohmann::ordered_json item;
        item["user_id"] = p.userId;
        item["user_code"] = optionalText(p.userCode);
        item["classlist_id"] = p.classlistId;
        item["class_code"] = optionalText(p.classCode);
        item["exam_id"] = p.examId;
        item["exam_title"] = p.examTitle.toStdString();
        item["outbox_id"] = p.outboxId ? nlohmann::ordered_json(*p.outboxId) : nlohmann::ordered_json(nullptr);
        item["state"] = p.outboxId ? "queued" : p.leftOpen ? "left_open" : "closed_by_time_limit";
        item["queued_at"] = optionalText(p.queuedAt);
        item["failed_sends"] = p.failedSends;
        item["last_error"] = optionalText(p.lastError ? std::optional(withoutKey(*p.lastError)) : std::nullopt);
        list.push_back(std::move(item));
    }
    // As ASCII: JSON escapes the control characters below 0x20, and this escapes the rest too.
    return QString::fromStdString(list.dump(2, ' ', true));
}

// The file's pending submissions, or nothing after one line on err.
QCoro::Task<std::optional<std::pair<std::shared_ptr<LocalDatabase>, std::vector<PendingSubmission>>>>
openAndRead(const Options &options, DatabaseAccess access, QTextStream &err) {
    const QString path = databasePath(options);
    // The lock that keeps a send from running beside the client is the running user's own:
    // another account's file is sent by that account.
    const QFileInfo file(path);
    if (access == DatabaseAccess::readWrite && file.exists() && file.ownerId() != ::geteuid()) {
        err << QStringLiteral("veltra-exam: %1 belongs to %2; send it as that user (su - %2 -c 'veltra-exam "
                              "--send-pending')")
                   .arg(path, file.owner())
            << Qt::endl;
        co_return std::nullopt;
    }
    std::shared_ptr<LocalDatabase> database;
    std::vector<PendingSubmission> pending;
    QString failure;
    try {
        auto opening = openExistingDatabase(path, access);
        database = co_await std::move(opening);
        const DateTime now = nowDateTime();
        auto reading =
            database->run([now](platform::sqlite::Connection &c) { return readPendingSubmissions(c, now); });
        pending = co_await std::move(reading);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what()).simplified();
    }
    if (!failure.isEmpty()) {
        err << QStringLiteral("veltra-exam: ") << failure << Qt::endl;
        co_return std::nullopt;
    }
    co_return std::make_pair(std::move(database), std::move(pending));
}

}  // namespace

// An unknown argument is reported only if no earlier error was found.
Options parseArguments(const QStringList &args) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QStringLiteral("--pending") || a == QStringLiteral("--send-pending")) {
            const Command c = a == QStringLiteral("--pending") ? Command::pending : Command::sendPending;
            if (o.command != Command::none && o.command != c) o.error = QStringLiteral("choose one of --pending and --send-pending");
            o.command = c;
        } else if (a == QStringLiteral("--json")) {
            o.json = true;
        } else if (a == QStringLiteral("--data-dir") || a.startsWith(QStringLiteral("--data-dir="))) {
            QString dir = a.mid(QStringLiteral("--data-dir=").size());
            // The separate form takes the next argument and steps over it, so the loop does not
            // read the directory as an option. As the last argument it yields an empty directory
            // and the error below.
            if (a == QStringLiteral("--data-dir")) dir = i + 1 < args.size() ? args.at(++i) : QString();
            if (dir.isEmpty()) o.error = QStringLiteral("--data-dir needs a directory");
            o.dataDir = dir;
        } else if (o.error.isEmpty()) {
            o.error = QStringLiteral("unknown argument ") + a;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (o.command == Command::sendPending && o.json && o.error.isEmpty())
        o.error = QStringLiteral("--json goes with --pending only");
    // Without a command the arguments are the client's own.
    if (o.command == Command::none) o.error.clear();
    return o;
}

QCoro::Task<int> listPending(Options options, QTextStream &out, QTextStream &err) {
    auto opening = openAndRead(options, DatabaseAccess::readOnly, err);
    auto opened = co_await std::move(opening);
    if (!opened) co_return 2;
    const auto &pending = opened->second;
    if (options.json) {
        out << asJson(pending) << Qt::endl;
        co_return 0;
    }
    for (const auto &p : pending) printLine(out, pendingLine(p));
    out << waitingSummary(pending.size()) << Qt::endl;
    co_return 0;
}

QCoro::Task<int> sendPending(Options options, QTextStream &out, QTextStream &err) {
    try {
        api::requireSecureBaseUrl();
    } catch (const std::exception &e) {
        err << QStringLiteral("veltra-exam: ") << QString::fromUtf8(e.what()) << Qt::endl;
        co_return 2;
    }
    // Held while sending, so that "Resubmit" never sends the same attempt at the same time: a
    // client started meanwhile reports that it is already running.
    platform::SingleInstance client(clientInstanceName());
    if (!client.tryLock()) {
        err << QStringLiteral("veltra-exam: the client of this user is running; close it, then send again")
            << Qt::endl;
        co_return 2;
    }
    auto opening = openAndRead(options, DatabaseAccess::readWrite, err);
    auto opened = co_await std::move(opening);
    if (!opened) co_return 2;
    auto &[database, pending] = *opened;
    auto http = std::make_shared<QNetworkAccessManager>();
    SubmissionOutbox outbox(database, http, std::make_shared<platform::SystemClock>());
    // "Resubmit" sends the newest unsent row of an attempt: one send per attempt.
    std::set<std::tuple<qint64, qint64, qint64>> done;
    int sent = 0;
    int failed = 0;
    for (const auto &p : pending) {
        if (!done.insert({p.userId, p.classlistId, p.examId}).second) continue;
        QString failure;
        if (!p.waitingForSubmission) {
            failure = QStringLiteral("This exam is not waiting for submission.");
        } else {
            try {
                auto resending = outbox.resendPendingSubmission(p.classlistId, p.examId, p.userId);
                const SubmissionSendReport report = co_await std::move(resending);
                if (!report.accepted()) failure = report.failure;
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        if (failure.isEmpty()) {
            ++sent;
            printLine(out, QStringLiteral("sent: ") + describe(p));
        } else {
            ++failed;
            printLine(out, QStringLiteral("failed: ") + describe(p) + QStringLiteral(": ") +
                               withoutKey(failure.simplified()));
        }
    }
    if (sent + failed == 0) out << waitingSummary(0) << Qt::endl;
    else out << QStringLiteral("%1 sent, %2 failed.").arg(sent).arg(failed) << Qt::endl;
    co_return failed == 0 ? 0 : 1;
}

// argc is a reference because QCoreApplication keeps one to it and may change it.
std::optional<int> runFromCommandLine(int &argc, char **argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const Options options = parseArguments(args);
    // Returns before an application object is created, as a process can have only one and the
    // client needs its own.
    if (options.command == Command::none) return std::nullopt;
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!options.error.isEmpty()) {
        err << QStringLiteral("veltra-exam: ") << options.error << Qt::endl << kUsage << Qt::endl;
        return 2;
    }
    // Needed before the network and the event loop are used; the core variant requires no display.
    QCoreApplication app(argc, argv);
    // The sender's own warnings repeat what the command prints for each row.
    QLoggingCategory::setFilterRules(QStringLiteral("veltra.*.warning=false"));
    auto &environment = platform::EnvStore::instance();
    try {
        environment.load(environmentFilePath());
    } catch (const std::exception &e) {
        err << QStringLiteral("veltra-exam: cannot read the settings: ") << QString::fromUtf8(e.what()) << Qt::endl;
        return 2;
    }
    // A bad line in the settings is reported but does not stop the command.
    for (const auto &problem : environment.problems())
        err << QStringLiteral("veltra-exam: %1 line %2: %3")
                   .arg(AppEnvironmentConfig::fileName())
                   .arg(problem.line)
                   .arg(problem.reason)
            << Qt::endl;
    LocalDatabase::configureDatabaseFactory();
    // The coroutines hold out and err by reference; both outlive them because the wait below
    // blocks until the command ends.
    auto running = options.command == Command::pending ? listPending(options, out, err) : sendPending(options, out, err);
    // The largest int serves as the limit, so a long series of sends is not cut short.
    return platform::waitFor(std::move(running), std::numeric_limits<int>::max());
}

}  // namespace veltra::it
