#pragma once

#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace veltra::test {

// Qualified, so QCoro's own waitFor found by argument lookup does not compete.
template <typename T>
T sync(QCoro::Task<T> task) {
    return platform::waitFor(std::move(task));
}

// A loopback HTTP endpoint on the event loop that records each raw request and answers by mode.
class FakeSubmissionServer : public QObject {
public:
    enum class Mode { respond, never, closeMidBody };

    FakeSubmissionServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    Mode mode = Mode::respond;
    int status = 200;
    QByteArray body = "{}";
    QList<QByteArray> requests;  // raw header block + body of each complete request

    static QByteArray headerBlock(const QByteArray &raw) { return raw.left(raw.indexOf("\r\n\r\n")); }
    static QByteArray bodyOf(const QByteArray &raw) { return raw.mid(raw.indexOf("\r\n\r\n") + 4); }

private:
    void onData(QTcpSocket *s) {
        QByteArray &buf = buffers_[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        int length = 0;
        for (const QByteArray &line : buf.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
        if (buf.size() < end + 4 + length) return;
        requests << buf;
        buffers_.remove(s);
        if (mode == Mode::never) return;
        const QByteArray reason = status == 200 ? "OK" : "Status";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: text/plain\r\n";
        if (mode == Mode::closeMidBody) {
            s->write(head + "Content-Length: 100\r\n\r\n" + body.left(10));
            s->flush();
            s->disconnectFromHost();
            return;
        }
        s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->flush();
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

inline QString envFor(const QString &baseUrl, const QString &apiKey = QStringLiteral("k-123"), int timeout = 20) {
    QString env = QStringLiteral("APP_NAME=Test\nAPI_BASE_URL=%1\nAPI_TIMEOUT_SECONDS=%2\n").arg(baseUrl).arg(timeout);
    if (!apiKey.isEmpty()) env += QStringLiteral("API_KEY=%1\n").arg(apiKey);
    return env;
}

// A sandboxed database with one class list's exams and a session repository over it.
class ExamDb {
public:
    explicit ExamDb(const QString &env = envFor(QStringLiteral("http://127.0.0.1:9")))
        : env_(env), db(std::make_shared<LocalDatabase>()), http(std::make_shared<QNetworkAccessManager>()),
          repo(std::make_shared<ExamSessionRepository>(db, http)) {
        sync(db->database());
    }
    ~ExamDb() { repo.reset(); http.reset(); }

    qint64 exec(const QString &sql, const QVariantList &params = {}) {
        return sync(db->run([=](LocalDatabase::Connection &c) { return c.execute(sql, params); }));
    }
    platform::sqlite::Rows query(const QString &sql, const QVariantList &params = {}) {
        return sync(db->run([=](LocalDatabase::Connection &c) { return c.query(sql, params); }));
    }
    QVariant scalar(const QString &sql, const QVariantList &params = {}) {
        const auto rows = query(sql, params);
        return rows.empty() ? QVariant() : rows.front().at(0);
    }
    qint64 count(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }

    // Columns of exams besides id and classlist_id.
    void addExam(qint64 id, qint64 classlistId, const QVariantMap &fields = {}) {
        QStringList cols{QStringLiteral("id"), QStringLiteral("classlist_id")};
        QVariantList values{id, classlistId};
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            cols << it.key();
            values << it.value();
        }
        exec(QStringLiteral("INSERT INTO exams (%1) VALUES (%2)")
                 .arg(cols.join(u','), QStringList(cols.size(), QStringLiteral("?")).join(u',')),
             values);
    }
    void addItems(qint64 examId, const QList<qint64> &ids, int points = 2) {
        for (qint64 id : ids)
            exec(QStringLiteral("INSERT INTO exam_items (id, exam_id, description, points) VALUES (?, ?, ?, ?)"),
                 {id, examId, QStringLiteral("Question %1").arg(id), points});
    }

    // All rows of a table as text, for "nothing changed" comparisons.
    QString dump(const QString &table) {
        QString out;
        for (const auto &row : query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1, 2, 3, 4")))
            for (int i = 0; i < row.size(); ++i) out += row.columns().at(i) + u'=' + row.at(i).toString() + u';';
        return out;
    }
    QString dumpAttemptTables() {
        return dump(tables::examAttempts) + u'|' + dump(tables::examAttemptItems) + u'|' + dump(tables::responsesLog) +
               u'|' + dump(tables::submissionOutbox);
    }

    platform::sqlite::Row attemptRow(qint64 userId = 5, qint64 classlistId = 7, qint64 examId = 42) {
        const auto rows = query(QStringLiteral("SELECT * FROM exam_attempts WHERE user_id = ? AND classlist_id = ? AND exam_id = ?"),
                                {userId, classlistId, examId});
        return rows.empty() ? platform::sqlite::Row() : rows.front();
    }

private:
    SandboxEnvironment env_;

public:
    std::shared_ptr<LocalDatabase> db;
    std::shared_ptr<QNetworkAccessManager> http;
    std::shared_ptr<ExamSessionRepository> repo;
};

inline ExamSessionRequest startRequest(qint64 examId = 42, std::optional<qint64> permit = std::nullopt) {
    ExamSessionRequest r;
    r.userId = 5;
    r.classlistId = 7;
    r.examId = examId;
    r.accessMode = ExamSessionAccessMode::start;
    r.permitNumber = permit;
    r.classTitle = QStringLiteral("Class");
    return r;
}

inline ExamSessionRequest reopenRequest(qint64 minutes, qint64 examId = 42) {
    ExamSessionRequest r = startRequest(examId);
    r.accessMode = ExamSessionAccessMode::reopen;
    r.reopenMinutes = minutes;
    return r;
}

inline DateTime localAt(const char *text) { return *ExamListItemModel::tryParseDateTime(QString::fromLatin1(text)); }

template <typename T>
QString sessionError(QCoro::Task<T> task) {
    try {
        sync(std::move(task));
    } catch (const ExamSessionException &e) {
        return e.message();
    }
    return QString();
}

}  // namespace veltra::test
