#include "features/exam_session/model/submission_outbox.h"

#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/database/reading_rules.h"
#include "core/database/sql_text.h"
#include "features/exam_session/model/exam_attempt_store.h"
#include "features/exam_session/model/stranded_attempts.h"

#include <nlohmann/json.hpp>

namespace veltra {

namespace {
using reading::intValue;
using reading::tryParseInt;
}  // namespace

// The members take copies and the sender gets the moved originals, so sender_ must be declared
// after database_ and clock_: members are initialised in declaration order, and an earlier move
// would leave them empty.
SubmissionOutbox::SubmissionOutbox(std::shared_ptr<LocalDatabase> database, std::shared_ptr<QNetworkAccessManager> http,
                                   std::shared_ptr<platform::Clock> clock)
    : database_(database), clock_(clock), sender_(std::move(database), std::move(http), std::move(clock)) {}

// Runs on the caller's connection, inside the caller's transaction, so the payload matches the
// answers as that transaction sees them. The payload comes first because the outbox row stores it.
PreparedSubmission SubmissionOutbox::queueSubmission(Connection &c, qint64 classlistId, qint64 examId, qint64 userId,
                                                     const QString &stamp) {
    PreparedSubmission prepared;
    prepared.userId = userId;
    prepared.classlistId = classlistId;
    prepared.examId = examId;
    prepared.payloadJson = buildSubmissionPayloadJson(c, classlistId, examId, userId);
    prepared.outboxId = queueSubmissionOutbox(c, classlistId, examId, prepared.payloadJson, stamp, userId);
    return prepared;
}

QString SubmissionOutbox::buildSubmissionPayloadJson(Connection &c, qint64 classlistId, qint64 examId,
                                                     qint64 userId) {
    // The question order leads the join, so a question without a saved answer still gets an entry,
    // with nulls for permit and response.
    static const QString query = sql::withTables(QStringLiteral(
        "SELECT ordered.exam_item_id, responses.permit_number, responses.responses "
        "FROM {exam_attempt_items} AS ordered "
        "LEFT JOIN {responses_log} AS responses ON responses.user_id = ordered.user_id "
        "AND responses.classlist_id = ordered.classlist_id AND responses.exam_id = ordered.exam_id "
        "AND responses.exam_item_id = ordered.exam_item_id "
        "WHERE ordered.user_id = ? AND ordered.classlist_id = ? AND ordered.exam_id = ? "
        "ORDER BY ordered.item_order ASC"));
    const auto rows = c.query(query, {userId, classlistId, examId});
    // No rows means the attempt has no question order; throwing here comes before anything is
    // queued.
    if (rows.empty()) throw ExamSessionException(QStringLiteral("No local answers were found."));
    // The ordered variant writes keys in the order they are added below; the plain json type would
    // sort them by name.
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const auto &row : rows) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["user_id"] = userId;
        item["classlist_id"] = classlistId;
        item["exam_id"] = examId;
        item["exam_item_id"] = intValue(row.value(QStringLiteral("exam_item_id")));
        const auto permit = tryParseInt(row.value(QStringLiteral("permit_number")));
        item["permit_number"] = permit ? nlohmann::ordered_json(*permit) : nlohmann::ordered_json(nullptr);
        const QVariant responses = row.value(QStringLiteral("responses"));
        // A null response stays null in the payload, while an empty text that is not null is
        // written as "".
        item["responses"] = responses.isNull() || !responses.isValid()
                                ? nlohmann::ordered_json(nullptr)
                                : nlohmann::ordered_json(responses.toString().toStdString());
        payload.push_back(std::move(item));
    }
    return QString::fromStdString(payload.dump());
}

