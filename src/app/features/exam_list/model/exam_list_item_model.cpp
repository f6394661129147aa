#include "features/exam_list/model/exam_list_item_model.h"

#include "core/services/bcrypt.h"
#include "platform/sqlite/connection.h"

#include <QRegularExpression>

namespace veltra {

bool storedPasswordMatches(const QVariant &stored, const QString &typed) {
    // An exam without a stored password matches nothing, not even an empty entry.
    if (!stored.isValid() || stored.isNull()) return false;
    const QString storedText = stored.toString().trimmed();
    // Checked after trimming, so a stored value of only spaces cannot be matched by typing
    // nothing.
    if (storedText.isEmpty()) return false;
    const QString typedText = typed.trimmed();
    // Anchored at the true end: "$" alone would let a final line break through.
    static const QRegularExpression bcryptForm(
        QRegularExpression::anchoredPattern(QStringLiteral("\\$2[aby]?\\$[0-9]{2}\\$.{53}")));
    // The form is 60 characters long: for example "$2b$10$" is 7, followed by 53 more. Text of any
    // other form is treated as a plain password.
    if (bcryptForm.match(storedText).hasMatch()) {
        try {
            return bcryptVerify(typedText, storedText);
        } catch (...) {
            // A hash that cannot be checked counts as a wrong password instead of raising an
            // error.
            return false;
        }
    }
    // The plain comparison is case-sensitive and ignores only spaces at the ends.
    return typedText == storedText;
}

ExamListItemModel ExamListItemModel::fromJoinedRow(const platform::sqlite::Row &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamListItemModel ExamListItemModel::fromJoinedRow(const QVariantMap &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

// Both row types come through here with a lookup by column name, so the column names and
// conversions are kept in one place.
ExamListItemModel ExamListItemModel::fromLookup(const Lookup &value) {
    using namespace reading;
    const auto text = [&value](const QString &key) { return optionalText(value(key), key); };
    ExamListItemModel m;
    m.id = intValue(value(QStringLiteral("id")));
    m.classlistId = intValue(value(QStringLiteral("classlist_id")));
    m.term = text(QStringLiteral("term"));
    m.startDateTime = text(QStringLiteral("start_date_time"));
    m.endDateTime = text(QStringLiteral("end_date_time"));
    m.timeLimit = tryParseInt(value(QStringLiteral("time_limit")));
    m.timeLimitExtension = tryParseInt(value(QStringLiteral("time_limit_extension")));
    m.extensionPassword = text(QStringLiteral("extension_password"));
    m.examStatusId = tryParseInt(value(QStringLiteral("exam_status_id")));
    m.itemCount = intValue(value(QStringLiteral("item_count")));
    m.totalPoints = intValue(value(QStringLiteral("total_points")));
    const QVariant attemptUser = value(QStringLiteral("attempt_user_id"));
    // A row without an attempt has no attempt user, so this column tells whether the local attempt
    // fields mean anything.
    m.hasAttempt = attemptUser.isValid() && !attemptUser.isNull();
    m.localExamStatusId = tryParseInt(value(QStringLiteral("local_exam_status_id")));
    m.localTransmissionStatusId = tryParseInt(value(QStringLiteral("local_transmission_status_id")));
    m.minutesUsed = intValue(value(QStringLiteral("minutes_used")));
    m.reopenMinutes = intValue(value(QStringLiteral("reopen_minutes")));
    m.lastReopenedAt = text(QStringLiteral("last_reopened_at"));
    m.extensionMinutes = intValue(value(QStringLiteral("extension_minutes")));
    return m;
}

// A term that is absent or only spaces falls back to the id, as in "Exam 7".
QString ExamListItemModel::title() const {
    const QString t = term ? term->trimmed() : QString();
    if (!t.isEmpty()) return t;
    return QStringLiteral("Exam ") + QString::number(id);
}

// The server's status closes an exam by itself only while there is no local attempt. An absent
// status compares unequal, so it does not close the exam.
bool ExamListItemModel::isServerClosed() const { return !hasAttempt && examStatusId == serverExamClosed; }

bool ExamListItemModel::hasReopened() const {
    return reopenMinutes > 0 || (lastReopenedAt && !lastReopenedAt->trimmed().isEmpty());
}

// Together with isLocallyPendingSubmission this splits the unsent attempts in two: not closed
// locally means reopen, closed locally means waiting to be sent. An absent transmission status
// counts as unsent.
bool ExamListItemModel::requiresReopen() const {
    return hasAttempt && localTransmissionStatusId != transmissionSent && localExamStatusId != examStatusClosed;
}

bool ExamListItemModel::isLocallyPendingSubmission() const {
    return hasAttempt && localExamStatusId == examStatusClosed && localTransmissionStatusId != transmissionSent;
}

bool ExamListItemModel::hasTimeExtensionConfig() const {
    return timeLimitExtension.value_or(0) > 0 && extensionPassword && !extensionPassword->trimmed().isEmpty();
}

// An attempt can be extended only while it has no extension minutes yet, and neither after it was
// sent nor while it waits to be sent.
bool ExamListItemModel::canExtendOutsideExam() const {
    return hasAttempt && hasTimeExtensionConfig() && extensionMinutes <= 0 &&
           localTransmissionStatusId != transmissionSent && !isLocallyPendingSubmission();
}

// Both ends are inclusive, and a missing start or end leaves that side open.
bool ExamListItemModel::isWithinSchedule(DateTime now) const {
    const auto start = startAt();
    if (start && now < *start) return false;
    const auto end = endAt();
    if (end && now > *end) return false;
    return true;
}

// A sent attempt can be reopened only if it was never reopened before, the server has not closed
// the exam and the schedule still allows it.
bool ExamListItemModel::canReopenSubmittedAttempt(DateTime now) const {
    return hasAttempt && localTransmissionStatusId == transmissionSent && !hasReopened() &&
           examStatusId != serverExamClosed && isWithinSchedule(now);
}

qint64 ExamListItemModel::remainingReopenMinutes(DateTime now) const {
    if (const auto end = endAt()) {
        // The difference is in microseconds; whole-number division drops the fraction, so less
        // than a second left counts as 0.
        const qint64 seconds = (*end - now).count() / 1000000;
        if (seconds <= 0) return 0;
        // Rounds up to whole minutes: 60 seconds give 1, 61 seconds give (61 + 59) / 60 = 2.
        return (seconds + 59) / 60;
    }
    const qint64 limit = timeLimit.value_or(0);
    // Used only when there is no end time. A limit of 60 with 45 minutes used leaves 15; with 70
    // used it leaves 0 rather than a negative number.
    if (limit > 0) return limit - minutesUsed > 0 ? limit - minutesUsed : 0;
    return 0;
}

bool ExamListItemModel::canNoLongerContinue(DateTime now) const {
    return requiresReopen() && (hasReopened() || remainingReopenMinutes(now) < 1);
}

// The order of the checks matters. An attempt is either sent, pending or in need of reopening, so
// the first three checks settle every exam that has one, and an unsent attempt shows as
// reopenRequired even after the end time. The server status and the schedule therefore decide only
// for exams without an attempt.
ExamListAvailability ExamListItemModel::availability(DateTime now) const {
    if (hasAttempt && localTransmissionStatusId == transmissionSent)
        return canReopenSubmittedAttempt(now) ? ExamListAvailability::reopenAvailable : ExamListAvailability::submitted;
    if (isLocallyPendingSubmission()) return ExamListAvailability::pendingSubmission;
    if (requiresReopen()) return hasReopened() ? ExamListAvailability::closed : ExamListAvailability::reopenRequired;
    if (isServerClosed()) return ExamListAvailability::closed;
    if (const auto start = startAt(); start && now < *start) return ExamListAvailability::upcoming;
    if (const auto end = endAt(); end && now > *end) return ExamListAvailability::ended;
    return ExamListAvailability::available;
}

// Searches the displayed title, so an exam without a term is found by its fallback: "exam 7" finds
// "Exam 7" and also "Exam 70".
bool ExamListItemModel::matchesSearch(const QString &query) const {
    const QString q = query.trimmed();
    if (q.isEmpty()) return true;
    return title().toLower().contains(q.toLower());
}

}  // namespace veltra
