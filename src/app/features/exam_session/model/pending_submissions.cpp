#include "features/exam_session/model/pending_submissions.h"

#include "core/database/app_database_schema.h"
#include "core/database/reading_rules.h"
#include "core/database/sql_text.h"
#include "features/exam_list/model/exam_list_item_model.h"
#include "features/exam_session/model/stranded_attempts.h"

#include <algorithm>
#include <tuple>

namespace veltra {

namespace {
using reading::intValue;
using reading::textForm;
}  // namespace

std::vector<PendingSubmission> readPendingSubmissions(platform::sqlite::Connection &c, DateTime now) {
    // Unsent outbox rows, then attempts closed and not accepted that were never queued; both with
    // the labels of their exam, class list and user.
    static const QString query = sql::withTables(QStringLiteral(
        "SELECT queued.id AS outbox_id, queued.user_id, queued.classlist_id, queued.exam_id, "
        "queued.attempts, queued.last_error, queued.created_at, "
        "attempt.exam_status_id, attempt.transmission_status_id, "
        "{exams}.term, {class_list}.code AS class_code, {users}.user_code "
        "FROM {submission_outbox} AS queued LEFT JOIN {exam_attempts} AS attempt "
        "ON attempt.user_id = queued.user_id AND attempt.classlist_id = queued.classlist_id "
        "AND attempt.exam_id = queued.exam_id "
        "LEFT JOIN {exams} ON {exams}.id = queued.exam_id "
        "LEFT JOIN {class_list} ON {class_list}.id = queued.classlist_id "
        "LEFT JOIN {users} ON {users}.id = queued.user_id "
        "WHERE queued.submitted_at IS NULL "
        "UNION ALL "
        "SELECT NULL, attempt.user_id, attempt.classlist_id, attempt.exam_id, 0, NULL, NULL, "
        "attempt.exam_status_id, attempt.transmission_status_id, "
        "{exams}.term, {class_list}.code AS class_code, {users}.user_code "
        "FROM {exam_attempts} AS attempt "
        "LEFT JOIN {exams} ON {exams}.id = attempt.exam_id "
        "LEFT JOIN {class_list} ON {class_list}.id = attempt.classlist_id "
        "LEFT JOIN {users} ON {users}.id = attempt.user_id "
        "WHERE attempt.exam_status_id = ? AND attempt.transmission_status_id != ? "
        "AND NOT EXISTS (SELECT 1 FROM {submission_outbox} AS unsent "
        "WHERE unsent.user_id = attempt.user_id AND unsent.classlist_id = attempt.classlist_id "
        "AND unsent.exam_id = attempt.exam_id AND unsent.submitted_at IS NULL) "
        "ORDER BY 2, 3, 4, 1"));
    std::vector<PendingSubmission> pending;
    for (const auto &row : c.query(query, {examStatusClosed, transmissionSent})) {
        PendingSubmission p;
        p.outboxId = reading::tryParseInt(row.value(QStringLiteral("outbox_id")));
        p.userId = intValue(row.value(QStringLiteral("user_id")));
        p.classlistId = intValue(row.value(QStringLiteral("classlist_id")));
        p.examId = intValue(row.value(QStringLiteral("exam_id")));
        ExamListItemModel exam;
        exam.id = p.examId;
        exam.term = textForm(row.value(QStringLiteral("term")));
        p.examTitle = exam.title();
        p.classCode = textForm(row.value(QStringLiteral("class_code")));
        p.userCode = textForm(row.value(QStringLiteral("user_code")));
        p.queuedAt = textForm(row.value(QStringLiteral("created_at")));
        p.failedSends = intValue(row.value(QStringLiteral("attempts")));
        p.lastError = textForm(row.value(QStringLiteral("last_error")));
        p.waitingForSubmission =
            reading::tryParseInt(row.value(QStringLiteral("exam_status_id"))) == examStatusClosed &&
            reading::tryParseInt(row.value(QStringLiteral("transmission_status_id"))) != transmissionSent;
        pending.push_back(std::move(p));
    }
    static const QString labels = sql::withTables(QStringLiteral(
        "SELECT (SELECT code FROM {class_list} WHERE id = ?) AS class_code, "
        "(SELECT user_code FROM {users} WHERE id = ?) AS user_code"));
    const auto key = [](const PendingSubmission &p) { return std::tuple(p.userId, p.classlistId, p.examId); };
    for (const StrandedAttempt &s : stranded_attempts::find(c, now)) {
        PendingSubmission p;
        p.userId = s.userId;
        p.classlistId = s.classlistId;
        p.examId = s.examId;
        // An unsent row of the same attempt is what a send would take.
        if (std::any_of(pending.begin(), pending.end(), [&](const auto &other) { return key(other) == key(p); }))
            continue;
        p.examTitle = s.examTitle;
        const auto names = c.query(labels, {s.classlistId, s.userId});
        p.classCode = textForm(names.front().value(QStringLiteral("class_code")));
        p.userCode = textForm(names.front().value(QStringLiteral("user_code")));
        p.waitingForSubmission = true;
        p.leftOpen = true;
        pending.push_back(std::move(p));
    }
    std::stable_sort(pending.begin(), pending.end(), [&](const auto &a, const auto &b) { return key(a) < key(b); });
    return pending;
}

}  // namespace veltra
