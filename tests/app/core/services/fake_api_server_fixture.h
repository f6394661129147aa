/*
 * Listens on a free loopback port and plays the server side of plain HTTP for tests. The
 * constructor wires the sockets: incoming bytes pile up per connection until the blank line that
 * ends the headers, then answer() parses the head, stores a Request and writes the reply chosen
 * from answers. Signals drive all of this, so the Qt event loop has to run while a client waits. A
 * test fills answers before the client sends and reads requests afterwards.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace veltra::test {

// A bare HTTP/1.1 responder on 127.0.0.1 that records every request line and header as it
// arrived, so tests can check exactly what the client sent and answer with any status,
// content type or body.
class FakeApiServer : public QObject {
public:
    struct Answer {
        int status = 200;
        std::optional<QByteArray> contentType = QByteArray("application/json");
        QByteArray body = "[]";
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;

        // Header names compare without case and the first match wins; nullopt means absent, which
        // differs from present with an empty value.
        std::optional<QByteArray> header(const QByteArray &name) const {
            for (const auto &[n, v] : headers)
                if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
            return std::nullopt;
        }
    };

    FakeApiServer() {
        // Port 0 lets the system pick a free port, so the address has to be taken from port() or
        // baseUrl().
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A head may arrive in several reads, so parsing waits for its closing blank
                    // line.
                    if (!buffer->contains("\r\n\r\n")) return;
                    answer(socket, *buffer);
                    buffer->clear();
                });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Answer by path; paths without an entry get the default Answer ("[]").
    QHash<QByteArray, Answer> answers;
    QList<Request> requests;

private:
    void answer(QTcpSocket *socket, const QByteArray &head) {
        Request r;
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        requests.append(r);
        // The key is the whole request target, so a query string is part of it.
        const Answer a = answers.value(r.path, Answer{});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Answer\r\n";
        if (a.contentType) out += "Content-Type: " + *a.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
};

}  // namespace veltra::test
