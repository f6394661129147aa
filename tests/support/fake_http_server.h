#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

namespace veltra::test {

// A bare HTTP/1.1 responder on 127.0.0.1, inside the test process, on a free port. It records
// every request as it arrived (header order included) and answers each path as told: any
// status, content type, extra headers and body, or held back until the test releases it, or
// cut off in the middle of the body. Every answer closes its connection.
class FakeHttpServer : public QObject {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Answer {
        enum class Delivery {
            complete,     // the whole answer at once
            held,         // nothing until release() (never, when the test does not release it)
            cutMidBody,   // headers with the full length, half the body, then the connection closes
            stalled,      // the same half, then silence with the connection left open
        };
        int status = 200;
        std::optional<QByteArray> contentType = QByteArray("application/json");
        QByteArray body = "[]";
        Headers headers = {};  // sent after Content-Type, e.g. {"Location", "/elsewhere"}
        Delivery delivery = Delivery::complete;
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        Headers headers;
        QByteArray head;  // the request line and headers as sent, without the blank line
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray &name) const;
    };

    FakeHttpServer();
    ~FakeHttpServer() override;

    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const;

    // The answer for a path (without its query); paths without an entry get `fallback`.
    QHash<QByteArray, Answer> answers;
    Answer fallback;
    QList<Request> requests;

    // Requests whose held answer has not been sent yet.
    int heldCount() const { return int(held_.size()); }
    // Sends every held answer.
    void release();

private:
    void onData(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QPair<QTcpSocket *, Answer>> held_;
};

}  // namespace veltra::test
