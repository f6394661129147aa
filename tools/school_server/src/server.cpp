#include "server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "connection_socket.h"
#include "endpoints.h"
#include "time_text.h"

namespace school_server {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDefaultContentType = "application/json; charset=utf-8";
// Cut off in the middle of a record, the way a broken proxy or a crashed script leaves it.
constexpr const char* kMalformedBody = R"({"data":[{"id":1,"name":"trunc)";
constexpr const char* kNoDataBody = R"({"status":"success","message":"No records member in this answer"})";
constexpr size_t kTrickleChunk = 16;
constexpr size_t kEndlessChunk = 64 * 1024;
// Enough workers that a few stalled connections never starve the others.
constexpr size_t kWorkerThreads = 24;

// Reads in binary mode so the bytes arrive unchanged. Thrown inside a request handler, the error
// becomes a 500 answer through the exception handler.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string errorBody(std::string_view message) { return Json{{"error", message}}.dump(); }

// httplib treats route patterns as regular expressions. Unescaped, the dot in "/a.b" would match
// any character; here it becomes "/a\.b".
std::string regexEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter because tolower() is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Left out of the submissions log: the key is a secret, and httplib files the
// connection's addresses among the request headers.
bool isLoggedHeader(std::string_view name) {
    for (std::string_view skip : {"x-api-key", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"})
        if (equalsIgnoringCase(name, skip)) return false;
    return true;
}

}  // namespace

// The bodies are finished text, so every request for an endpoint gets the same bytes.
std::string FixedBodies::body(std::string_view endpointName) const {
    const auto it = bodies_.find(endpointName);
    return it != bodies_.end() ? it->second : R"({"data":[]})";
}

std::string DirectoryBodies::body(std::string_view endpointName) const {
    const auto path = dir_ / (std::string(endpointName) + ".json");
    // With an error code exists() reports failure as false instead of throwing, so a path that
    // can't be checked is also served as an empty table.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return R"({"data":[]})";
    return readFile(path);
}

SchoolServer::SchoolServer(Options options, std::unique_ptr<BodySource> bodies)
    : options_(std::move(options)), bodies_(std::move(bodies)) {
    // Must run after options_ is set, since it decides what gets registered. The handlers capture
    // this, so the object has to stay at its address while they are in use.
    routes();
}

void SchoolServer::routes() {
    http_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // httplib's default adds SO_REUSEPORT, with which a second server on the same port
    // starts without error and silently takes half of the connections.
    http_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A client that keeps its connection open must not hold up stop() for long.
    http_.set_keep_alive_timeout(1);

    if (options_.delayMs > 0) {
        http_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            pause(options_.delayMs);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    // Every answer says when it was made, as origin servers with a clock do (RFC 9110).
    http_.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        const auto now = std::chrono::system_clock::now() + std::chrono::seconds(options_.clockOffsetSeconds);
        res.set_header("Date", httpDate(now));
    });

    for (const auto& e : kTableEndpoints) {
        const std::string name(e.name);
        http_.Get(regexEscape(e.path), [this, name](const httplib::Request& req, httplib::Response& res) {
            serveTable(name, req, res);
        });
    }
    http_.Post(regexEscape(options_.submissionPath),
               [this](const httplib::Request& req, httplib::Response& res) { serveSubmission(req, res); });

    const std::string updates(kUpdatesEndpoint);
    if (!options_.updatesDir.empty() && (options_.stall.contains(updates) || options_.trickleMs.contains(updates))) {
        // Shaped like a table's body, so an update check meets a stalled or slow feed.
        if (!std::filesystem::is_directory(options_.updatesDir))
            throw std::runtime_error("--updates-dir is not a directory: " + options_.updatesDir);
        http_.Get(R"(/updates/([A-Za-z0-9._-]+))", [this, updates](const httplib::Request& req, httplib::Response& res) {
            const std::filesystem::path file = std::filesystem::path(options_.updatesDir) / req.matches[1].str();
            if (!std::filesystem::is_regular_file(file)) {
                res.status = 404;
                return;
            }
            sendBody(updates, req, res, 200, readFile(file));
        });
    } else if (!options_.updatesDir.empty() && !http_.set_mount_point("/updates", options_.updatesDir)) {
        throw std::runtime_error("--updates-dir is not a directory: " + options_.updatesDir);
    }

    http_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // Our own error answers carry their body already.
            if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(errorBody(res.status == 404 ? "Not found" : "Request failed"), kDefaultContentType);
            return httplib::Server::HandlerResponse::Handled;
        }));
    http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "Internal error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        res.status = 500;
        res.set_content(errorBody(what), kDefaultContentType);
    });
    if (!options_.quiet) {
        http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
}

