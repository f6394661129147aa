/*
 * Posts a queued submission to the server and writes the outcome into the local database.
 * sendPreparedSubmission drives it: sendSubmissionJson checks and posts the body, and an exception
 * from it is the sign that the submission was not accepted. A failure then goes through
 * markSubmissionFailed, which touches the outbox row alone, while a success goes through
 * markSubmissionSucceeded, which updates the attempt and the outbox row together. Both only update
 * existing rows, so the submission has to be queued before it comes here.
 */
#include "features/exam_session/model/submission_sender.h"

#include "core/config/app_config.h"
#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/database/sql_text.h"
#include "core/logging.h"
#include "core/services/api_request.h"

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace veltra {

namespace {

using Connection = platform::sqlite::Connection;

const QString kSubmittedMessage = QStringLiteral("Your answers were submitted successfully.");
const QString kSavedLocallyMessage =
    QStringLiteral("Your answers are saved locally and can be resubmitted from the exam list.");

// The server answered, but not with 200. The message is the one kept in the outbox; the body
// stays out of the log, since it may echo the answers.
class SubmissionRejected : public std::runtime_error {
public:
    SubmissionRejected(int status, const QString &body)
        : std::runtime_error((QStringLiteral("Server returned ") + QString::number(status) + QStringLiteral(": ") + body)
                                 .toStdString()),
          status(status) {}
    // Kept apart from the message so that the log line can name the status without the body.
    const int status;
};

QString stampOf(DateTime t) { return localTimestamp(std::chrono::system_clock::time_point(t)); }

// A missing member, a string "7" or a 7.0 counts as a mismatch rather than an error; the type test
// comes first, so get() only sees an integer.
bool isId(const nlohmann::json &object, const char *member, qint64 expected) {
    const auto it = object.find(member);
    return it != object.end() && it->is_number_integer() && it->get<qint64>() == expected;
}

// A row changed by hand or by a broken disk is never sent: the server would file whatever it
// holds under this attempt. The message leaves the payload out, since it holds the answers.
void requireAttemptPayload(const PreparedSubmission &prepared) {
    const QByteArray bytes = prepared.payloadJson.toUtf8();
    // With false as the last argument, bad JSON gives a discarded value instead of an exception,
    // whose text could quote a piece of the answers.
    const auto payload = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (payload.is_discarded())
        throw ExamSessionException(QStringLiteral("The queued answers are not valid JSON; they were not sent."));
    // An empty list is refused too. For anything but a filled array the loop below stops before it
    // looks at an element.
    bool ofThisAttempt = payload.is_array() && !payload.empty();
    for (const auto &answer : payload) {
        if (!ofThisAttempt) break;
        // The three ids must equal those of the outbox row, while exam_item_id only has to be an
        // integer. One entry for exam 6 among entries for exam 5 refuses the whole body.
        // contains() has to come before the [] access, which on a const object requires the member
        // to exist.
        ofThisAttempt = answer.is_object() && isId(answer, "user_id", prepared.userId) &&
                        isId(answer, "classlist_id", prepared.classlistId) &&
                        isId(answer, "exam_id", prepared.examId) && answer.contains("exam_item_id") &&
                        answer["exam_item_id"].is_number_integer();
    }
    if (!ofThisAttempt)
        throw ExamSessionException(
            QStringLiteral("The queued answers are not a list of this attempt's answers; they were not sent."));
}

}  // namespace

SubmissionSender::SubmissionSender(std::shared_ptr<LocalDatabase> database, std::shared_ptr<QNetworkAccessManager> http,
                                   std::shared_ptr<platform::Clock> clock)
    : database_(std::move(database)), http_(std::move(http)), clock_(std::move(clock)) {}

QString SubmissionSender::shorten(const QString &text, int maxLength) {
    const QString t = text.trimmed();
    if (t.size() <= maxLength) return t;
    // The dots come on top of the limit: with 300, a trimmed text of 300 characters stays whole
    // and one of 301 becomes 303 long.
    return t.left(maxLength) + QStringLiteral("...");
}

QCoro::Task<SubmissionSendReport> SubmissionSender::sendPreparedSubmission(PreparedSubmission prepared) {
    std::exception_ptr sendError;
    try {
        auto sending = sendSubmissionJson(prepared);
        co_await std::move(sending);
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a handler; the failure is
        // recorded after the try block.
        sendError = std::current_exception();
    }
    if (sendError) {
        const QString failure = normalizeSubmissionError(sendError);
        // Two texts for one failure: the outbox row and the report get the full one, the log gets
        // a version without the server's body. Other exceptions keep the same text in both.
        QString cause = failure;
        try {
            std::rethrow_exception(sendError);
        } catch (const SubmissionRejected &e) {
            cause = QStringLiteral("the server answered with status %1").arg(e.status);
        } catch (...) {
        }
        qCWarning(log::exam).noquote() << QStringLiteral("Submission of exam %1 of class list %2 not accepted: %3")
                                              .arg(prepared.examId)
                                              .arg(prepared.classlistId)
                                              .arg(cause);
        try {
            auto marking = markSubmissionFailed(prepared, failure);
            co_await std::move(marking);
        } catch (const std::exception &e) {
            // The attempt is final and queued whatever became of the error note.
            qCWarning(log::exam, "Could not record the failed submission: %s", e.what());
        }
        co_return SubmissionSendReport{{ExamSubmissionOutcome::savedLocally, kSavedLocallyMessage}, failure};
    }
    // Outside the try block, so an exception here reaches the caller and is not reported as a
    // failed send: the server already has the answers.
    auto marking = markSubmissionSucceeded(prepared, clock_->now());
    co_await std::move(marking);
    co_return SubmissionSendReport{{ExamSubmissionOutcome::submitted, kSubmittedMessage}, QString()};
}

QCoro::Task<> SubmissionSender::sendSubmissionJson(PreparedSubmission prepared) {
    // Runs before the request is built, so a refused body causes no network traffic and takes the
    // same failure path as a lost connection.
    requireAttemptPayload(prepared);
    // The coroutine holds its own share, which keeps the network manager alive while the request
    // is pending.
    auto http = http_;
    const QByteArray verb = QByteArrayLiteral("POST");
    auto sending = api::send(*http, api::buildRequest(AppConfig::examSubmissionPath(), api::Body::json), verb,
                             prepared.payloadJson.toUtf8());
    const ApiResponse response = co_await std::move(sending);
    // Only a 200 is an accepted submission: a redirect, a 201 or a 204 never is.
    if (response.statusCode != 200)
        throw SubmissionRejected(response.statusCode, shorten(api::bodyText(response)));
}

QCoro::Task<> SubmissionSender::markSubmissionSucceeded(PreparedSubmission prepared, DateTime acceptedAt) {
    // COALESCE keeps an earlier closing time: an attempt closed at 10:00 and accepted at 10:20
    // keeps 10:00 in closed_at and gets 10:20 in submitted_at.
    static const QString attemptSubmitted = sql::withTables(
        QStringLiteral("UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
                       "closed_at = COALESCE(closed_at, ?), submitted_at = ?, updated_at = ? "
                       "WHERE user_id = ? AND classlist_id = ? AND exam_id = ?"));
    static const QString outboxSubmitted = sql::withTables(
        QStringLiteral("UPDATE {submission_outbox} SET last_error = NULL, updated_at = ?, submitted_at = ? WHERE id = ?"));
    auto database = database_;
    const QString stamp = stampOf(acceptedAt);
    // One transaction for both rows; otherwise an error between the updates could leave the
    // attempt marked as sent while its outbox row still has no submitted_at.
    auto work = database->transaction([prepared, stamp](Connection &c) {
        c.execute(attemptSubmitted, {examStatusClosed, transmissionSent, stamp, stamp, stamp, prepared.userId,
                                          prepared.classlistId, prepared.examId});
        c.execute(outboxSubmitted, {stamp, stamp, prepared.outboxId});
    });
    co_await std::move(work);
}

QCoro::Task<> SubmissionSender::markSubmissionFailed(PreparedSubmission prepared, QString text) {
    // The count is raised inside the statement, so no earlier read is needed. submitted_at is left
    // alone.
    static const QString outboxFailed = sql::withTables(QStringLiteral(
        "UPDATE {submission_outbox} SET attempts = attempts + 1, last_error = ?, updated_at = ? WHERE id = ?"));
    auto database = database_;
    const QString lastError = shorten(text, 700);
    const QString now = stampOf(clock_->now());
    auto work = database->run([outboxId = prepared.outboxId, lastError, now](Connection &c) {
        c.execute(outboxFailed, {lastError, now, outboxId});
    });
    co_await std::move(work);
}

QString SubmissionSender::normalizeSubmissionError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ExamSessionException &e) {
        return e.message();
    } catch (const std::exception &e) {
        // Read as UTF-8 to match toStdString() in SubmissionRejected, so accented letters in the
        // server's body survive.
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace veltra
