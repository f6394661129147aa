#pragma once

#include <httplib.h>

namespace school_server {

// cpp-httplib does not hand its socket to a handler. The faults that need it (closing
// without a response, noticing that a stalled client gave up) find it by the
// connection's addresses among the process's descriptors. -1 when not found.
int findConnectionSocket(const httplib::Request& req);

// Shuts the connection down in both directions, so the client receives no response.
void abortConnection(const httplib::Request& req);

// True once the client closed its side or the connection broke.
bool peerHasClosed(int fd);

}  // namespace school_server