// Returns the port actually in use, which differs from the argument only when that is 0. Binding
// is separate from run() so that the caller can announce the port first.
int SchoolServer::bind(int port) {
    const char* host = "127.0.0.1";
    if (port == 0) {
        const int bound = http_.bind_to_any_port(host);
        if (bound <= 0) throw std::runtime_error("cannot bind to a free port on 127.0.0.1");
        return bound;
    }
    if (!http_.bind_to_port(host, port))
        throw std::runtime_error("cannot bind to 127.0.0.1:" + std::to_string(port));
    return port;
}

void SchoolServer::run() {
    // run() sets started_ before it reads stopping_, and stop() sets stopping_ before it reads
    // started_. If run() read first, stop() could slip in between, see no start and return, and
    // the server would then listen with nobody left to stop it.
    started_ = true;
    if (!stopping_) http_.listen_after_bind();
    // Set even when listening was skipped, because stop() waits for it.
    finished_ = true;
}

// Returns once run() has finished if it had started. Calling it from a request handler would hang,
// because run() waits for its workers and this loop waits for run().
void SchoolServer::stop() {
    stopping_ = true;
    if (!started_) return;  // run() will see stopping_ and not listen
    // httplib ignores a stop that comes before it starts listening, so repeat it.
    while (!finished_) {
        http_.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Sleeps in slices of at most 20 ms so that a stop or a closed connection is noticed soon. The
// deadline is fixed once, so slices don't add up to extra time: 50 ms is about 20, 20 and 10.
void SchoolServer::pause(int ms, int fd) const {
    using namespace std::chrono;
    const auto until = steady_clock::now() + milliseconds(ms);
    while (!stopping_ && !peerHasClosed(fd)) {
        const auto left = until - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(left, milliseconds(20)));
    }
}

bool SchoolServer::authorised(const httplib::Request& req) const {
    // A missing header reads as an empty string, which can't equal the key because an empty key
    // was handled first.
    return options_.apiKey.empty() || req.get_header_value("x-api-key") == options_.apiKey;
}

void SchoolServer::serveTable(std::string_view name, const httplib::Request& req, httplib::Response& res) {
    // Checked before respond(), so injected faults don't apply to requests without the right key.
    if (!authorised(req)) {
        res.status = 401;
        res.set_content(errorBody("Missing or invalid API key"), kDefaultContentType);
        return;
    }
    // Passed as a function so that the body is fetched only if no fault replaces it. Capturing by
    // reference works because respond() calls it before returning.
    respond(name, req, res, [&] { return std::pair{200, bodies_->body(name)}; });
}

void SchoolServer::serveSubmission(const httplib::Request& req, httplib::Response& res) {
    int status = 401;
    if (!authorised(req)) {
        res.status = status;
        res.set_content(errorBody("Missing or invalid API key"), kDefaultContentType);
    } else {
        status = respond(kSubmitEndpoint, req, res, [&] {
            // With exceptions turned off a parse error yields a discarded value, which an empty
            // body does too. An array of three counts as 3 received, any other valid JSON as 1.
            const Json payload = Json::parse(req.body, nullptr, false);
            if (payload.is_discarded()) return std::pair{400, errorBody("Body is not valid JSON")};
            const size_t received = payload.is_array() ? payload.size() : 1;
            return std::pair{200, Json{{"status", "ok"}, {"received", received}}.dump()};
        });
    }
    // Reached for refused and closed requests too. When there is an answer, the line is written
    // before it goes out, because httplib sends only after the handler returns.
    recordSubmission(req, status);
}

int SchoolServer::respond(std::string_view name, const httplib::Request& req, httplib::Response& res,
                          const std::function<std::pair<int, std::string>()>& normal) {
    const std::string key(name);
    if (options_.close.contains(key)) {
        abortConnection(req);
        return 0;
    }
    std::optional<int> injected;
    if (const auto it = options_.failStatus.find(key); it != options_.failStatus.end()) {
        injected = it->second;
        // A success status keeps the normal body: the client must still refuse it.
        if (*injected >= 300) {
            sendBody(name, req, res, *injected, Json{{"error", "Injected failure"}, {"status", *injected}}.dump());
            return *injected;
        }
    }
    std::pair<int, std::string> answer;
    if (options_.malformed.contains(key)) {
        answer = {200, kMalformedBody};
    } else if (options_.noData.contains(key)) {
        answer = {200, kNoDataBody};
    } else if (options_.endless.contains(key)) {
        sendEndless(req, res);
        return 200;
    } else if (const auto file = options_.bodyFiles.find(key); file != options_.bodyFiles.end()) {
        answer = {200, readFile(file->second)};
    } else {
        answer = normal();
    }
    const int status = injected.value_or(answer.first);
    sendBody(name, req, res, status, std::move(answer.second));
    return status;
}

void SchoolServer::sendBody(std::string_view name, const httplib::Request& req, httplib::Response& res, int status,
                            std::string body) {
    const std::string key(name);
    const auto typeIt = options_.contentTypes.find(key);
    const std::string type = typeIt != options_.contentTypes.end() ? typeIt->second : kDefaultContentType;
    res.status = status;

    const bool stall = options_.stall.contains(key);
    const auto trickle = options_.trickleMs.find(key);
    // The ordinary case. If both stall and trickle are set for an endpoint, stall wins below.
    if (!stall && trickle == options_.trickleMs.end()) {
        res.set_content(std::move(body), type);
        return;
    }
    // Looked up now, because the providers below are not given the request.
    const int fd = findConnectionSocket(req);
    // httplib calls the providers after this method has returned, so they share ownership of the
    // body.
    auto shared = std::make_shared<const std::string>(std::move(body));
    if (stall) {
        // The full size is still announced: for 101 bytes the client gets 50 and waits for the
        // other 51.
        const size_t half = shared->size() / 2;
        res.set_content_provider(shared->size(), type,
                                 [this, shared, half, fd](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < half) return sink.write(shared->data() + offset, half - offset);
                                     // Hold the connection open, silent, until the client or we give up.
                                     pause(50, fd);
                                     // Returning true without writing makes httplib call again at
                                     // the same offset; false ends the connection.
                                     return !stopping_ && !peerHasClosed(fd);
                                 });
        return;
    }
    const int intervalMs = trickle->second;
    res.set_content_provider(shared->size(), type,
                             [this, shared, intervalMs, fd](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // No wait before the first piece: 40 bytes go out as 16, 16 and 8
                                 // with two pauses.
                                 if (offset > 0) pause(intervalMs, fd);
                                 // Needed after the pause, which returns early on a stop or a
                                 // closed connection.
                                 if (stopping_ || peerHasClosed(fd)) return false;
                                 return sink.write(shared->data() + offset, std::min(length, kTrickleChunk));
                             });
}

