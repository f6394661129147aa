/*
 * Reaches the socket beneath an HTTP request by walking the process's open descriptors and
 * comparing ports and peer address with those the request reports. Aborting looks the descriptor
 * up itself, while the check for a closed peer takes one already found.
 */
#include "connection_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <string>

namespace school_server {

namespace {

// Address text and port of a socket address, in the form httplib reports them.
bool describe(const sockaddr_storage& addr, std::string& host, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        if (!inet_ntop(AF_INET, &in.sin_addr, buf, sizeof buf)) return false;
        port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        if (!inet_ntop(AF_INET6, &in6.sin6_addr, buf, sizeof buf)) return false;
        port = ntohs(in6.sin6_port);
    } else {
        return false;
    }
    host = buf;
    return true;
}

// Files, pipes and listening sockets drop out here, because they have no peer address to ask for.
bool matches(int fd, const httplib::Request& req) {
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return false;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return false;
    std::string localHost, peerHost;
    int localPort = -1, peerPort = -1;
    return describe(local, localHost, localPort) && describe(peer, peerHost, peerPort) &&
           localPort == req.local_port && peerPort == req.remote_port && peerHost == req.remote_addr;
}

}  // namespace

int findConnectionSocket(const httplib::Request& req) {
    std::error_code ec;
    // If the directory can't be opened, ec takes the error, the loop runs zero times and the
    // result is -1.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (err != std::errc() || end != name.data() + name.size()) continue;
        if (matches(fd, req)) return fd;
    }
    return -1;
}

void abortConnection(const httplib::Request& req) {
    // Shuts down without closing: the descriptor still belongs to the HTTP library, and its number
    // must not become free for reuse while the library holds it.
    if (const int fd = findConnectionSocket(req); fd >= 0) shutdown(fd, SHUT_RDWR);
}

bool peerHasClosed(int fd) {
    if (fd < 0) return false;
    // The zero timeout makes this a snapshot that never blocks. POLLRDHUP has to be requested; the
    // other three flags are reported unasked.
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace school_server
