#include "features/exam_session/model/stranded_attempts.h"

#include "core/database/local_timestamp.h"
#include "core/database/sql_text.h"
#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_session/model/submission_outbox.h"

namespace veltra::stranded_attempts {

namespace {

// Open, not accepted attempts with their exam's schedule and limit, under the names the exam
// record reads. The exam may be gone or soft-deleted: without an end or a limit there is no time
// left to reopen, and the answers are sent all the same.
const QString &candidatesQuery() {
    static const QString query = sql::withTables(QStringLiteral(
        "SELECT attempt.exam_id AS id, attempt.classlist_id, {exams}.term, {exams}.start_date_time, "
        "{exams}.end_date_time, {exams}.time_limit, {exams}.exam_status_id, "
        "attempt.user_id AS attempt_user_id, attempt.exam_status_id AS local_exam_status_id, "
        "attempt.transmission_status_id AS local_transmission_status_id, attempt.minutes_used, "
        "attempt.reopen_minutes, attempt.last_reopened_at, attempt.extension_minutes "
        "FROM {exam_attempts} AS attempt "
        "LEFT JOIN {exams} ON {exams}.id = attempt.exam_id AND {exams}.classlist_id = attempt.classlist_id "
        "WHERE IFNULL(attempt.exam_status_id, 0) != ? AND IFNULL(attempt.transmission_status_id, 0) != ? "
        "AND EXISTS (SELECT 1 FROM {exam_attempt_items} AS ordered WHERE ordered.user_id = attempt.user_id "
        "AND ordered.classlist_id = attempt.classlist_id AND ordered.exam_id = attempt.exam_id) "));
    return query;
}

std::vector<std::pair<qint64, ExamListItemModel>> candidates(platform::sqlite::Connection &c, const QString &filter,
                                                             QVariantList args) {
    args.prepend(transmissionSent);
    args.prepend(examStatusClosed);
    std::vector<std::pair<qint64, ExamListItemModel>> found;
    for (const auto &row : c.query(candidatesQuery() + filter, args))
        found.emplace_back(reading::intValue(row.value(QStringLiteral("attempt_user_id"))),
                           ExamListItemModel::fromJoinedRow(row));
    return found;
}

}  // namespace

std::vector<StrandedAttempt> find(platform::sqlite::Connection &c, DateTime now) {
    std::vector<StrandedAttempt> stranded;
    for (const auto &[userId, exam] : candidates(c, QStringLiteral("ORDER BY attempt.user_id, attempt.classlist_id, "
                                                                   "attempt.exam_id"),
                                                 {})) {
        if (exam.canNoLongerContinue(now)) stranded.push_back({userId, exam.classlistId, exam.id, exam.title()});
    }
    return stranded;
}

std::optional<PreparedSubmission> closeAndQueue(platform::sqlite::Connection &c, qint64 classlistId, qint64 examId,
                                                qint64 userId, DateTime now) {
    // As the time limit closes an attempt; the guards make a repeated or late call a no-op.
    static const QString close = sql::withTables(QStringLiteral(
        "UPDATE {exam_attempts} SET exam_status_id = ?, transmission_status_id = ?, closed_at = ?, "
        "updated_at = CASE WHEN updated_at IS NULL OR updated_at <= ? THEN ? ELSE updated_at END "
        "WHERE user_id = ? AND classlist_id = ? AND exam_id = ? AND IFNULL(exam_status_id, 0) != ? "
        "AND IFNULL(transmission_status_id, 0) != ?"));
    const auto found = candidates(
        c, QStringLiteral("AND attempt.user_id = ? AND attempt.classlist_id = ? AND attempt.exam_id = ? LIMIT 1"),
        {userId, classlistId, examId});
    if (found.empty() || !found.front().second.canNoLongerContinue(now)) return std::nullopt;
    const QString stamp = localTimestamp(std::chrono::system_clock::time_point(now));
    c.execute(close, {examStatusClosed, transmissionNotSent, stamp, stamp, stamp, userId, classlistId, examId,
                      examStatusClosed, transmissionSent});
    return SubmissionOutbox::queueSubmission(c, classlistId, examId, userId, stamp);
}

}  // namespace veltra::stranded_attempts