// Reuses the attempt's unsent row instead of adding a second. If row 5 is unsent, it gets the new
// payload and 5 is returned; if row 5 was already submitted, a new row is inserted and its id
// returned.
qint64 SubmissionOutbox::queueSubmissionOutbox(Connection &c, qint64 classlistId, qint64 examId,
                                               const QString &payload, const QString &stamp, qint64 userId) {
    static const QString unsentId = sql::withTables(
        QStringLiteral("SELECT id FROM {submission_outbox} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
                       "AND submitted_at IS NULL ORDER BY id DESC LIMIT 1"));
    static const QString insert = sql::withTables(QStringLiteral(
        "INSERT INTO {submission_outbox} (user_id, classlist_id, exam_id, payload_json, attempts, last_error, "
        "created_at, updated_at, submitted_at) VALUES (?, ?, ?, ?, 0, NULL, ?, ?, NULL)"));
    static const QString requeue = sql::withTables(QStringLiteral(
        "UPDATE {submission_outbox} SET payload_json = ?, last_error = NULL, updated_at = ? WHERE id = ?"));
    const auto rows = c.query(unsentId, {userId, classlistId, examId});
    if (rows.empty()) {
        c.execute(insert, {userId, classlistId, examId, payload, stamp, stamp});
        // Must be read right after the insert on the same connection, before another insert
        // changes it.
        return c.lastInsertRowId();
    }
    const qint64 id = intValue(rows.front().value(QStringLiteral("id")));
    // The count of attempts and created_at stay as they were, so the row keeps its failed sends
    // and the time it was first queued; only the last error is cleared.
    c.execute(requeue, {payload, stamp, id});
    return id;
}

QCoro::Task<PreparedSubmission> SubmissionOutbox::preparePendingSubmissionForRetry(qint64 classlistId, qint64 examId,
                                                                                  qint64 userId) {
    static const QString unsentRow = sql::withTables(QStringLiteral(
        "SELECT id, payload_json FROM {submission_outbox} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
        "AND submitted_at IS NULL ORDER BY id DESC LIMIT 1"));
    auto database = database_;
    const DateTime now = clock_->now();
    auto work = database->transaction([=](Connection &c) {
        const auto queued = c.query(unsentRow, {userId, classlistId, examId});
        if (!queued.empty()) {
            PreparedSubmission prepared;
            prepared.userId = userId;
            prepared.classlistId = classlistId;
            prepared.examId = examId;
            prepared.outboxId = intValue(queued.front().value(QStringLiteral("id")));
            prepared.payloadJson = queued.front().value(QStringLiteral("payload_json")).toString();
            return prepared;
        }
        const auto row = ExamAttemptStore::attemptRow(c, classlistId, examId, userId);
        if (!row) throw ExamSessionException(QStringLiteral("No local submission was found."));
        if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
            throw ExamSessionException(QStringLiteral("This exam is already submitted."));
        if (tryParseInt(row->value(QStringLiteral("exam_status_id"))) != examStatusClosed) {
            // Open: sent only when the student can no longer get back into it.
            if (auto queued = stranded_attempts::closeAndQueue(c, classlistId, examId, userId, now)) return *queued;
            throw ExamSessionException(QStringLiteral("This exam is not ready to resubmit."));
        }
        return queueSubmission(c, classlistId, examId, userId,
                               localTimestamp(std::chrono::system_clock::time_point(now)));
    });
    co_return co_await std::move(work);
}

QCoro::Task<bool> SubmissionOutbox::queueStrandedAttempt(qint64 classlistId, qint64 examId, qint64 userId,
                                                         DateTime now) {
    auto database = database_;
    auto work = database->transaction([=](Connection &c) {
        return stranded_attempts::closeAndQueue(c, classlistId, examId, userId, now).has_value();
    });
    co_return co_await std::move(work);
}

QCoro::Task<SubmissionSendReport> SubmissionOutbox::sendPreparedSubmission(PreparedSubmission prepared) {
    return sender_.sendPreparedSubmission(std::move(prepared));
}

// The same retry as resendPendingSubmission, for callers that need only the outcome and message.
QCoro::Task<ExamSubmissionResult> SubmissionOutbox::retryPendingSubmission(qint64 classlistId, qint64 examId,
                                                                          qint64 userId) {
    auto resending = resendPendingSubmission(classlistId, examId, userId);
    const SubmissionSendReport report = co_await std::move(resending);
    co_return report.result;
}

QCoro::Task<SubmissionSendReport> SubmissionOutbox::resendPendingSubmission(qint64 classlistId, qint64 examId,
                                                                           qint64 userId) {
    auto preparing = preparePendingSubmissionForRetry(classlistId, examId, userId);
    // Waits for the transaction to finish before any sending, so no transaction stays open during
    // the network call and the row exists by then. A refusal thrown while preparing ends the retry
    // here.
    PreparedSubmission prepared = co_await std::move(preparing);
    auto sending = sender_.sendPreparedSubmission(std::move(prepared));
    co_return co_await std::move(sending);
}

}  // namespace veltra
