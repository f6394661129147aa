/*
 * Turns each TCP connection into a parsed request and a scripted answer. Bytes collect in buffers_
 * until head and body are complete; the request is then recorded, its answer looked up by path,
 * and either written at once or parked in held_ until release(). The work is driven by socket
 * signals, so the thread's event loop has to run for a request to be seen, and an answer has to be
 * set before its request arrives.
 */
#include "support/fake_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

namespace veltra::test {

// The first match wins when a name is repeated; nullopt tells a missing header from an empty one.
std::optional<QByteArray> FakeHttpServer::Request::header(const QByteArray &name) const {
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

FakeHttpServer::FakeHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several queued connections, so the queue is drained.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Both containers are keyed by the socket pointer and must forget it before the
                // socket is deleted, or release() would write to a dead one.
                buffers_.remove(socket);
                held_.removeIf([socket](const auto &h) { return h.first == socket; });
                socket->deleteLater();
            });
        }
    });
}

FakeHttpServer::~FakeHttpServer() {
    // The open sockets are children of server_ and die with it, after the members their
    // handlers touch: a socket closing then would reach freed buffers.
    for (QTcpSocket *socket : server_.findChildren<QTcpSocket *>()) socket->disconnect(this);
}

QString FakeHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void FakeHttpServer::release() {
    // Closing a socket can run the disconnected handler, which edits held_, so the loop walks a
    // list already moved out of it.
    const auto waiting = std::exchange(held_, {});
    for (const auto &[socket, answer] : waiting) {
        Answer now = answer;
        now.delivery = Answer::Delivery::complete;
        respond(socket, now);
    }
}

void FakeHttpServer::onData(QTcpSocket *socket) {
    QByteArray &buffer = buffers_[socket];
    buffer += socket->readAll();
    // A request may arrive in pieces, so each call starts again from the whole buffer. With the
    // blank line at 35 and a Content-Length of 5, nothing happens before 44 bytes are there.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    r.head = buffer.left(end);
    const QList<QByteArray> lines = r.head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (r.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = r.headers.last().second.toLongLong();
    }
    if (buffer.size() < end + 4 + length) return;
    r.body = buffer.mid(end + 4, length);
    // The buffer reference dies here; head and body were copied out above.
    buffers_.remove(socket);
    requests.append(r);

    const qsizetype query = r.path.indexOf('?');
    // The lookup drops the query, so "/users?page=2" finds "/users", while the recorded path keeps
    // it.
    const Answer answer = answers.value(query < 0 ? r.path : r.path.left(query), fallback);
    if (answer.delivery == Answer::Delivery::held) {
        held_.append({socket, answer});
        return;
    }
    respond(socket, answer);
}

void FakeHttpServer::respond(QTcpSocket *socket, const Answer &a) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Answer\r\n";
    if (a.contentType) out += "Content-Type: " + *a.contentType + "\r\n";
    for (const auto &[name, value] : a.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n";
    const bool whole = a.delivery != Answer::Delivery::cutMidBody && a.delivery != Answer::Delivery::stalled;
    out += whole ? a.body : a.body.left(a.body.size() / 2);
    socket->write(out);
    socket->flush();
    // disconnectFromHost() sends what is still queued before it closes.
    if (a.delivery != Answer::Delivery::stalled) socket->disconnectFromHost();
}

}  // namespace veltra::test
