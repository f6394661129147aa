/*
 * Keeps exam attempts in the local database: it opens and reopens them, saves answers and used
 * minutes, closes them on timeout, extends their time and prepares them for submission. The public
 * coroutines pass a lambda to the database, and the helpers work on the connection that lambda
 * receives, so a change of several steps shares one transaction. An attempt has to be opened
 * first, because saving, extending and submitting throw when its row is missing. Exam status and
 * transmission status are separate columns, and once the latter says sent, the methods here change
 * the attempt only through a reopen.
 */
#include "features/exam_session/model/exam_attempt_store.h"

#include "core/database/local_database.h"
#include "core/database/local_timestamp.h"
#include "core/database/sql_text.h"
#include "features/exam_session/model/submission_outbox.h"

#include <algorithm>
#include <random>

namespace veltra {

namespace {

using platform::sqlite::Row;
using reading::intValue;
using reading::tryParseInt;

// The SQL below compares stamps as text with <=, so stamps written to these tables need this one
// format for their text order to match their time order.
QString stampOf(DateTime t) { return localTimestamp(std::chrono::system_clock::time_point(t)); }

// An empty optional becomes an invalid QVariant, which stands for SQL NULL in the bindings. A real
// 0 is therefore kept apart from a missing number.
QVariant nullable(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }

// Text made only of spaces counts as blank too, so such a value in a timestamp column is read as
// no timestamp.
bool isBlank(const QVariant &v) { return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty(); }

}  // namespace

ExamAttemptStore::ExamAttemptStore(std::shared_ptr<LocalDatabase> database, std::shared_ptr<platform::Clock> clock)
    : database_(std::move(database)), clock_(std::move(clock)) {}

// ---- shared private queries ----

std::optional<Row> ExamAttemptStore::attemptRow(Connection &c, qint64 classlistId, qint64 examId, qint64 userId) {
    // The placeholders run user, class list, exam, while the parameters of this function run class
    // list, exam, user. All three are qint64, so a swapped pair would compile and simply find the
    // wrong row or none.
    static const QString query = sql::withTables(
        QStringLiteral("SELECT * FROM {exam_attempts} WHERE user_id = ? AND classlist_id = ? AND exam_id = ? LIMIT 1"));
    auto rows = c.query(query, {userId, classlistId, examId});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<Row> ExamAttemptStore::getAttemptRow(Connection &c, const ExamSessionRequest &r) {
    return attemptRow(c, r.classlistId, r.examId, r.userId);
}

// For callers that expect the attempt to exist by now, so a missing row is an error. Use
// getAttemptRow where absence is a normal answer.
ExamAttemptModel ExamAttemptStore::getAttempt(Connection &c, const ExamSessionRequest &r) {
    const auto row = getAttemptRow(c, r);
    if (!row) throw ExamSessionException(QStringLiteral("Unable to create local exam attempt."));
    return ExamAttemptModel::fromRow(*row);
}

// Returns nullopt both when the row is missing and when it has no usable number. saveAnswer and
// finalizeSubmissionLocally check that the row exists before they call this, so for them it can
// only mean the latter.
std::optional<qint64> ExamAttemptStore::getAttemptPermitNumber(Connection &c, const ExamSessionRequest &r) {
    const auto row = getAttemptRow(c, r);
    if (!row) return std::nullopt;
    return tryParseInt(row->value(QStringLiteral("permit_number")));
}

ExamListItemModel ExamAttemptStore::getExam(Connection &c, const ExamSessionRequest &r) {
    static const QString query =
        sql::joinedExamSelect() +
        sql::withTables(QStringLiteral(
            "WHERE {exams}.id = ? AND {exams}.classlist_id = ? AND {exams}.deleted_at IS NULL LIMIT 1"));
    // The user id comes first because the joined select places its own placeholder ahead of the
    // two in the WHERE clause.
    const auto rows = c.query(query, {r.userId, r.examId, r.classlistId});
    if (rows.empty()) throw ExamSessionException(QStringLiteral("Exam is no longer available locally."));
    return ExamListItemModel::fromJoinedRow(rows.front());
}

std::vector<ExamSessionItemModel> ExamAttemptStore::getOrderedItems(Connection &c, const ExamSessionRequest &r) {
    // The inner join drops items deleted since the order was fixed, while the left join keeps
    // items that have no response row and gives them a NULL response_text. Positions can therefore
    // have gaps: if the item at 1 of 0, 1, 2 is deleted, the result holds 0 and 2.
    static const QString query = sql::withTables(QStringLiteral(
        "SELECT ordered.exam_item_id AS item_id, ordered.item_order, {exam_items}.description, "
        "{exam_items}.points, responses.responses AS response_text "
        "FROM {exam_attempt_items} AS ordered "
        "INNER JOIN {exam_items} ON {exam_items}.id = ordered.exam_item_id "
        "AND {exam_items}.exam_id = ordered.exam_id AND {exam_items}.deleted_at IS NULL "
        "LEFT JOIN {responses_log} AS responses ON responses.user_id = ordered.user_id "
        "AND responses.classlist_id = ordered.classlist_id AND responses.exam_id = ordered.exam_id "
        "AND responses.exam_item_id = ordered.exam_item_id "
        "WHERE ordered.user_id = ? AND ordered.classlist_id = ? AND ordered.exam_id = ? "
        "ORDER BY ordered.item_order ASC"));
    const auto rows = c.query(query, {r.userId, r.classlistId, r.examId});
    // This also catches an attempt whose ordered items have all been deleted since.
    if (rows.empty()) throw ExamSessionException(QStringLiteral("Unable to load exam items."));
    std::vector<ExamSessionItemModel> items;
    items.reserve(rows.size());
    for (const auto &row : rows) items.push_back(ExamSessionItemModel::fromJoinedRow(row));
    return items;
}

// Runs on the caller's connection, so inside a transaction it sees the rows just written. It
// throws if the exam, the attempt or the items are missing, and so never returns a half-filled
// session.
ExamSessionModel ExamAttemptStore::readSession(Connection &c, const ExamSessionRequest &r, bool resumed) {
    ExamSessionModel session;
    session.request = r;
    session.exam = getExam(c, r);
    session.attempt = getAttempt(c, r);
    session.items = getOrderedItems(c, r);
    session.resumed = resumed;
    return session;
}

// ---- opening ----

QCoro::Task<ExamSessionModel> ExamAttemptStore::openSession(ExamSessionRequest request) {
    // The local copy keeps the database alive in the coroutine frame, even if this store is
    // destroyed while the work is pending.
    auto database = database_;
    // Read once, so the attempt, its item order and its response rows carry the same stamp, and
    // the reopen check judges that same moment.
    const DateTime now = clock_->now();
    // The three steps depend on their order. The attempt supplies the permit number for the
    // response rows, and the item order supplies the items those rows are made for. The lambda
    // owns copies of the request and the time, so it does not depend on the caller's objects.
    auto work = database->transaction([request, now](Connection &c) {
        const ExamListItemModel exam = getExam(c, request);
        if (exam.itemCount == 0) throw ExamSessionException(QStringLiteral("This exam has no synced items."));
        const PreparedAttempt prepared = prepareAttempt(c, request, exam, now);
        const QString stamp = stampOf(now);
        ensureItemOrder(c, request, stamp);
        ensureResponseRows(c, request, prepared.attempt.permitNumber, stamp);
        return readSession(c, request, prepared.resumed);
    });
    co_return co_await std::move(work);
}

// Decides whether this opening inserts, reopens, merely re-enters or is refused. A start needs no
// row to exist and a second reopen is refused, unless an extension has been started since, in
// which case the row is left as it is. A reopen without any row inserts one. The row is read
// before the write, so the resumed flag tells whether an attempt existed beforehand: false after a
// first start, true after reopening an existing attempt.
ExamAttemptStore::PreparedAttempt ExamAttemptStore::prepareAttempt(Connection &c, const ExamSessionRequest &r,
                                                                   const ExamListItemModel &exam, DateTime openedAt) {
    const auto row = getAttemptRow(c, r);
    const QString now = stampOf(openedAt);
    bool transmitted = false, reopened = false, extended = false;
    if (row) {
        // Comparing an empty optional with a value gives false, so a missing status counts as not
        // transmitted.
        transmitted = tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent;
        // Either trace is enough. A reopen granted with 0 minutes still leaves last_reopened_at,
        // and so still counts as the one reopen.
        reopened = intValue(row->value(QStringLiteral("reopen_minutes"))) > 0 ||
                   !isBlank(row->value(QStringLiteral("last_reopened_at")));
        // Both values are needed here: minutes without a start time do not count as a running or
        // used extension.
        extended = intValue(row->value(QStringLiteral("extension_minutes"))) > 0 &&
                   !isBlank(row->value(QStringLiteral("extension_started_at")));
    }
    // Comes first so that a start on a submitted attempt reports the submission rather than asking
    // for a reopen.
    if (transmitted && r.accessMode != ExamSessionAccessMode::reopen)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
    if (r.accessMode == ExamSessionAccessMode::start && row)
        throw ExamSessionException(QStringLiteral("This exam must be reopened."));
    if (r.accessMode == ExamSessionAccessMode::start) {
        upsertStartAttempt(c, r, now);
    } else if (!reopened) {
        // Only a transmitted attempt has to pass the exam's reopen rule. One that was interrupted
        // before transmission can be reopened without it.
        if (transmitted && !exam.canReopenSubmittedAttempt(openedAt))
            throw ExamSessionException(QStringLiteral("This exam cannot be reopened right now."));
        upsertReopenAttempt(c, r, row, now);
    } else if (!extended) {
        throw ExamSessionException(QStringLiteral("This exam has already been reopened once."));
    }
    // Reopened and extended: the re-entry after an extension from the exam list; nothing changes.
    return PreparedAttempt{getAttempt(c, r), row.has_value()};
}

// A plain insert with no conflict handling, so it relies on prepareAttempt having ruled out an
// existing row.
void ExamAttemptStore::upsertStartAttempt(Connection &c, const ExamSessionRequest &r, const QString &now) {
    static const QString insert = sql::withTables(QStringLiteral(
        "INSERT INTO {exam_attempts} (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id, "
        "minutes_used, permit_number, reopen_minutes, extension_minutes, started_at, closed_at, submitted_at, "
        "last_reopened_at, extension_started_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, ?)"));
    // The zeros are the used, reopen and extension minutes, and the two stamps are started_at and
    // updated_at. The four NULL columns are written in the SQL and take no binding.
    c.execute(insert, {r.userId, r.classlistId, r.examId, examStatusOpen, transmissionNotSent, 0,
                       nullable(r.permitNumber), 0, 0, now, now});
}

// Opens the attempt again while carrying over its used minutes, permit number, extension and first
// start time. Only the reopen minutes come from the request. Keeping the extension columns
// matters, because applyTimeExtension reads them to refuse a second extension.
void ExamAttemptStore::upsertReopenAttempt(Connection &c, const ExamSessionRequest &r, const std::optional<Row> &row,
                                           const QString &now) {
    // Clearing closed_at and submitted_at and resetting both statuses is what lets
    // ensureAttemptCanSave accept answers again.
    static const QString update = sql::withTables(QStringLiteral(
        "UPDATE {exam_attempts} SET user_id = ?, classlist_id = ?, exam_id = ?, exam_status_id = ?, "
        "transmission_status_id = ?, minutes_used = ?, permit_number = ?, reopen_minutes = ?, "
        "extension_minutes = ?, started_at = ?, closed_at = NULL, submitted_at = NULL, last_reopened_at = ?, "
        "extension_started_at = ?, updated_at = ? WHERE user_id = ? AND classlist_id = ? AND exam_id = ?"));
    static const QString insert = sql::withTables(QStringLiteral(
        "INSERT INTO {exam_attempts} (user_id, classlist_id, exam_id, exam_status_id, transmission_status_id, "
        "minutes_used, permit_number, reopen_minutes, extension_minutes, started_at, closed_at, submitted_at, "
        "last_reopened_at, extension_started_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?)"));
    const qint64 minutesUsed = row ? intValue(row->value(QStringLiteral("minutes_used"))) : 0;
    // Straight to the bound value: an optional made by a conditional expression trips g++ 12's
    // -Wmaybe-uninitialized in release builds.
    const QVariant permit = row ? nullable(tryParseInt(row->value(QStringLiteral("permit_number")))) : QVariant();
    const qint64 extensionMinutes = row ? intValue(row->value(QStringLiteral("extension_minutes"))) : 0;
    QVariant startedAt = row ? row->value(QStringLiteral("started_at")) : QVariant();
    // The fallback applies only when no start time is stored, so reopening does not move an
    // existing one.
    if (startedAt.isNull() || !startedAt.isValid()) startedAt = now;
    const QVariant extensionStartedAt = row ? row->value(QStringLiteral("extension_started_at")) : QVariant();
    if (row) {
        // The ids are bound twice, first for the SET list and then for the WHERE clause. Both sets
        // are equal, so the row keeps its key.
        c.execute(update, {r.userId, r.classlistId, r.examId, examStatusOpen, transmissionNotSent, minutesUsed, permit,
                           r.reopenMinutes, extensionMinutes, startedAt, now, extensionStartedAt, now, r.userId,
                           r.classlistId, r.examId});
    } else {
        c.execute(insert, {r.userId, r.classlistId, r.examId, examStatusOpen, transmissionNotSent, minutesUsed, permit,
                           r.reopenMinutes, extensionMinutes, startedAt, now, extensionStartedAt, now});
    }
}

// Gives each live item a position without moving those already placed. In a new attempt all items
// are shuffled from position 0. If an attempt holds positions 0, 1 and 2 and two items were synced
// later, those two get 3 and 4 in random order.
void ExamAttemptStore::ensureItemOrder(Connection &c, const ExamSessionRequest &r, const QString &now) {
    static const QString liveItemIds = sql::withTables(
        QStringLiteral("SELECT id FROM {exam_items} WHERE exam_id = ? AND deleted_at IS NULL ORDER BY id ASC"));
    static const QString orderRows = sql::withTables(
        QStringLiteral("SELECT exam_item_id, item_order FROM {exam_attempt_items} WHERE user_id = ? AND "
                       "classlist_id = ? AND exam_id = ? ORDER BY item_order ASC"));
    static const QString insertOrderRow = sql::withTables(QStringLiteral(
        "INSERT OR IGNORE INTO {exam_attempt_items} (user_id, classlist_id, exam_id, exam_item_id, item_order, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?)"));
    const auto live = c.query(liveItemIds, {r.examId});
    if (live.empty()) throw ExamSessionException(QStringLiteral("This exam has no synced items."));
    const auto existing = c.query(orderRows, {r.userId, r.classlistId, r.examId});
    std::vector<qint64> ordered;
    ordered.reserve(existing.size());
    // Starts below the first position, so any stored position from 0 up replaces it.
    qint64 largest = -1;
    for (const auto &row : existing) {
        ordered.push_back(intValue(row.value(QStringLiteral("exam_item_id"))));
        largest = std::max(largest, intValue(row.value(QStringLiteral("item_order"))));
    }
    // The rows arrive by position, but binary_search needs them sorted by id. Losing the position
    // order is harmless here because only membership is tested and the largest position is already
    // known.
    std::sort(ordered.begin(), ordered.end());
    std::vector<qint64> missing;
    for (const auto &row : live) {
        const qint64 id = intValue(row.value(QStringLiteral("id")));
        if (!std::binary_search(ordered.begin(), ordered.end(), id)) missing.push_back(id);
    }
    // Returning here keeps the sequence unchanged when an attempt is opened again and no items
    // were added.
    if (missing.empty()) return;
    // Unseeded on purpose: every attempt gets its own order.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    // Only the missing ids are shuffled. The generator is thread_local because its state changes
    // with each draw and has no locking of its own.
    std::shuffle(missing.begin(), missing.end(), generator);
    // Continues after the largest position rather than after the number of rows, since positions
    // may have gaps: with 0 and 5 stored, the next is 6, not 2.
    const qint64 next = existing.empty() ? 0 : largest + 1;
    for (std::size_t i = 0; i < missing.size(); ++i)
        c.execute(insertOrderRow, {r.userId, r.classlistId, r.examId, missing[i], next + qint64(i), now});
}

// Ensures a response row for each ordered item, so unanswered items are recorded with a NULL
// response. The rows come from the stored item order, so ensureItemOrder must have run for this
// attempt.
void ExamAttemptStore::ensureResponseRows(Connection &c, const ExamSessionRequest &r,
                                          std::optional<qint64> permitNumber, const QString &now) {
    static const QString orderedItemIds = sql::withTables(
        QStringLiteral("SELECT exam_item_id FROM {exam_attempt_items} WHERE user_id = ? AND classlist_id = ? AND "
                       "exam_id = ? ORDER BY item_order ASC"));
    // OR IGNORE skips a row that would break a uniqueness constraint, so an answer already stored
    // is not replaced by NULL. A new row takes the given stamp, and saveAnswer will then accept
    // only a stamp that is equal or later.
    static const QString insertEmptyResponse = sql::withTables(QStringLiteral(
        "INSERT OR IGNORE INTO {responses_log} (user_id, classlist_id, exam_id, exam_item_id, permit_number, "
        "responses, updated_at) VALUES (?, ?, ?, ?, ?, NULL, ?)"));
    static const QString fillPermitNumber = sql::withTables(
        QStringLiteral("UPDATE {responses_log} SET permit_number = ?, updated_at = ? WHERE user_id = ? AND "
                       "classlist_id = ? AND exam_id = ? AND permit_number IS NULL"));
    const auto ids = c.query(orderedItemIds, {r.userId, r.classlistId, r.examId});
    for (const auto &row : ids)
        c.execute(insertEmptyResponse, {r.userId, r.classlistId, r.examId, row.value(QStringLiteral("exam_item_id")),
                                        nullable(permitNumber), now});
    // Fills in rows made before the permit number was known. Rows that already have one keep both
    // their number and their stamp.
    if (permitNumber) c.execute(fillPermitNumber, {*permitNumber, now, r.userId, r.classlistId, r.examId});
}

// ---- answers and time ----

void ExamAttemptStore::ensureAttemptCanSave(Connection &c, const ExamSessionRequest &r) {
    // The sent status is tested before the closed one, so an attempt that is both reports the
    // submission. A finalised attempt still waiting to be sent is closed, so its answers can no
    // longer be edited through saveAnswer. An extension or a reopen sets the status back to open.
    const auto row = getAttemptRow(c, r);
    if (!row) throw ExamSessionException(QStringLiteral("Local exam attempt is missing."));
    if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
    if (tryParseInt(row->value(QStringLiteral("exam_status_id"))) == examStatusClosed)
        throw ExamSessionException(QStringLiteral("This exam is closed."));
}

// Guards the response table against answers to items of another exam or attempt, since an item id
// alone does not show where it belongs.
void ExamAttemptStore::ensureAttemptItemExists(Connection &c, const ExamSessionRequest &r, qint64 itemId) {
    static const QString query = sql::withTables(
        QStringLiteral("SELECT exam_item_id FROM {exam_attempt_items} WHERE user_id = ? AND classlist_id = ? AND "
                       "exam_id = ? AND exam_item_id = ? LIMIT 1"));
    if (c.query(query, {r.userId, r.classlistId, r.examId, itemId}).empty())
        throw ExamSessionException(QStringLiteral("Exam item is not part of this attempt."));
}

// Both callers try an update first and come here only when no row was there to change. On a
// uniqueness conflict the insert is ignored without an error.
void ExamAttemptStore::insertAnswer(Connection &c, const ExamSessionRequest &r, qint64 itemId, const QVariant &permit,
                                    const QString &text, const QString &stamp) {
    static const QString insert = sql::withTables(QStringLiteral(
        "INSERT OR IGNORE INTO {responses_log} (user_id, classlist_id, exam_id, exam_item_id, permit_number, "
        "responses, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    c.execute(insert, {r.userId, r.classlistId, r.examId, itemId, permit, text, stamp});
}

// Saves one answer so that the newest edit wins, whatever order the saves arrive in. With 10:05
// stored, a save stamped 10:03 changes nothing and the caller gets 10:05 back. A save with an
// equal stamp does overwrite. The returned time is the one stored, which tells the caller whether
// its text or a newer one was kept.
QCoro::Task<DateTime> ExamAttemptStore::saveAnswer(ExamSessionRequest request, qint64 itemId, QString text,
                                                   DateTime updatedAt) {
    static const QString save = sql::withTables(QStringLiteral(
        "UPDATE {responses_log} SET permit_number = ?, responses = ?, updated_at = ? WHERE user_id = ? "
        "AND classlist_id = ? AND exam_id = ? AND exam_item_id = ? AND (updated_at IS NULL OR updated_at <= ?)"));
    static const QString answerStamp = sql::withTables(
        QStringLiteral("SELECT updated_at FROM {responses_log} WHERE user_id = ? AND classlist_id = ? AND "
                       "exam_id = ? AND exam_item_id = ? LIMIT 1"));
    static const QString touchAttempt = sql::withTables(
        QStringLiteral("UPDATE {exam_attempts} SET updated_at = ? WHERE user_id = ? AND classlist_id = ? AND "
                       "exam_id = ? AND (updated_at IS NULL OR updated_at <= ?)"));
    auto database = database_;
    auto work = database->transaction([request, itemId, text, updatedAt](Connection &c) {
        ensureAttemptCanSave(c, request);
        ensureAttemptItemExists(c, request, itemId);
        // Taken from the attempt row, not from the request, so answers carry the number the
        // attempt was opened with.
        const QVariant permit = nullable(getAttemptPermitNumber(c, request));
        const QString stamp = stampOf(updatedAt);
        const qint64 changed = c.execute(save, {permit, text, stamp, request.userId, request.classlistId,
                                                request.examId, itemId, stamp});
        const QVariantList key = {request.userId, request.classlistId, request.examId, itemId};
        // No changed row can mean that a newer answer exists or that there is no row yet. The
        // second query tells them apart, so a stale save is dropped instead of inserted.
        if (changed == 0 && c.query(answerStamp, key).empty()) insertAnswer(c, request, itemId, permit, text, stamp);
        // Guarded by the same comparison, so a late save cannot move the attempt's own stamp
        // backwards.
        c.execute(touchAttempt, {stamp, request.userId, request.classlistId, request.examId, stamp});
        // Read again after the writes, because the row may hold this stamp, a newer one or, if the
        // insert was ignored, still be missing.
        const auto after = c.query(answerStamp, key);
        if (after.empty()) throw ExamSessionException(QStringLiteral("Unable to save this answer locally."));
        const QVariant v = after.front().value(QStringLiteral("updated_at"));
        return v.isNull() ? QString() : v.toString();
    });
    const QString stored = co_await std::move(work);
    // A null string stands for a NULL column. In that case, and when the text cannot be parsed,
    // the caller's own time is returned.
    const auto parsed = ExamListItemModel::tryParseDateTime(stored.isNull() ? std::nullopt : std::optional(stored));
    co_return parsed.value_or(updatedAt);
}

// Raises the used minutes but does not lower them: with 30 stored, a report of 25 leaves 30 and a
// report of 31 stores 31. Delayed reports can thus arrive in any order. A missing or already sent
// attempt matches no row and passes without an error. One statement does it all, so it uses run
// instead of a transaction.
QCoro::Task<> ExamAttemptStore::updateMinutesUsed(ExamSessionRequest request, int minutesUsed, DateTime updatedAt) {
    static const QString update = sql::withTables(QStringLiteral(
        "UPDATE {exam_attempts} SET "
        "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
        "updated_at = CASE WHEN updated_at IS NULL OR updated_at <= ? THEN ? ELSE updated_at END "
        "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ?"));
    auto database = database_;
    const QString stamp = stampOf(updatedAt);
    auto work = database->run([request, minutesUsed, stamp](Connection &c) {
        // Minutes and stamp are each bound twice, once for the comparison and once for the new
        // value.
        c.execute(update, {minutesUsed, minutesUsed, stamp, stamp, request.userId, request.classlistId,
                           request.examId, transmissionSent});
    });
    co_await std::move(work);
}

// Closes the attempt when its time is up but leaves it unsent, so finalizeSubmissionLocally can
// still take it. It is silent when the row is sent, missing or still within an extension, so
// callers cannot take its return as proof that the attempt was closed.
QCoro::Task<> ExamAttemptStore::closeAttemptForTimeout(ExamSessionRequest request, int minutesUsed,
                                                       DateTime closedAt) {
    // The last condition keeps a timeout from the regular time limit from ending a running
    // extension. With 15 minutes started at 10:00, a close at 10:10 changes nothing and one at
    // 10:15 goes through. Without an extension, the first two alternatives let the close pass at
    // once.
    static const QString close = sql::withTables(QStringLiteral(
        "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
        "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
        "closed_at = ?, updated_at = ? "
        "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ? "
        "AND (extension_started_at IS NULL OR extension_minutes <= 0 OR "
        "julianday(?) >= julianday(extension_started_at, '+' || extension_minutes || ' minutes'))"));
    auto database = database_;
    const QString stamp = stampOf(closedAt);
    auto work = database->run([request, minutesUsed, stamp](Connection &c) {
        c.execute(close, {examStatusClosed, transmissionNotSent, minutesUsed, minutesUsed, stamp, stamp,
                          request.userId, request.classlistId, request.examId, transmissionSent, stamp});
    });
    co_await std::move(work);
}

// ---- time extension ----

ExamAttemptStore::ExtensionConfig ExamAttemptStore::getExtensionConfigByIds(Connection &c, qint64 classlistId,
                                                                            qint64 examId) {
    static const QString query = sql::withTables(
        QStringLiteral("SELECT time_limit_extension, extension_password FROM {exams} WHERE id = ? AND "
                       "classlist_id = ? AND deleted_at IS NULL LIMIT 1"));
    const auto rows = c.query(query, {examId, classlistId});
    if (rows.empty()) throw ExamSessionException(QStringLiteral("Exam is no longer available locally."));
    ExtensionConfig config;
    config.timeLimitExtension = intValue(rows.front().value(QStringLiteral("time_limit_extension")));
    const QVariant password = rows.front().value(QStringLiteral("extension_password"));
    // A NULL password becomes an empty string, which applyTimeExtension treats as not configured.
    config.extensionPassword = password.isNull() ? QString() : password.toString();
    return config;
}

// Grants the exam's single time extension after checking the attempt, the configuration and the
// password, in that order. Both extension paths go through here, so they share the same refusals.
// It must run inside the caller's transaction, because the check that no extension was used and
// the write that marks it as used belong together.
ExamAttemptStore::ExtensionConfig ExamAttemptStore::applyTimeExtension(Connection &c, qint64 classlistId,
                                                                       qint64 examId, DateTime extendedAt,
                                                                       const QString &password, qint64 userId,
                                                                       std::optional<int> minutesUsed) {
    static const QString apply = sql::withTables(QStringLiteral(
        "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
        "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
        "extension_minutes = ?, extension_started_at = ?, closed_at = NULL, updated_at = ? "
        "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ?"));
    const auto row = attemptRow(c, classlistId, examId, userId);
    if (!row) throw ExamSessionException(QStringLiteral("Local exam attempt is missing."));
    if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
    // The granted minutes double as the mark of use. A value above 0 blocks a second extension,
    // even after the first one has run out.
    if (intValue(row->value(QStringLiteral("extension_minutes"))) > 0)
        throw ExamSessionException(QStringLiteral("The time extension has already been used for this exam."));
    const ExtensionConfig config = getExtensionConfigByIds(c, classlistId, examId);
    // A value below 1 is refused because storing 0 minutes would leave the extension looking
    // unused to the check above.
    if (config.timeLimitExtension < 1)
        throw ExamSessionException(QStringLiteral("No time extension is configured for this exam."));
    // Blank settings are rejected before the comparison, so a blank entry is never matched against
    // a blank password.
    if (config.extensionPassword.trimmed().isEmpty())
        throw ExamSessionException(QStringLiteral("No extension password is configured for this exam."));
    if (!storedPasswordMatches(config.extensionPassword, password))
        throw ExamSessionException(QStringLiteral("Invalid extension password."));
    const QString stamp = stampOf(extendedAt);
    // Without a count from a running session, the stored minutes are bound back, and the CASE
    // leaves them alone: with 40 stored, 40 < 40 is false. A session that reports 45 raises them
    // to 45.
    const qint64 used = minutesUsed ? qint64(*minutesUsed) : intValue(row->value(QStringLiteral("minutes_used")));
    // Reopens an attempt that a timeout has closed and starts the extension at extendedAt. It
    // leaves the reopen columns alone, so prepareAttempt can still tell a reopen from an
    // extension.
    c.execute(apply, {examStatusOpen, transmissionNotSent, used, used, config.timeLimitExtension, stamp, stamp, userId,
                      classlistId, examId, transmissionSent});
    return config;
}

// Extends from within a running session and reads that session back in the same transaction, so
// the result already shows the new minutes and start time. The session is marked as resumed
// because the attempt must exist for this to succeed.
QCoro::Task<ExamSessionModel> ExamAttemptStore::extendSession(ExamSessionRequest request, QString password,
                                                              int minutesUsed, DateTime extendedAt) {
    auto database = database_;
    auto work = database->transaction([request, password, minutesUsed, extendedAt](Connection &c) {
        applyTimeExtension(c, request.classlistId, request.examId, extendedAt, password, request.userId,
                           minutesUsed);
        return readSession(c, request, true);
    });
    co_return co_await std::move(work);
}

// Extends from the exam list, where no session is counting time, so no used minutes are passed and
// the stored ones stand. Returns the minutes granted. Entering the exam afterwards still goes
// through openSession.
QCoro::Task<qint64> ExamAttemptStore::extendAttemptOutsideSession(qint64 classlistId, qint64 examId,
                                                                  DateTime extendedAt, QString password,
                                                                  qint64 userId) {
    auto database = database_;
    auto work = database->transaction([=](Connection &c) {
        return applyTimeExtension(c, classlistId, examId, extendedAt, password, userId).timeLimitExtension;
    });
    co_return co_await std::move(work);
}

// ---- submission ----

void ExamAttemptStore::ensureAttemptCanSubmit(Connection &c, const ExamSessionRequest &r) {
    // Unlike ensureAttemptCanSave, this accepts a closed attempt, because a timeout closes the
    // attempt before its answers are submitted.
    const auto row = getAttemptRow(c, r);
    if (!row) throw ExamSessionException(QStringLiteral("Local exam attempt is missing."));
    if (tryParseInt(row->value(QStringLiteral("transmission_status_id"))) == transmissionSent)
        throw ExamSessionException(QStringLiteral("This exam is already submitted."));
}

// Writes an answer regardless of the stamp already stored, unlike saveAnswer. The answers handed
// over at submission therefore replace the saved text even when the row carries a later time.
void ExamAttemptStore::upsertFinalAnswer(Connection &c, qint64 itemId, std::optional<qint64> permitNumber,
                                         const ExamSessionRequest &r, const QString &text, const QString &stamp) {
    static const QString update = sql::withTables(QStringLiteral(
        "UPDATE {responses_log} SET user_id = ?, classlist_id = ?, exam_id = ?, exam_item_id = ?, "
        "permit_number = ?, responses = ?, updated_at = ? "
        "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND exam_item_id = ?"));
    const QVariant permit = nullable(permitNumber);
    const qint64 changed = c.execute(update, {r.userId, r.classlistId, r.examId, itemId, permit, text, stamp, r.userId,
                                              r.classlistId, r.examId, itemId});
    // Normally ensureResponseRows has created the row already, and the insert covers an item that
    // still has none.
    if (changed < 1) insertAnswer(c, r, itemId, permit, text, stamp);
}

// Stores the final answers, closes the attempt and queues the submission in one transaction, so an
// attempt is not closed here without its queue entry. The transmission status stays at not sent,
// as nothing has been delivered at this point. Calling it again before delivery is allowed and
// writes the answers anew.
QCoro::Task<PreparedSubmission> ExamAttemptStore::finalizeSubmissionLocally(ExamAnswers answers, int minutesUsed,
                                                                           ExamSessionRequest request,
                                                                           DateTime submittedAt) {
    static const QString close = sql::withTables(QStringLiteral(
        "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, "
        "minutes_used = CASE WHEN minutes_used < ? THEN ? ELSE minutes_used END, "
        "closed_at = COALESCE(closed_at, ?), updated_at = ? "
        "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND transmission_status_id != ?"));
    auto database = database_;
    // The clock's time marks the filler rows made now, while submittedAt marks the answers, the
    // attempt and the queue entry.
    const QString now = stampOf(clock_->now());
    auto work = database->transaction([answers, minutesUsed, request, submittedAt, now](Connection &c) {
        const QString stamp = stampOf(submittedAt);
        ensureAttemptCanSubmit(c, request);
        const auto permit = getAttemptPermitNumber(c, request);
        // Comes before the answers so that items missing from the map also have a row. An item
        // that was saved earlier but is not in the map keeps its saved text.
        ensureResponseRows(c, request, permit, now);
        for (const auto &[itemId, text] : answers) {
            ensureAttemptItemExists(c, request, itemId);
            upsertFinalAnswer(c, itemId, permit, request, text, stamp);
        }
        // COALESCE keeps an earlier closing time. For an attempt closed by timeout at 10:00 and
        // submitted at 10:05, closed_at stays 10:00 and updated_at becomes 10:05.
        c.execute(close, {examStatusClosed, transmissionNotSent, minutesUsed, minutesUsed, stamp, stamp,
                          request.userId, request.classlistId, request.examId, transmissionSent});
        // Queued last and on the same connection, so anything it reads includes the final answers
        // and the closed status.
        return SubmissionOutbox::queueSubmission(c, request.classlistId, request.examId, request.userId, stamp);
    });
    co_return co_await std::move(work);
}

}  // namespace veltra
