#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "endpoints.h"
#include "server.h"

using namespace school_server;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A school of one record per table: enough to tell the endpoints apart.
EndpointBodies tinySchool() {
    SchoolRows rows = emptySchool();
    long long id = 1;
    // The record names its own table, which lets a test see that an endpoint served the right one;
    // ids run on across tables.
    for (auto& [table, records] : rows) records.push_back({{"id", id++}, {"table", table}});
    return renderBodies(rows);
}

class RunningServer {
public:
    explicit RunningServer(Options options, std::unique_ptr<BodySource> bodies = nullptr)
        : server_(std::move(options), bodies ? std::move(bodies) : std::make_unique<FixedBodies>(tinySchool())) {
        // Binding happens before the thread starts, so port_ is known to client() at once and a
        // failed bind throws here with no thread to join.
        port_ = server_.bind(0);
        thread_ = std::thread([this] { server_.run(); });
    }
    ~RunningServer() {
        // stop() makes run() return; joining first would wait forever, and destroying a thread
        // that is still joinable would end the process.
        server_.stop();
        thread_.join();
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(5, 0);
        return c;
    }
    void stop() { server_.stop(); }
    int port() const { return port_; }

private:
    SchoolServer server_;
    std::thread thread_;
    int port_ = 0;
};

Options quiet() {
    Options o;
    o.quiet = true;
    o.submissionPath = std::string(kDefaultSubmissionPath);
    return o;
}

