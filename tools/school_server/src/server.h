#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <httplib.h>

#include "options.h"
#include "school_rows.h"

namespace school_server {

// Where the table bodies come from.
class BodySource {
public:
    virtual ~BodySource() = default;
    // The response body of a table endpoint.
    virtual std::string body(std::string_view endpointName) const = 0;
};

// Bodies prepared once (demo and generated schools).
class FixedBodies final : public BodySource {
public:
    explicit FixedBodies(EndpointBodies bodies) : bodies_(std::move(bodies)) {}
    std::string body(std::string_view endpointName) const override;

private:
    EndpointBodies bodies_;
};

// DIR/<endpoint>.json, read on every request so that a test can change the school
// between two synchronisations without restarting the server.
class DirectoryBodies final : public BodySource {
public:
    explicit DirectoryBodies(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::string body(std::string_view endpointName) const override;

private:
    std::filesystem::path dir_;
};

class SchoolServer {
public:
    SchoolServer(Options options, std::unique_ptr<BodySource> bodies);
    SchoolServer(const SchoolServer&) = delete;
    SchoolServer& operator=(const SchoolServer&) = delete;

    // Binds to 127.0.0.1 (port 0: any free port) and returns the port; throws on failure.
    int bind(int port);
    // Serves until stop(); returns at once when stop() came first.
    void run();
    // Safe from any thread other than a handler's, and repeatable. Once run() has begun,
    // returns only after it has ended.
    void stop();

private:
    void routes();
    bool authorised(const httplib::Request& req) const;
    void serveTable(std::string_view name, const httplib::Request& req, httplib::Response& res);
    void serveSubmission(const httplib::Request& req, httplib::Response& res);
    // Applies the faults configured for the endpoint; otherwise sends the normal answer.
    // Returns the status sent, or 0 when the connection was closed without a response.
    int respond(std::string_view name, const httplib::Request& req, httplib::Response& res,
                const std::function<std::pair<int, std::string>()>& normal);
    void sendEndless(const httplib::Request& req, httplib::Response& res);
    void sendBody(std::string_view name, const httplib::Request& req, httplib::Response& res, int status,
                  std::string body);
    void recordSubmission(const httplib::Request& req, int status);
    // Sleeps up to ms, waking early when the server stops or the client (fd) went away.
    void pause(int ms, int fd = -1) const;

    Options options_;
    std::unique_ptr<BodySource> bodies_;
    httplib::Server http_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::mutex submissionsMutex_;
};

}  // namespace school_server