void SchoolServer::sendEndless(const httplib::Request& req, httplib::Response& res) {
    // {"data":[ and then the same record over and over: valid JSON as far as it goes.
    std::string records;
    while (records.size() < kEndlessChunk) records += R"({"id":1,"name":"again"},)";
    auto piece = std::make_shared<const std::string>(std::move(records));
    const int fd = findConnectionSocket(req);
    res.status = 200;
    res.set_chunked_content_provider(kDefaultContentType, [this, piece, fd](size_t offset, httplib::DataSink& sink) {
        if (stopping_ || peerHasClosed(fd)) return false;
        if (offset == 0 && !sink.write(R"({"data":[)", 9)) return false;
        return sink.write(piece->data(), piece->size());
    });
}

void SchoolServer::recordSubmission(const httplib::Request& req, int status) {
    if (options_.submissionsFile.empty()) return;
    Json headers = Json::object();
    for (const auto& [header, value] : req.headers) {
        if (!isLoggedHeader(header)) continue;
        // Repeated headers are joined, so "a" and "b" become "a, b". The right side is evaluated
        // before the left, so contains() doesn't yet see the member that the assignment creates.
        headers[header] = headers.contains(header) ? headers[header].get<std::string>() + ", " + value : value;
    }
    Json line{{"received_at", localIsoTimestampMillis(std::chrono::system_clock::now())},
              {"path", req.path},
              {"status", status == 0 ? Json(nullptr) : Json(status)},
              {"headers", std::move(headers)},
              {"body", req.body}};
    // Bytes that aren't valid UTF-8 are replaced, where dump() would otherwise throw. Line breaks
    // inside the body are escaped, so each submission stays on one line.
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Taken only after the text is ready, so workers wait for each other just during the write.
    std::lock_guard lock(submissionsMutex_);
    std::ofstream out(options_.submissionsFile, std::ios::app | std::ios::binary);
    out << text << '\n';
    out.flush();
    // A failed write is only reported here; the client's answer stays the same.
    if (!out) std::fprintf(stderr, "school_server: cannot write %s\n", options_.submissionsFile.c_str());
}

}  // namespace school_server