class TempDir {
public:
    TempDir() {
        // The process id separates test programs running at once, counter_ the directories within
        // one program.
        path_ = fs::temp_directory_path() / ("school_server_test_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    fs::path write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the path is returned. An existing file is replaced, which
        // DataDirectoryIsReadOnEveryRequest uses.
        std::ofstream(path_ / name, std::ios::binary) << text;
        return path_ / name;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::vector<Json> readLines(const fs::path& file) {
    std::vector<Json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
}

}  // namespace

TEST(SchoolServer, ServesEachTableAtItsEndpoint) {
    RunningServer server(quiet());
    auto client = server.client();
    for (const auto& e : kTableEndpoints) {
        const auto res = client.Get(std::string(e.path));
        ASSERT_TRUE(res) << e.path;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
        const Json body = Json::parse(res->body);
        ASSERT_EQ(body["data"].size(), 1u) << e.path;
        EXPECT_EQ(body["data"][0]["table"], e.table);
    }
    // The real endpoint is api_school_year, without the s; the POST after it shows that a table
    // path answers GET only.
    EXPECT_EQ(client.Get("/apis/api_school_years/get_all")->status, 404);
    EXPECT_EQ(client.Post("/apis/api_users/get_all", "[]", "application/json")->status, 404);
}

TEST(SchoolServer, ApiKeyGuardsTablesAndSubmissionsButNotUpdates) {
    TempDir updates;
    updates.write("releases.stable.json", R"({"Assets":[]})");
    Options o = quiet();
    o.apiKey = "k-123";
    o.updatesDir = updates.path().string();
    RunningServer server(o);
    auto client = server.client();

    struct Case {
        httplib::Headers headers;
        int status;
    };
    // No key, a proper prefix of the key, the key itself, and the key under a header name in other
    // case, since HTTP header names ignore case.
    for (const Case& c : {Case{{}, 401}, Case{{{"x-api-key", "k-12"}}, 401}, Case{{{"x-api-key", "k-123"}}, 200},
                          Case{{{"X-Api-Key", "k-123"}}, 200}}) {
        EXPECT_EQ(client.Get("/apis/api_users/get_all", c.headers)->status, c.status);
        EXPECT_EQ(client.Post("/apis/api_exam_responses/add", c.headers, "[]", "application/json")->status, c.status);
    }
    const auto feed = client.Get("/updates/releases.stable.json");
    EXPECT_EQ(feed->status, 200);
    EXPECT_EQ(feed->body, R"({"Assets":[]})");
}

TEST(SchoolServer, EveryAnswerIsDatedWithTheClockOffsetApplied) {
    const auto dateOf = [](const httplib::Result& res) {
        std::tm tm{};
        const std::string text = res->get_header_value("Date");
        if (!strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm)) return std::time_t(-1);
        return timegm(&tm);
    };
    for (const int offset : {0, -3600}) {
        Options o = quiet();
        o.clockOffsetSeconds = offset;
        RunningServer server(o);
        auto client = server.client();
        const std::time_t before = std::time(nullptr);
        const auto table = client.Get("/apis/api_users/get_all");
        const auto missing = client.Get("/nowhere");
        const std::time_t after = std::time(nullptr);
        for (const auto* res : {&table, &missing}) {
            ASSERT_TRUE(*res);
            const std::time_t date = dateOf(*res);
            EXPECT_GE(date, before + offset) << (*res)->get_header_value("Date");
            EXPECT_LE(date, after + offset) << (*res)->get_header_value("Date");
        }
    }
}

TEST(SchoolServer, InjectedFaultsShapeTheAnswer) {
    TempDir dir;
    const fs::path arrayBody = dir.write("array.json", R"([{"id":5}])");
    Options o = quiet();
    o.failStatus = {{"api_users", 500}, {"api_exams", 201}, {"submit", 503}};
    o.malformed = {"api_students"};
    o.noData = {"api_class_list"};
    o.bodyFiles = {{"api_exam_items", arrayBody.string()}};
    o.contentTypes = {{"api_school_year", "text/plain"}};
    RunningServer server(o);
    auto client = server.client();

    struct Case {
        const char* path;
        int status;
        std::function<void(const std::string&)> checkBody;
    };
    // An injected 201 still delivers the table, while 500 comes without data, so status and body
    // are checked separately. parse with false returns a discarded value for bad JSON instead of
    // throwing. The last endpoint has no fault configured and shows that the others do not spill
    // over.
    const std::vector<Case> cases{
        {"/apis/api_users/get_all", 500, [](const std::string& b) { EXPECT_FALSE(Json::parse(b).contains("data")); }},
        {"/apis/api_exams/get_all", 201, [](const std::string& b) { EXPECT_EQ(Json::parse(b)["data"].size(), 1u); }},
        {"/apis/api_students/get_all", 200,
         [](const std::string& b) { EXPECT_TRUE(Json::parse(b, nullptr, false).is_discarded()); }},
        {"/apis/api_class_list/get_all", 200, [](const std::string& b) {
             const Json body = Json::parse(b);
             EXPECT_TRUE(body.is_object());
             EXPECT_FALSE(body.contains("data"));
         }},
        {"/apis/api_exam_items/get_all", 200, [](const std::string& b) { EXPECT_EQ(b, R"([{"id":5}])"); }},
        {"/apis/api_school_periods/get_all", 200, [](const std::string& b) { EXPECT_EQ(Json::parse(b)["data"].size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto res = client.Get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        c.checkBody(res->body);
    }
    EXPECT_EQ(client.Get("/apis/api_school_year/get_all")->get_header_value("Content-Type"), "text/plain");
    EXPECT_EQ(client.Post("/apis/api_exam_responses/add", "[]", "application/json")->status, 503);
}

TEST(SchoolServer, ClosedAndStalledConnectionsGiveNoCompleteAnswer) {
    Options o = quiet();
    o.close = {"api_users", "submit"};
    o.stall = {"api_exams"};
    RunningServer server(o);
    auto client = server.client();
    // Cuts the wait on the stalled api_exams from 5 seconds to 1.
    client.set_read_timeout(1, 0);

    // A result without a response converts to false; a 4xx or 5xx answer would convert to true and
    // fail here.
    EXPECT_FALSE(client.Get("/apis/api_users/get_all"));
    EXPECT_FALSE(client.Post("/apis/api_exam_responses/add", "[]", "application/json"));
    EXPECT_FALSE(client.Get("/apis/api_exams/get_all"));
    // The other endpoints are unaffected, and the abandoned stall does not block stopping.
    EXPECT_EQ(client.Get("/apis/api_students/get_all")->status, 200);
}

// "updates" shapes the files of --updates-dir like a table's body: a stalled or slow feed.
TEST(SchoolServer, UpdateFilesCanStallOrTrickle) {
    TempDir updates;
    updates.write("releases.linux.json", R"({"Assets":[]})");
    Options stalled = quiet();
    stalled.updatesDir = updates.path().string();
    stalled.stall = {"updates"};
    RunningServer stalling(stalled);
    auto client = stalling.client();
    client.set_read_timeout(1, 0);
    EXPECT_FALSE(client.Get("/updates/releases.linux.json"));
    EXPECT_EQ(client.Get("/updates/missing.json")->status, 404);

    Options trickled = quiet();
    trickled.updatesDir = updates.path().string();
    trickled.trickleMs = {{"updates", 1}};
    RunningServer trickling(trickled);
    const auto res = trickling.client().Get("/updates/releases.linux.json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"Assets":[]})");
}

TEST(SchoolServer, TrickledBodyArrivesWhole) {
    Options o = quiet();
    o.trickleMs = {{"api_users", 1}};
    RunningServer server(o);
    const auto res = server.client().Get("/apis/api_users/get_all");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, tinySchool().at("api_users"));
}

TEST(SchoolServer, EndlessBodyKeepsComingUntilTheClientStops) {
    Options o = quiet();
    o.endless = {"api_exam_items"};
    RunningServer server(o);
    auto client = server.client();
    std::string received;
    const auto res = client.Get("/apis/api_exam_items/get_all", [&](const char* data, size_t length) {
        received.append(data, length);
        return received.size() < 1024 * 1024;  // a client that gives up after a MiB
    });
    EXPECT_FALSE(res) << "the body never ends";
    EXPECT_GE(received.size(), 1024u * 1024u);
    EXPECT_EQ(received.substr(0, 34), R"({"data":[{"id":1,"name":"again"},{)");
    EXPECT_EQ(client.Get("/apis/api_students/get_all")->status, 200);
}

TEST(SchoolServer, LogsEverySubmissionWithoutTheKey) {
    TempDir dir;
    Options o = quiet();
    o.apiKey = "secret-key";
    o.submissionsFile = (dir.path() / "subs.jsonl").string();
    o.submissionPath = "/custom/submit";
    RunningServer server(o);
    auto client = server.client();
    const std::string payload =
        R"([{"user_id":1001,"classlist_id":1,"exam_id":11,"exam_item_id":101,"permit_number":null,"responses":"Caf\u00e9 \u2713"}])";
    const httplib::Headers key{{"x-api-key", "secret-key"}};

    const auto ok = client.Post("/custom/submit", key, payload, "application/json; charset=UTF-8");
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(Json::parse(ok->body)["received"], 1);
    EXPECT_EQ(client.Post("/custom/submit", key, "{not json", "application/json")->status, 400);
    EXPECT_EQ(client.Post("/custom/submit", payload, "application/json")->status, 401);
    EXPECT_EQ(client.Post("/apis/api_exam_responses/add", key, payload, "application/json")->status, 404);

    // Read while the server is still running, so a record has to be in the file by the time its
    // request is answered.
    const auto lines = readLines(o.submissionsFile);
    // Four posts give three records: the malformed body and the missing key are logged too, but
    // the post to the default path got 404 and leaves none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["body"], payload);
    EXPECT_EQ(lines[0]["status"], 200);
    EXPECT_EQ(lines[0]["path"], "/custom/submit");
    EXPECT_EQ(lines[0]["headers"]["Content-Type"], "application/json; charset=UTF-8");
    EXPECT_EQ(lines[1]["status"], 400);
    EXPECT_EQ(lines[2]["status"], 401);
    std::ifstream in(o.submissionsFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret-key"), std::string::npos);
    EXPECT_EQ(text.find("REMOTE_PORT"), std::string::npos);
}

TEST(SchoolServer, DataDirectoryIsReadOnEveryRequest) {
    TempDir dir;
    dir.write("api_exams.json", R"({"data":[{"id":1},{"id":2}]})");
    RunningServer server(quiet(), std::make_unique<DirectoryBodies>(dir.path()));
    auto client = server.client();

    EXPECT_EQ(client.Get("/apis/api_exams/get_all")->body, R"({"data":[{"id":1},{"id":2}]})");
    // The directory has no api_users.json, and the answer is then an empty table.
    EXPECT_EQ(client.Get("/apis/api_users/get_all")->body, R"({"data":[]})");
    // Rewritten behind a running server: a body cached from the first request would still show two
    // records.
    dir.write("api_exams.json", "[]");
    EXPECT_EQ(client.Get("/apis/api_exams/get_all")->body, "[]");
}

TEST(SchoolServer, StopsWhileAClientKeepsItsConnection) {
    RunningServer server(quiet());
    auto client = server.client();
    // The idle kept-alive connection is still open when stop() is called, and stop() must not wait
    // for the client to drop it.
    client.set_keep_alive(true);
    ASSERT_EQ(client.Get("/apis/api_users/get_all")->status, 200);
    server.stop();  // returns once the server has stopped serving
    EXPECT_FALSE(client.Get("/apis/api_users/get_all"));
}

TEST(SchoolServer, RefusesAPortThatIsInUse) {
    RunningServer first(quiet());
    SchoolServer second(quiet(), std::make_unique<FixedBodies>(tinySchool()));
    // first is destroyed after second, so it holds the port throughout; second never runs, since
    // bind alone must fail.
    EXPECT_THROW(second.bind(first.port()), std::runtime_error);
}
