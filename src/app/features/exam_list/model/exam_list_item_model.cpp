#include "features/exam_list/model/exam_list_item_model.h"

#include "core/services/bcrypt.h"
#include "platform/sqlite/connection.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <stdexcept>

namespace veltra {

namespace reading {

std::optional<qint64> tryParseInt(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The text form of a real always carries a point or an exponent.
        return std::nullopt;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
        return value.toLongLong();
    default:
        break;
    }
    const QString text = value.toString();
    if (text.isEmpty()) return std::nullopt;
    int i = 0;
    if (text[0] == u'+' || text[0] == u'-') i = 1;
    if (i >= text.size()) return std::nullopt;
    for (int k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<QString> optionalText(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::QString) throw std::invalid_argument("expected a text value");
    return value.toString();
}

}  // namespace reading

bool storedPasswordMatches(const QVariant &stored, const QString &typed) {
    if (!stored.isValid() || stored.isNull()) return false;
    const QString storedText = stored.toString().trimmed();
    if (storedText.isEmpty()) return false;
    const QString typedText = typed.trimmed();
    static const QRegularExpression bcryptForm(QStringLiteral("^\\$2[aby]?\\$[0-9]{2}\\$.{53}$"));
    if (bcryptForm.match(storedText).hasMatch()) {
        try {
            return bcryptVerify(typedText, storedText);
        } catch (...) {
            return false;
        }
    }
    return typedText == storedText;
}

ExamListItemModel ExamListItemModel::fromJoinedRow(const platform::sqlite::Row &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamListItemModel ExamListItemModel::fromJoinedRow(const QVariantMap &row) {
    return fromLookup([&row](const QString &key) { return row.value(key); });
}

ExamListItemModel ExamListItemModel::fromLookup(const Lookup &value) {
    using namespace reading;
    ExamListItemModel m;
    m.id = intValue(value(QStringLiteral("id")));
    m.classlistId = intValue(value(QStringLiteral("classlist_id")));
    m.term = optionalText(value(QStringLiteral("term")));
    m.startDateTime = optionalText(value(QStringLiteral("start_date_time")));
    m.endDateTime = optionalText(value(QStringLiteral("end_date_time")));
    m.timeLimit = tryParseInt(value(QStringLiteral("time_limit")));
    m.timeLimitExtension = tryParseInt(value(QStringLiteral("time_limit_extension")));
    m.extensionPassword = optionalText(value(QStringLiteral("extension_password")));
    m.examStatusId = tryParseInt(value(QStringLiteral("exam_status_id")));
    m.itemCount = intValue(value(QStringLiteral("item_count")));
    m.totalPoints = intValue(value(QStringLiteral("total_points")));
    const QVariant attemptUser = value(QStringLiteral("attempt_user_id"));
    m.hasAttempt = attemptUser.isValid() && !attemptUser.isNull();
    m.localExamStatusId = tryParseInt(value(QStringLiteral("local_exam_status_id")));
    m.localTransmissionStatusId = tryParseInt(value(QStringLiteral("local_transmission_status_id")));
    m.minutesUsed = intValue(value(QStringLiteral("minutes_used")));
    m.reopenMinutes = intValue(value(QStringLiteral("reopen_minutes")));
    m.lastReopenedAt = optionalText(value(QStringLiteral("last_reopened_at")));
    m.extensionMinutes = intValue(value(QStringLiteral("extension_minutes")));
    return m;
}

std::optional<DateTime> ExamListItemModel::tryParseDateTime(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    // Extended or basic form; the separators are optional independently, as ISO readers
    // commonly allow. Anchored, so white space at either end does not parse.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-?(\\d{2})-?(\\d{2})"
        "(?:[T ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
        "(Z|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));
    const auto m = re.match(*text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QTime time(hour, minute, second);
    if (!time.isValid()) return std::nullopt;
    qint64 micros = 0;
    if (!m.captured(7).isEmpty()) {
        const QString digits = (m.captured(7) + QStringLiteral("000000")).left(6);
        micros = digits.toLongLong();
    }
    QDateTime dt;
    if (m.captured(8).isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else if (m.captured(8) == QStringLiteral("Z")) {
        dt = QDateTime(date, time, QTimeZone::utc());
    } else {
        const int zh = m.captured(10).toInt();
        const int zm = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (zh > 23 || zm > 59) return std::nullopt;
        const int offset = (zh * 3600 + zm * 60) * (m.captured(9) == QStringLiteral("-") ? -1 : 1);
        dt = QDateTime(date, time, QTimeZone(offset));
    }
    if (!dt.isValid()) return std::nullopt;
    return DateTime(std::chrono::milliseconds(dt.toMSecsSinceEpoch())) + std::chrono::microseconds(micros);
}

QString ExamListItemModel::title() const {
    const QString t = term ? term->trimmed() : QString();
    if (!t.isEmpty()) return t;
    return QStringLiteral("Exam ") + QString::number(id);
}

bool ExamListItemModel::isServerClosed() const { return !hasAttempt && examStatusId == serverExamClosed; }

bool ExamListItemModel::hasReopened() const {
    return reopenMinutes > 0 || (lastReopenedAt && !lastReopenedAt->trimmed().isEmpty());
}

bool ExamListItemModel::requiresReopen() const {
    return hasAttempt && localTransmissionStatusId != transmissionSent && localExamStatusId != examStatusClosed;
}

bool ExamListItemModel::isLocallyPendingSubmission() const {
    return hasAttempt && localExamStatusId == examStatusClosed && localTransmissionStatusId != transmissionSent;
}

bool ExamListItemModel::hasTimeExtensionConfig() const {
    return timeLimitExtension.value_or(0) > 0 && extensionPassword && !extensionPassword->trimmed().isEmpty();
}

bool ExamListItemModel::canExtendOutsideExam() const {
    return hasAttempt && hasTimeExtensionConfig() && extensionMinutes <= 0 &&
           localTransmissionStatusId != transmissionSent && !isLocallyPendingSubmission();
}

bool ExamListItemModel::isWithinSchedule(DateTime now) const {
    const auto start = startAt();
    if (start && now < *start) return false;
    const auto end = endAt();
    if (end && now > *end) return false;
    return true;
}

bool ExamListItemModel::canReopenSubmittedAttempt(DateTime now) const {
    return hasAttempt && localTransmissionStatusId == transmissionSent && !hasReopened() &&
           examStatusId != serverExamClosed && isWithinSchedule(now);
}

qint64 ExamListItemModel::remainingReopenMinutes(DateTime now) const {
    if (const auto end = endAt()) {
        const qint64 seconds = (*end - now).count() / 1000000;
        if (seconds <= 0) return 0;
        return (seconds + 59) / 60;
    }
    const qint64 limit = timeLimit.value_or(0);
    if (limit > 0) return limit - minutesUsed > 0 ? limit - minutesUsed : 0;
    return 0;
}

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

bool ExamListItemModel::matchesSearch(const QString &query) const {
    const QString q = query.trimmed();
    if (q.isEmpty()) return true;
    return title().toLower().contains(q.toLower());
}

}  // namespace veltra
