/*
 * Shared ground for the exam session tests: it builds a repository over a sandboxed database,
 * makes requests and sample data, and runs coroutine tasks to their end from plain test code. A
 * test seeds an ExamDb, passes a request to its repository through sync or sessionError, and then
 * reads the stored rows. The default ids of the request builders match those of attemptRow, so a
 * test that uses the defaults on both sides looks at the attempt it opened.
 */
#pragma once

#include "core/database/app_database_schema.h"
#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "features/exam_session/model/exam_session_repository.h"
#include "features/exam_session/model/submission_outbox.h"
#include "support/fake_http_server.h"
#include "support/test_database.h"

#include <QNetworkAccessManager>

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

// An empty key leaves the API_KEY line out altogether instead of writing it with no value.
inline QString envFor(const QString &baseUrl, const QString &apiKey = QStringLiteral("k-123"), int timeout = 20) {
    QString env = QStringLiteral("APP_NAME=Test\nAPI_BASE_URL=%1\nAPI_TIMEOUT_SECONDS=%2\n").arg(baseUrl).arg(timeout);
    if (!apiKey.isEmpty()) env += QStringLiteral("API_KEY=%1\n").arg(apiKey);
    return env;
}

// The session repository over one database, made as the service registry makes it.
inline std::shared_ptr<ExamSessionRepository> sessionRepositoryOver(std::shared_ptr<LocalDatabase> database,
                                                                    std::shared_ptr<QNetworkAccessManager> http) {
    // One clock serves both the store and the outbox, so their stamps come from the same source.
    const auto clock = std::make_shared<platform::SystemClock>();
    return std::make_shared<ExamSessionRepository>(std::make_shared<ExamAttemptStore>(database, clock),
                                                   std::make_shared<SubmissionOutbox>(database, std::move(http), clock));
}

// A sandboxed database with a session repository over it, for one class list's exams.
class ExamDb : public TestDatabase {
public:
    explicit ExamDb(const QString &env = envFor(QStringLiteral("http://127.0.0.1:9")))
        : TestDatabase(env), http(std::make_shared<QNetworkAccessManager>()),
          clock(std::make_shared<platform::SystemClock>()), store(std::make_shared<ExamAttemptStore>(database, clock)),
          outbox(std::make_shared<SubmissionOutbox>(database, http, clock)),
          repo(std::make_shared<ExamSessionRepository>(store, outbox)) {}
    // Drops the users before what they use: the repository, then the outbox, then the network
    // manager. This gives up only this object's share; a copy held elsewhere keeps its object
    // alive.
    ~ExamDb() {
        repo.reset();
        outbox.reset();
        http.reset();
    }

    // Equal texts before and after a call show that it changed nothing in these four tables.
    QString dumpAttemptTables() {
        return dump(tables::examAttempts) + u'|' + dump(tables::examAttemptItems) + u'|' + dump(tables::responsesLog) +
               u'|' + dump(tables::submissionOutbox);
    }

    platform::sqlite::Row attemptRow(qint64 userId = 5, qint64 classlistId = 7, qint64 examId = 42) {
        const auto rows = query(QStringLiteral("SELECT * FROM exam_attempts WHERE user_id = ? AND classlist_id = ? AND exam_id = ?"),
                                {userId, classlistId, examId});
        return rows.empty() ? platform::sqlite::Row() : rows.front();
    }

    // Members are initialized in this order, whatever the constructor lists: the store needs the
    // clock, the outbox needs http and the clock, and the repository needs both.
    std::shared_ptr<QNetworkAccessManager> http;
    // The machine's clock, for the moments the store and the outbox stamp of themselves.
    std::shared_ptr<platform::Clock> clock;
    std::shared_ptr<ExamAttemptStore> store;
    std::shared_ptr<SubmissionOutbox> outbox;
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

// The text must parse: the result is dereferenced without a check.
inline DateTime localAt(const char *text) { return *ExamListItemModel::tryParseDateTime(QString::fromLatin1(text)); }

// An opened attempt as the screen gets it: "Cell Biology Quiz" (exam 42), 30 minutes from
// 2026-03-02 10:00, three questions of 2 points.
inline ExamSessionModel threeQuestionSession() {
    ExamSessionModel s;
    s.request = startRequest();
    s.exam.id = 42;
    s.exam.term = QStringLiteral("Cell Biology Quiz");
    s.exam.timeLimit = 30;
    s.attempt.startedAt = QStringLiteral("2026-03-02T10:00:00.000");
    for (qint64 id : {1, 2, 3}) s.items.push_back({id, QStringLiteral("Question %1").arg(id), 2, std::nullopt});
    return s;
}

// Returns the message of a refused task, or an empty text when it completes. Other exceptions pass
// through, so a database error fails the test instead of looking like a refusal.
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
