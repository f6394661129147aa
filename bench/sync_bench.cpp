// A first synchronisation of the demo school and of the generated school from the local school
// server into a new database file, with its split, peak memory, and in the same run the floor:
// the plain transfer of the nine bodies, a plain SQLite bulk insert of the same rows in one
// transaction, and the same number of bcrypt hashes divided over the cores. Prints figures.
//
// sync_bench [--demo] [--generated] [--scale F] [--without-hashing]
//
// Default: both schools, scale 1. --without-hashing serves the schools with every teacher
// password null (the bodies are dumped, changed and served from a directory), so a run shows
// the download, parsing, memory and writing without the minutes of cost-10 hashing.
#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "core/services/bcrypt.h"
#include "core/services/database_sync_service.h"
#include "platform/env_file.h"
#include "platform/task_util.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <fstream>
#include <string>

using namespace veltra;

namespace {

// Finds the line that starts with the field name and a colon, for example "VmRSS:   61234 kB";
// stol skips the blanks and stops before the unit. Returns -1 when no line matches.
long procStatusKb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Makes VmHWM start again from the current resident size.
void resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

QString serverBinary() {
    const QString fromEnv = qEnvironmentVariable("VELTRA_BUILD_DIR");
    const QString build = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/.." : fromEnv;
    return QDir(build).filePath("tools/school_server/school_server");
}

// Runs school_server for as long as the object lives: the constructor returns once the port is
// known, the destructor ends the process. Port 0 lets the system choose a free port, which the
// server reports as its first line.
struct Server {
    QProcess process;
    int port = 0;
    explicit Server(const QStringList &args) {
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(serverBinary(), QStringList{"--port", "0", "--quiet"} + args);
        // A read may bring part of a line, so pieces are joined until the newline. If the server
        // ends early or is silent for 300 s, waitForReadyRead returns false and the missing PORT
        // line ends the program. "PORT 43121" gives 43121.
        QByteArray line;
        while (!line.contains('\n') && process.waitForReadyRead(300000)) line += process.readLine();
        if (!line.startsWith("PORT ")) {
            std::fprintf(stderr, "school_server did not start (%s)\n", qPrintable(serverBinary()));
            std::exit(1);
        }
        port = line.mid(5).trimmed().toInt();
    }
    ~Server() {
        process.terminate();
        process.waitForFinished(10000);
    }
};

// The school's bodies dumped into dir with the three exam passwords of every exam set to null;
// returns the server arguments that serve them.
QStringList withoutPasswords(const QStringList &schoolArgs, const QString &dir) {
    QProcess dump;
    dump.setStandardErrorFile(QProcess::nullDevice());
    dump.start(serverBinary(), schoolArgs + QStringList{"--dump", dir});
    if (!dump.waitForFinished(600000) || dump.exitCode() != 0) {
        std::fprintf(stderr, "school_server could not dump the school\n");
        std::exit(1);
    }
    QFile file(QDir(dir).filePath("api_exams.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no api_exams.json in the dump\n");
        std::exit(1);
    }
    // ordered_json keeps the keys in the order of the dump, where plain json would sort them by
    // name.
    auto body = nlohmann::ordered_json::parse(file.readAll().toStdString());
    file.close();
    // The rows are the body itself or its "data" member; the reference makes the edits below land
    // in body, which is written back whole.
    auto &rows = body.is_object() ? body["data"] : body;
    for (auto &row : rows)
        for (const char *column : {"exam_password", "reopen_password", "extension_password"}) row[column] = nullptr;
    // The destructor of file flushes the text on return, before runSchool starts the server on
    // this directory.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::fromStdString(body.dump()));
    return {"--data-dir", dir};
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Floor 1: the nine GETs, bodies read and nothing else.
QCoro::Task<std::vector<QByteArray>> plainTransfer(QNetworkAccessManager &http, QString base) {
    // Filled in the order of tables(), one request after the other; plainInsert pairs bodies and
    // tables by that index.
    std::vector<QByteArray> bodies;
    for (const auto &t : DatabaseSyncService::tables()) {
        QNetworkRequest request(QUrl(base + t.endpoint));
        QNetworkReply *reply = http.get(request);
        auto awaitable = qCoro(reply);
        auto finished = awaitable.waitForFinished();
        co_await std::move(finished);
        bodies.push_back(reply->readAll());
        reply->deleteLater();
    }
    co_return bodies;
}

// Floor 2: the same rows straight into a new file through the SQLite C API, one transaction.
double plainInsert(const std::vector<QByteArray> &bodies, const QString &path) {
    using Json = nlohmann::json;
    // Parsing and creating the tables come before the clock starts, so the figure is the insert
    // and its commit alone. parsed has to outlive the inserts, because strings are bound without a
    // copy.
    std::vector<Json> parsed;
    for (const QByteArray &b : bodies) {
        Json j = Json::parse(b.constBegin(), b.constEnd());
        parsed.push_back(j.is_object() ? std::move(j["data"]) : std::move(j));
    }
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    for (const QString &sql : AppDatabaseSchema::createStatements())
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const auto &table = DatabaseSyncService::tables().at(i);
        QStringList marks;
        std::vector<std::string> names;
        for (const QString &c : table.columns) {
            marks << "?";
            names.push_back(c.toStdString());
        }
        const QByteArray sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                   .arg(table.tableName, table.columns.join(", "), marks.join(", "))
                                   .toUtf8();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        for (const Json &row : parsed.at(i)) {
            // Makes the statement ready to run again but keeps the values bound for the previous
            // row, so the loop below binds every column, with NULL for a missing key as well as
            // for a JSON null.
            sqlite3_reset(st);
            for (size_t c = 0; c < names.size(); ++c) {
                const auto it = row.find(names[c]);
                const int index = int(c) + 1;
                // The order of the tests matters: is_number() is also true for integers, so the
                // integer test comes first and keeps large ids out of double, which cannot hold
                // every integer beyond 2^53.
                if (it == row.end() || it->is_null()) sqlite3_bind_null(st, index);
                else if (it->is_number_integer()) sqlite3_bind_int64(st, index, it->get<std::int64_t>());
                else if (it->is_number()) sqlite3_bind_double(st, index, it->get<double>());
                else if (it->is_boolean()) sqlite3_bind_int64(st, index, it->get<bool>() ? 1 : 0);
                else if (it->is_string()) {
                    const auto &s = it->get_ref<const std::string &>();
                    // SQLITE_STATIC makes SQLite read the text in place; it stays valid through
                    // sqlite3_step because parsed owns it.
                    sqlite3_bind_text(st, index, s.data(), int(s.size()), SQLITE_STATIC);
                } else {
                    // An array or object is stored as its JSON text. s ends with this branch,
                    // before sqlite3_step runs, so SQLITE_TRANSIENT has SQLite take its own copy.
                    const std::string s = it->dump();
                    sqlite3_bind_text(st, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
                }
            }
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = ms(clock);
    sqlite3_close(db);
    return elapsed;
}

// Floor 3: n cost-10 hashes spread over every core.
double plainHashes(int n) {
    if (n == 0) return 0;
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    // One slot for each hash exists beforehand, so the threads write to separate elements and need
    // no lock.
    std::vector<QString> out(static_cast<size_t>(n));
    QElapsedTimer clock;
    clock.start();
    QtConcurrent::blockingMap(&pool, out, [](QString &h) { h = bcryptHash(QStringLiteral("start-12345"), 10); });
    return ms(clock);
}

// Times the sync first and then the three floors with the same data, as the hash floor needs the
// number of passwords the sync has hashed. Each call has its own home directory, so the second
// school also starts from a new database file.
void runSchool(const char *label, const QStringList &schoolArgs, bool withoutHashing) {
    // Declared before server and so destroyed after it: the directory exists as long as the server
    // process that serves from it.
    QTemporaryDir dumped;
    Server server(withoutHashing ? withoutPasswords(schoolArgs, dumped.path()) : schoolArgs);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    platform::EnvStore::instance().loadFromString("API_BASE_URL=" + base + "\nAPI_TIMEOUT_SECONDS=600\n");
    LocalDatabase::configureDatabaseFactory();
    auto db = std::make_shared<LocalDatabase>();
    platform::waitFor(db->database(), 600000);  // the empty file is not part of the run

    auto http = std::make_shared<QNetworkAccessManager>();
    DatabaseSyncService service(http, db);
    // The resident size before the run is later subtracted from the peak, so what the program
    // already holds, such as Qt and the open database, does not count.
    const long baseKb = procStatusKb("VmRSS");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    const DatabaseSyncResult result = platform::waitFor(service.syncServerData(), 3600000);
    const double totalMs = ms(clock);
    // Read before the floors run, since the parsed bodies of plainInsert could raise the peak. A
    // peak of 180,000 kB over a base of 60,000 leaves 120,000 kB.
    const long peakKb = procStatusKb("VmHWM") - baseKb;
    const DatabaseSyncTimings t = service.lastRunTimings();

    QNetworkAccessManager plainHttp;
    clock.restart();
    const std::vector<QByteArray> bodies = platform::waitFor(plainTransfer(plainHttp, base), 600000);
    const double transferMs = ms(clock);
    const double insertMs = plainInsert(bodies, home.filePath("floor.db"));
    const double hashMs = plainHashes(t.passwordsHashed);
    const double floorMs = transferMs + insertMs + hashMs;

    const double mb = double(t.downloadedBytes) / 1e6;
    std::printf("\n== %s%s: %lld rows, %.1f MB downloaded, %d passwords hashed, %d cores\n", label,
                withoutHashing ? " without passwords" : "", static_cast<long long>(result.totalRows()), mb,
                t.passwordsHashed, QThread::idealThreadCount());
    std::printf("first sync total      %10.0f ms\n", totalMs);
    std::printf("  download            %10.0f ms\n", t.downloadMs);
    std::printf("  parse and sanitise  %10.0f ms\n", t.parseMs);
    std::printf("  hashing (wall)      %10.0f ms  (%.0f ms of it after the last download)\n", t.hashingMs,
                t.hashingWaitMs);
    std::printf("  write transaction   %10.0f ms\n", t.writeMs);
    std::printf("floor                 %10.0f ms  = transfer %.0f + insert %.0f + hashes over cores %.0f\n", floorMs,
                transferMs, insertMs, hashMs);
    // For example, 300 ms of transfer, 500 of insert and 1,200 of hashes make a floor of 2,000; a
    // total of 2,600 then prints 1.30.
    std::printf("total / floor         %10.2f    (goal <= 1.5)\n", totalMs / floorMs);
    // kB times 1024 gives bytes: 120,000 kB of growth for 48,000,000 downloaded bytes is
    // 122,880,000 / 48,000,000 = 2.56. With nothing downloaded it prints 0 instead of dividing by
    // zero.
    std::printf("peak memory of run    %10.1f MB  = %.2f x downloaded bytes (goal <= 3)\n", double(peakKb) / 1024.0,
                mb > 0 ? double(peakKb) * 1024.0 / double(t.downloadedBytes) : 0.0);
    // Shows the figures of the first school before the second run starts, even when the output
    // goes to a pipe or file.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool demo = false, generated = false, withoutHashing = false;
    QString scale = "1";
    const QStringList args = app.arguments().mid(1);
    // --scale takes the argument after it through ++i; as the last argument it has no value and
    // ends in the usage text.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--demo") demo = true;
        else if (args[i] == "--generated" || args[i] == "--generate") generated = true;
        else if (args[i] == "--scale" && i + 1 < args.size()) scale = args[++i];
        else if (args[i] == "--without-hashing") withoutHashing = true;
        else {
            std::fprintf(stderr, "usage: sync_bench [--demo] [--generated] [--scale F] [--without-hashing]\n");
            return 2;
        }
    }
    if (!demo && !generated) demo = generated = true;
    if (demo) runSchool("demo school", {"--demo"}, withoutHashing);
    if (generated) runSchool("generated school", {"--generate", "--scale", scale}, withoutHashing);
    return 0;
}
