#include "features/exam_session/model/exam_session_repository.h"

#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/database/sql_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace veltra {

namespace {

using platform::sqlite::Row;
using reading::intValue;
using reading::tryParseInt;

QString stampOf(DateTime t) { return localTimestamp(std::chrono::system_clock::time_point(t)); }

QVariant nullable(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }

bool isBlank(const QVariant &v) { return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty(); }

// SQL statements, table names from the constants; built once.
#define VELTRA_SQL(name, text)                                   \
    const QString &name() {                                      \
        static const QString s = sql::withTables(QStringLiteral(text)); \
        return s;                                                \
    }

VELTRA_SQL(sqlAttemptRow,
           "SELECT * FROM {exam_attempts} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? LIMIT 1")
VELTRA_SQL(sqlInsertStartAttempt,
           "INSERT INTO {exam_attempts} (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id, "
           "minutes_used, permit_number, reopen_minutes, extension_minutes, started_at, closed_at, submitted_at, "
           "last_reopened_at, extension_started_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, ?)")
VELTRA_SQL(sqlUpdateReopenAttempt,
           "UPDATE {exam_attempts} SET user_id = ?, classlist_id = ?, exam_id = ?, exam_status_id = ?, "
           "transmission_status_id = ?, minutes_used = ?, permit_number = ?, reopen_minutes = ?, "
           "extension_minutes = ?, started_at = ?, closed_at = NULL, submitted_at = NULL, last_reopened_at = ?, "
           "extension_started_at = ?, updated_at = ? WHERE user_id = ? AND classlist_id = ? AND exam_id = ?")
VELTRA_SQL(sqlInsertReopenAttempt,
           "INSERT INTO {exam_attempts} (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id, "
           "minutes_used, permit_number, reopen_minutes, extension_minutes, started_at, closed_at, submitted_at, "
           "last_reopened_at, extension_started_at, updated_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?)")
VELTRA_SQL(sqlLiveItemIds, "SELECT id FROM {exam_items} WHERE exam_id = ? AND deleted_at IS NULL ORDER BY id ASC")
VELTRA_SQL(sqlOrderRows,
           "SELECT exam_item_id, item_order FROM {exam_attempt_items} WHERE user_id = ? AND classlist_id = ? "
           "AND exam_id = ? ORDER BY item_order ASC")
VELTRA_SQL(sqlInsertOrderRow,
           "INSERT OR IGNORE INTO {exam_attempt_items} (user_id, classlist_id, exam_id, exam_item_id, item_order, "
           "created_at) VALUES (?, ?, ?, ?, ?, ?)")
VELTRA_SQL(sqlOrderedItemIds,
           "SELECT exam_item_id FROM {exam_attempt_items} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
           "ORDER BY item_order ASC")
VELTRA_SQL(sqlInsertEmptyResponse,
           "INSERT OR IGNORE INTO {responses_log} (user_id, classlist_id, exam_id, exam_item_id, permit_number, "
           "responses, updated_at) VALUES (?, ?, ?, ?, ?, NULL, ?)")
VELTRA_SQL(sqlFillPermitNumber,
           "UPDATE {responses_log} SET permit_number = ?, updated_at = ? WHERE user_id = ? AND classlist_id = ? "
           "AND exam_id = ? AND permit_number IS NULL")
VELTRA_SQL(sqlOrderedItems,
           "SELECT ordered.exam_item_id AS item_id, ordered.item_order, {exam_items}.description, "
           "{exam_items}.points, responses.responses AS response_text "
           "FROM {exam_attempt_items} AS ordered "
           "INNER JOIN {exam_items} ON {exam_items}.id = ordered.exam_item_id "
           "AND {exam_items}.exam_id = ordered.exam_id AND {exam_items}.deleted_at IS NULL "
           "LEFT JOIN {responses_log} AS responses ON responses.user_id = ordered.user_id "
           "AND responses.classlist_id = ordered.classlist_id AND responses.exam_id = ordered.exam_id "
           "AND responses.exam_item_id = ordered.exam_item_id "
           "WHERE ordered.user_id = ? AND ordered.classlist_id = ? AND ordered.exam_id = ? "
           "ORDER BY ordered.item_order ASC")
VELTRA_SQL(sqlAttemptItem,
           "SELECT exam_item_id FROM {exam_attempt_items} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
           "AND exam_item_id = ? LIMIT 1")
VELTRA_SQL(sqlSaveAnswer,
           "UPDATE {responses_log} SET permit_number = ?, responses = ?, updated_at = ? WHERE user_id = ? "
           "AND classlist_id = ? AND exam_id = ? AND exam_item_id = ? AND (updated_at IS NULL OR updated_at <= ?)")
VELTRA_SQL(sqlAnswerStamp,
           "SELECT updated_at FROM {responses_log} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
           "AND exam_item_id = ? LIMIT 1")
VELTRA_SQL(sqlInsertAnswer,
           "INSERT OR IGNORE INTO {responses_log} (user_id, classlist_id, exam_id, exam_item_id, permit_number, "
           "responses, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
VELTRA_SQL(sqlTouchAttempt,
           "UPDATE {exam_attempts} SET updated_at = ? WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
           "AND (updated_at IS NULL OR updated_at <= ?)")
VELTRA_SQL(sqlUpdateMinutesUsed,
           "UPDATE {exam_attempts} SET "
           "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
           "updated_at = CASE WHEN updated_at IS NULL OR updated_at <= ? THEN ? ELSE updated_at END "
           "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ?")
VELTRA_SQL(sqlCloseForTimeout,
           "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
           "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
           "closed_at = ?, updated_at = ? "
           "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ? "
           "AND (extension_started_at IS NULL OR extension_minutes <= 0 OR "
           "julianday(?) >= julianday(extension_started_at, '+' || extension_minutes || ' minutes'))")
VELTRA_SQL(sqlExtensionConfig,
           "SELECT time_limit_extension, extension_password FROM {exams} WHERE id = ? AND classlist_id = ? "
           "AND deleted_at IS NULL LIMIT 1")
VELTRA_SQL(sqlApplyExtension,
           "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
           "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
           "extension_minutes = ?, extension_started_at = ?, closed_at = NULL, updated_at = ? "
           "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ?")
VELTRA_SQL(sqlUpsertFinalAnswer,
           "UPDATE {responses_log} SET user_id = ?, classlist_id = ?, exam_id = ?, exam_item_id = ?, "
           "permit_number = ?, responses = ?, updated_at = ? "
           "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND exam_item_id = ?")
VELTRA_SQL(sqlCloseForSubmission,
           "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
           "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
           "closed_at = COALESCE(closed_at, ?), updated_at = ? "
           "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ?")
VELTRA_SQL(sqlPayloadRows,
           "SELECT ordered.exam_item_id, responses.permit_number, responses.responses "
           "FROM {exam_attempt_items} AS ordered "
           "LEFT JOIN {responses_log} AS responses ON responses.user_id = ordered.user_id "
           "AND responses.classlist_id = ordered.classlist_id AND responses.exam_id = ordered.exam_id "
           "AND responses.exam_item_id = ordered.exam_item_id "
           "WHERE ordered.user_id = ? AND ordered.classlist_id = ? AND ordered.exam_id = ? "
           "ORDER BY ordered.item_order ASC")
VELTRA_SQL(sqlUnsentOutboxId,
           "SELECT id FROM {submission_outbox} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
           "AND submitted_at IS NULL ORDER BY id DESC LIMIT 1")
VELTRA_SQL(sqlUnsentOutboxRow,
           "SELECT id, payload_json FROM {submission_outbox} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? "
           "AND submitted_at IS NULL ORDER BY id DESC LIMIT 1")
VELTRA_SQL(sqlInsertOutbox,
           "INSERT INTO {submission_outbox} (user_id, classlist_id, exam_id, payload_json, attempts, last_error, "
           "created_at, updated_at, submitted_at) VALUES (?, ?, ?, ?, 0, NULL, ?, ?, NULL)")
VELTRA_SQL(sqlRequeueOutbox,
           "UPDATE {submission_outbox} SET payload_json = ?, last_error = NULL, updated_at = ? WHERE id = ?")
#undef VELTRA_SQL

}  // namespace

ExamSessionRepository::ExamSessionRepository(std::shared_ptr<LocalDatabase> database,
                                             std::shared_ptr<QNetworkAccessManager> http)
    : database_(database), sender_(std::move(database), std::move(http)) {}

// ---- shared private queries ----

std::optional<Row> ExamSessionRepository::getAttemptRowByIds(Connection &c, qint64 classlistId, qint64 examId,
                                                            qint64 userId) {
    auto rows = c.query(sqlAttemptRow(), {userId, classlistId, examId});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<Row> ExamSessionRepository::getAttemptRow(Connection &c, const ExamSessionRequest &r) {
    return getAttemptRowByIds(c, r.classlistId, r.examId, r.userId);
}

ExamAttemptModel ExamSessionRepository::getAttempt(Connection &c, const ExamSessionRequest &r) {
    const auto row = getAttemptRow(c, r);
    if (!row) throw ExamSessionException(QStringLiteral("Unable to create local exam attempt."));
    return ExamAttemptModel::fromRow(*row);
}

std::optional<qint64> ExamSessionRepository::getAttemptPermitNumber(Connection &c, const ExamSessionRequest &r) {
    const auto row = getAttemptRow(c, r);
    if (!row) return std::nullopt;
    return tryParseInt(row->value(QStringLiteral("permit_number")));
}

ExamListItemModel ExamSessionRepository::getExam(Connection &c, const ExamSessionRequest &r) {
    static const QString query =
        sql::joinedExamSelect() +
        sql::withTables(QStringLiteral(
            "WHERE {exams}.id = ? AND {exams}.classlist_id = ? AND {exams}.deleted_at IS NULL LIMIT 1"));
    const auto rows = c.query(query, {r.userId, r.examId, r.classlistId});
    if (rows.empty()) throw ExamSessionException(QStringLiteral("Exam is no longer available locally."));
    return ExamListItemModel::fromJoinedRow(rows.front());
}

std::vector<ExamSessionItemModel> ExamSessionRepository::getOrderedItems(Connection &c, const ExamSessionRequest &r) {
    const auto rows = c.query(sqlOrderedItems(), {r.userId, r.classlistId, r.examId});
    if (rows.empty()) throw ExamSessionException(QStringLiteral("Unable to load exam items."));
    std::vector<ExamSessionItemModel> items;
    items.reserve(rows.size());
    for (const auto &row : rows) items.push_back(ExamSessionItemModel::fromJoinedRow(row));
    return items;
}

// ---- opening ----

QCoro::Task<ExamSessionModel> ExamSessionRepository::openSession(ExamSessionRequest request) {
    auto database = database_;
    auto work = database->transaction([request](Connection &c) {
        const ExamListItemModel exam = getExam(c, request);
        if (exam.itemCount == 0) throw ExamSessionException(QStringLiteral("This exam has no synced items."));
        const PreparedAttempt prepared = prepareAttempt(c, request, exam);
        ensureItemOrder(c, request);
        ensureResponseRows(c, request, prepared.attempt.permitNumber);
        ExamSessionModel session;
        session.request = request;
        session.exam = getExam(c, request);
        session.attempt = getAttempt(c, request);
        session.items = getOrderedItems(c, request);
        session.resumed = prepared.resumed;
        return session;
    });
    co_return co_await std::move(work);
}

ExamSessionRepository::PreparedAttempt ExamSessionRepository::prepareAttempt(Connection &c,
                                                                             const ExamSessionRequest &r,
                                                                             const ExamListItemModel &exam) {
    const auto row = getAttemptRow(c, r);
    const QString now = localTimestampNow();
    bool transmitted = false, reopened = false, extended = false;
    if (row) {
        transmitted = tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent;
        reopened = intValue(row->value(QStringLiteral("reopen_minutes"))) > 0 ||
                   !isBlank(row->value(QStringLiteral("last_reopened_at")));
        extended = intValue(row->value(QStringLiteral("extension_minutes"))) > 0 &&
                   !isBlank(row->value(QStringLiteral("extension_started_at")));
    }
    if (transmitted && r.accessMode != ExamSessionAccessMode::reopen)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
    if (r.accessMode == ExamSessionAccessMode::start && row)
        throw ExamSessionException(QStringLiteral("This exam must be reopened."));
    if (r.accessMode == ExamSessionAccessMode::start) {
        upsertStartAttempt(c, r, now);
    } else if (!reopened) {
        if (transmitted && !exam.canReopenSubmittedAttempt(nowDateTime()))
            throw ExamSessionException(QStringLiteral("This exam cannot be reopened right now."));
        upsertReopenAttempt(c, r, row, now);
    } else if (!extended) {
        throw ExamSessionException(QStringLiteral("This exam has already been reopened once."));
    }
    // Reopened and extended: the re-entry after an extension from the exam list; nothing changes.
    return PreparedAttempt{getAttempt(c, r), row.has_value()};
}

void ExamSessionRepository::upsertStartAttempt(Connection &c, const ExamSessionRequest &r, const QString &now) {
    c.execute(sqlInsertStartAttempt(), {r.userId, r.classlistId, r.examId, examStatusOpen, transmissionNotSent, 0,
                                        nullable(r.permitNumber), 0, 0, now, now});
}

void ExamSessionRepository::upsertReopenAttempt(Connection &c, const ExamSessionRequest &r,
                                                const std::optional<Row> &row, const QString &now) {
    const qint64 minutesUsed = row ? intValue(row->value(QStringLiteral("minutes_used"))) : 0;
    // Straight to the bound value: an optional made by a conditional expression trips g++ 12's
    // -Wmaybe-uninitialized in release builds.
    const QVariant permit = row ? nullable(tryParseInt(row->value(QStringLiteral("permit_number")))) : QVariant();
    const qint64 extensionMinutes = row ? intValue(row->value(QStringLiteral("extension_minutes"))) : 0;
    QVariant startedAt = row ? row->value(QStringLiteral("started_at")) : QVariant();
    if (startedAt.isNull() || !startedAt.isValid()) startedAt = now;
    const QVariant extensionStartedAt = row ? row->value(QStringLiteral("extension_started_at")) : QVariant();
    if (row) {
        c.execute(sqlUpdateReopenAttempt(),
                  {r.userId, r.classlistId, r.examId, examStatusOpen, transmissionNotSent, minutesUsed,
                   permit, r.reopenMinutes, extensionMinutes, startedAt, now, extensionStartedAt, now,
                   r.userId, r.classlistId, r.examId});
    } else {
        c.execute(sqlInsertReopenAttempt(),
                  {r.userId, r.classlistId, r.examId, examStatusOpen, transmissionNotSent, minutesUsed,
                   permit, r.reopenMinutes, extensionMinutes, startedAt, now, extensionStartedAt, now});
    }
}

void ExamSessionRepository::ensureItemOrder(Connection &c, const ExamSessionRequest &r) {
    const auto live = c.query(sqlLiveItemIds(), {r.examId});
    if (live.empty()) throw ExamSessionException(QStringLiteral("This exam has no synced items."));
    const auto existing = c.query(sqlOrderRows(), {r.userId, r.classlistId, r.examId});
    std::vector<qint64> ordered;
    ordered.reserve(existing.size());
    qint64 largest = -1;
    for (const auto &row : existing) {
        ordered.push_back(intValue(row.value(QStringLiteral("exam_item_id"))));
        largest = std::max(largest, intValue(row.value(QStringLiteral("item_order"))));
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<qint64> missing;
    for (const auto &row : live) {
        const qint64 id = intValue(row.value(QStringLiteral("id")));
        if (!std::binary_search(ordered.begin(), ordered.end(), id)) missing.push_back(id);
    }
    if (missing.empty()) return;
    // Unseeded on purpose: every attempt gets its own order.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::shuffle(missing.begin(), missing.end(), generator);
    const qint64 next = existing.empty() ? 0 : largest + 1;
    const QString now = localTimestampNow();
    for (std::size_t i = 0; i < missing.size(); ++i)
        c.execute(sqlInsertOrderRow(),
                  {r.userId, r.classlistId, r.examId, missing[i], next + qint64(i), now});
}

void ExamSessionRepository::ensureResponseRows(Connection &c, const ExamSessionRequest &r,
                                               std::optional<qint64> permitNumber) {
    const auto ids = c.query(sqlOrderedItemIds(), {r.userId, r.classlistId, r.examId});
    const QString now = localTimestampNow();
    for (const auto &row : ids)
        c.execute(sqlInsertEmptyResponse(), {r.userId, r.classlistId, r.examId,
                                             row.value(QStringLiteral("exam_item_id")), nullable(permitNumber), now});
    if (permitNumber) c.execute(sqlFillPermitNumber(), {*permitNumber, now, r.userId, r.classlistId, r.examId});
}

// ---- answers and time ----

void ExamSessionRepository::ensureAttemptCanSave(Connection &c, const ExamSessionRequest &r) {
    const auto row = getAttemptRow(c, r);
    if (!row) throw ExamSessionException(QStringLiteral("Local exam attempt is missing."));
    if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
    if (tryParseInt(row->value(QStringLiteral("exam_status_id"))) == examStatusClosed)
        throw ExamSessionException(QStringLiteral("This exam is closed."));
}

void ExamSessionRepository::ensureAttemptItemExists(Connection &c, const ExamSessionRequest &r, qint64 itemId) {
    if (c.query(sqlAttemptItem(), {r.userId, r.classlistId, r.examId, itemId}).empty())
        throw ExamSessionException(QStringLiteral("Exam item is not part of this attempt."));
}

QCoro::Task<DateTime> ExamSessionRepository::saveAnswer(ExamSessionRequest request, qint64 itemId, QString text,
                                                        DateTime updatedAt) {
    auto database = database_;
    auto work = database->transaction([request, itemId, text, updatedAt](Connection &c) {
        ensureAttemptCanSave(c, request);
        ensureAttemptItemExists(c, request, itemId);
        const QVariant permit = nullable(getAttemptPermitNumber(c, request));
        const QString stamp = stampOf(updatedAt);
        const qint64 changed = c.execute(sqlSaveAnswer(), {permit, text, stamp, request.userId, request.classlistId,
                                                           request.examId, itemId, stamp});
        const QVariantList key = {request.userId, request.classlistId, request.examId, itemId};
        if (changed == 0 && c.query(sqlAnswerStamp(), key).empty()) {
            c.execute(sqlInsertAnswer(),
                      {request.userId, request.classlistId, request.examId, itemId, permit, text, stamp});
        }
        c.execute(sqlTouchAttempt(), {stamp, request.userId, request.classlistId, request.examId, stamp});
        const auto after = c.query(sqlAnswerStamp(), key);
        if (after.empty()) throw ExamSessionException(QStringLiteral("Unable to save this answer locally."));
        const QVariant v = after.front().value(QStringLiteral("updated_at"));
        return v.isNull() ? QString() : v.toString();
    });
    const QString stored = co_await std::move(work);
    const auto parsed = ExamListItemModel::tryParseDateTime(stored.isNull() ? std::nullopt : std::optional(stored));
    co_return parsed.value_or(updatedAt);
}

QCoro::Task<> ExamSessionRepository::updateMinutesUsed(ExamSessionRequest request, int minutesUsed,
                                                       DateTime updatedAt) {
    auto database = database_;
    const QString stamp = stampOf(updatedAt);
    auto work = database->run([request, minutesUsed, stamp](Connection &c) {
        c.execute(sqlUpdateMinutesUsed(), {minutesUsed, minutesUsed, stamp, stamp, request.userId,
                                           request.classlistId, request.examId, transmissionSent});
    });
    co_await std::move(work);
}

QCoro::Task<> ExamSessionRepository::closeAttemptForTimeout(ExamSessionRequest request, int minutesUsed,
                                                            DateTime closedAt) {
    auto database = database_;
    const QString stamp = stampOf(closedAt);
    auto work = database->run([request, minutesUsed, stamp](Connection &c) {
        c.execute(sqlCloseForTimeout(),
                  {examStatusClosed, transmissionNotSent, minutesUsed, minutesUsed, stamp, stamp, request.userId,
                   request.classlistId, request.examId, transmissionSent, stamp});
    });
    co_await std::move(work);
}

// ---- time extension ----

ExamSessionRepository::ExtensionConfig ExamSessionRepository::getExtensionConfigByIds(Connection &c,
                                                                                      qint64 classlistId,
                                                                                      qint64 examId) {
    const auto rows = c.query(sqlExtensionConfig(), {examId, classlistId});
    if (rows.empty()) throw ExamSessionException(QStringLiteral("Exam is no longer available locally."));
    ExtensionConfig config;
    config.timeLimitExtension = intValue(rows.front().value(QStringLiteral("time_limit_extension")));
    const QVariant password = rows.front().value(QStringLiteral("extension_password"));
    config.extensionPassword = password.isNull() ? QString() : password.toString();
    return config;
}

ExamSessionRepository::ExtensionConfig ExamSessionRepository::applyTimeExtension(
    Connection &c, qint64 classlistId, qint64 examId, DateTime extendedAt, const QString &password, qint64 userId,
    std::optional<int> minutesUsed) {
    const auto row = getAttemptRowByIds(c, classlistId, examId, userId);
    if (!row) throw ExamSessionException(QStringLiteral("Local exam attempt is missing."));
    if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
    if (intValue(row->value(QStringLiteral("extension_minutes"))) > 0)
        throw ExamSessionException(QStringLiteral("The time extension has already been used for this exam."));
    const ExtensionConfig config = getExtensionConfigByIds(c, classlistId, examId);
    if (config.timeLimitExtension < 1)
        throw ExamSessionException(QStringLiteral("No time extension is configured for this exam."));
    if (config.extensionPassword.trimmed().isEmpty())
        throw ExamSessionException(QStringLiteral("No extension password is configured for this exam."));
    if (!storedPasswordMatches(config.extensionPassword, password))
        throw ExamSessionException(QStringLiteral("Invalid extension password."));
    const QString stamp = stampOf(extendedAt);
    const qint64 used =
        minutesUsed ? qint64(*minutesUsed) : intValue(row->value(QStringLiteral("minutes_used")));
    c.execute(sqlApplyExtension(), {examStatusOpen, transmissionNotSent, used, used, config.timeLimitExtension, stamp,
                                    stamp, userId, classlistId, examId, transmissionSent});
    return config;
}

QCoro::Task<ExamSessionModel> ExamSessionRepository::extendSession(ExamSessionRequest request, QString password,
                                                                   int minutesUsed, DateTime extendedAt) {
    auto database = database_;
    auto work = database->transaction([request, password, minutesUsed, extendedAt](Connection &c) {
        applyTimeExtension(c, request.classlistId, request.examId, extendedAt, password, request.userId,
                           minutesUsed);
        ExamSessionModel session;
        session.request = request;
        session.exam = getExam(c, request);
        session.attempt = getAttempt(c, request);
        session.items = getOrderedItems(c, request);
        session.resumed = true;
        return session;
    });
    co_return co_await std::move(work);
}

QCoro::Task<qint64> ExamSessionRepository::extendAttemptOutsideSession(qint64 classlistId, qint64 examId,
                                                                       DateTime extendedAt, QString password,
                                                                       qint64 userId) {
    auto database = database_;
    auto work = database->transaction([=](Connection &c) {
        return applyTimeExtension(c, classlistId, examId, extendedAt, password, userId).timeLimitExtension;
    });
    co_return co_await std::move(work);
}

// ---- submission ----

void ExamSessionRepository::ensureAttemptCanSubmit(Connection &c, const ExamSessionRequest &r) {
    const auto row = getAttemptRow(c, r);
    if (!row) throw ExamSessionException(QStringLiteral("Local exam attempt is missing."));
    if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
}

void ExamSessionRepository::upsertFinalAnswer(Connection &c, qint64 itemId, std::optional<qint64> permitNumber,
                                              const ExamSessionRequest &r, const QString &text,
                                              const QString &stamp) {
    const QVariant permit = nullable(permitNumber);
    const qint64 changed =
        c.execute(sqlUpsertFinalAnswer(), {r.userId, r.classlistId, r.examId, itemId, permit, text, stamp, r.userId,
                                           r.classlistId, r.examId, itemId});
    if (changed < 1)
        c.execute(sqlInsertAnswer(), {r.userId, r.classlistId, r.examId, itemId, permit, text, stamp});
}

QString ExamSessionRepository::buildSubmissionPayloadJson(Connection &c, qint64 classlistId, qint64 examId,
                                                          qint64 userId) {
    const auto rows = c.query(sqlPayloadRows(), {userId, classlistId, examId});
    if (rows.empty()) throw ExamSessionException(QStringLiteral("No local answers were found."));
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
        item["responses"] = responses.isNull() || !responses.isValid()
                                ? nlohmann::ordered_json(nullptr)
                                : nlohmann::ordered_json(responses.toString().toStdString());
        payload.push_back(std::move(item));
    }
    return QString::fromStdString(payload.dump());
}

qint64 ExamSessionRepository::queueSubmissionOutbox(Connection &c, qint64 classlistId, qint64 examId,
                                                    const QString &payload, const QString &stamp, qint64 userId) {
    const auto rows = c.query(sqlUnsentOutboxId(), {userId, classlistId, examId});
    if (rows.empty()) {
        c.execute(sqlInsertOutbox(), {userId, classlistId, examId, payload, stamp, stamp});
        return c.lastInsertRowId();
    }
    const qint64 id = intValue(rows.front().value(QStringLiteral("id")));
    c.execute(sqlRequeueOutbox(), {payload, stamp, id});
    return id;
}

QCoro::Task<PreparedSubmission> ExamSessionRepository::finalizeSubmissionLocally(
    ExamAnswers answers, int minutesUsed, ExamSessionRequest request, DateTime submittedAt) {
    auto database = database_;
    auto work = database->transaction([answers, minutesUsed, request, submittedAt](Connection &c) {
        const QString stamp = stampOf(submittedAt);
        ensureAttemptCanSubmit(c, request);
        const auto permit = getAttemptPermitNumber(c, request);
        ensureResponseRows(c, request, permit);
        for (const auto &[itemId, text] : answers) {
            ensureAttemptItemExists(c, request, itemId);
            upsertFinalAnswer(c, itemId, permit, request, text, stamp);
        }
        c.execute(sqlCloseForSubmission(),
                  {examStatusClosed, transmissionNotSent, minutesUsed, minutesUsed, stamp, stamp, request.userId,
                   request.classlistId, request.examId, transmissionSent});
        PreparedSubmission prepared;
        prepared.userId = request.userId;
        prepared.classlistId = request.classlistId;
        prepared.examId = request.examId;
        prepared.payloadJson = buildSubmissionPayloadJson(c, request.classlistId, request.examId, request.userId);
        prepared.outboxId = queueSubmissionOutbox(c, request.classlistId, request.examId, prepared.payloadJson,
                                                  stamp, request.userId);
        return prepared;
    });
    co_return co_await std::move(work);
}

QCoro::Task<PreparedSubmission> ExamSessionRepository::preparePendingSubmissionForRetry(
    qint64 classlistId, qint64 examId, qint64 userId) {
    auto database = database_;
    auto work = database->transaction([=](Connection &c) {
        PreparedSubmission prepared;
        prepared.userId = userId;
        prepared.classlistId = classlistId;
        prepared.examId = examId;
        const auto queued = c.query(sqlUnsentOutboxRow(), {userId, classlistId, examId});
        if (!queued.empty()) {
            prepared.outboxId = intValue(queued.front().value(QStringLiteral("id")));
            prepared.payloadJson = queued.front().value(QStringLiteral("payload_json")).toString();
            return prepared;
        }
        const auto row = getAttemptRowByIds(c, classlistId, examId, userId);
        if (!row) throw ExamSessionException(QStringLiteral("No local submission was found."));
        if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
            throw ExamSessionException(QStringLiteral("This exam is already submitted."));
        if (tryParseInt(row->value(QStringLiteral("exam_status_id"))) != examStatusClosed)
            throw ExamSessionException(QStringLiteral("This exam is not ready to resubmit."));
        const QString stamp = localTimestampNow();
        prepared.payloadJson = buildSubmissionPayloadJson(c, classlistId, examId, userId);
        prepared.outboxId = queueSubmissionOutbox(c, classlistId, examId, prepared.payloadJson, stamp, userId);
        return prepared;
    });
    co_return co_await std::move(work);
}

QCoro::Task<ExamSubmissionResult> ExamSessionRepository::submitSession(ExamSessionRequest request,
                                                                       ExamAnswers answers, int minutesUsed,
                                                                       DateTime submittedAt) {
    auto finalizing = finalizeSubmissionLocally(std::move(answers), minutesUsed, request, submittedAt);
    PreparedSubmission prepared = co_await std::move(finalizing);
    auto sending = sender_.sendPreparedSubmission(std::move(prepared));
    const SubmissionSendReport report = co_await std::move(sending);
    co_return report.result;
}

QCoro::Task<ExamSubmissionResult> ExamSessionRepository::retryPendingSubmission(qint64 classlistId, qint64 examId,
                                                                               qint64 userId) {
    auto resending = resendPendingSubmission(classlistId, examId, userId);
    const SubmissionSendReport report = co_await std::move(resending);
    co_return report.result;
}

QCoro::Task<SubmissionSendReport> ExamSessionRepository::resendPendingSubmission(qint64 classlistId, qint64 examId,
                                                                                qint64 userId) {
    auto preparing = preparePendingSubmissionForRetry(classlistId, examId, userId);
    PreparedSubmission prepared = co_await std::move(preparing);
    auto sending = sender_.sendPreparedSubmission(std::move(prepared));
    co_return co_await std::move(sending);
}

}  // namespace veltra
