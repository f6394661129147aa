#pragma once

#include "core/database/date_time.h"
#include "core/database/reading_rules.h"
#include "core/database/wall_clock_zone.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace veltra {

namespace platform::sqlite {
class Row;
}

// Status codes of exam_attempts and exams.
inline constexpr int examStatusOpen = 0;
inline constexpr int examStatusClosed = 1;
inline constexpr int transmissionNotSent = 0;
inline constexpr int transmissionSent = 1;
inline constexpr int serverExamClosed = 1;

enum class ExamListAvailability {
    upcoming,
    available,
    reopenRequired,
    reopenAvailable,
    ended,
    closed,
    pendingSubmission,
    submitted,
};

// The stored-password check for the teacher passwords of an exam: a bcrypt hash, or a readable
// value kept by earlier versions. An unset stored value never matches.
bool storedPasswordMatches(const QVariant &stored, const QString &typed);

// One exam of a class list joined with the signed-in user's attempt at it.
class ExamListItemModel {
public:
    using Lookup = std::function<QVariant(const QString &)>;

    static ExamListItemModel fromJoinedRow(const platform::sqlite::Row &row);
    static ExamListItemModel fromJoinedRow(const QVariantMap &row);
    static ExamListItemModel fromLookup(const Lookup &value);

    // The date-time rule, which the session records read by too.
    static std::optional<DateTime> tryParseDateTime(const std::optional<QString> &text) {
        return reading::tryParseDateTime(text);
    }

    qint64 id = 0;
    qint64 classlistId = 0;
    std::optional<QString> term;
    std::optional<QString> startDateTime;
    std::optional<QString> endDateTime;
    std::optional<qint64> timeLimit;
    std::optional<qint64> timeLimitExtension;
    std::optional<QString> extensionPassword;
    std::optional<qint64> examStatusId;
    qint64 itemCount = 0;
    qint64 totalPoints = 0;
    bool hasAttempt = false;
    std::optional<qint64> localExamStatusId;
    std::optional<qint64> localTransmissionStatusId;
    qint64 minutesUsed = 0;
    qint64 reopenMinutes = 0;
    std::optional<QString> lastReopenedAt;
    qint64 extensionMinutes = 0;

    bool operator==(const ExamListItemModel &) const = default;

    QString title() const;
    // Read once for the text they come from (a list redraws every exam's availability,
    // schedule and sort key from them) and placed in time at each call, in the zone of then.
    std::optional<DateTime> startAt() const { return parsedStart_.of(startDateTime); }
    std::optional<DateTime> endAt() const { return parsedEnd_.of(endDateTime); }
    bool isServerClosed() const;
    bool hasReopened() const;
    bool requiresReopen() const;
    bool isLocallyPendingSubmission() const;
    bool hasTimeExtensionConfig() const;
    bool canExtendOutsideExam() const;
    bool isWithinSchedule(DateTime now) const;
    bool canReopenSubmittedAttempt(DateTime now) const;
    qint64 remainingReopenMinutes(DateTime now) const;
    // An open attempt the student cannot get back into: its one reopen is used, or no time is
    // left to reopen it. Its saved answers are to be queued for the school.
    bool canNoLongerContinue(DateTime now) const;
    ExamListAvailability availability(DateTime now) const;
    bool matchesSearch(const QString &query) const;

private:
    // The last date-time text read, the parts it gave, and the instant they were last placed
    // at with the zone's key then. Not part of what the record is: equal for every two records.
    class ParsedDateTime {
    public:
        std::optional<DateTime> of(const std::optional<QString> &text) const {
            if (!read_ || text_ != text) {
                parts_ = reading::tryReadDateTimeText(text);
                text_ = text;
                read_ = true;
                placed_.reset();
            }
            if (!parts_) return std::nullopt;
            // An offset or "Z" places the text alone; a wall-clock time again in another zone.
            const bool wallClock = !parts_->utc && !parts_->offsetSeconds;
            QByteArray key = wallClock ? WallClockZone::placementKey() : QByteArray();
            if (!placed_ || placedKey_ != key) {
                placed_ = reading::placeInTime(*parts_);
                placedKey_ = std::move(key);
            }
            return *placed_;
        }
        bool operator==(const ParsedDateTime &) const { return true; }

    private:
        mutable bool read_ = false;
        mutable std::optional<QString> text_;
        mutable std::optional<reading::DateTimeText> parts_;
        mutable std::optional<std::optional<DateTime>> placed_;
        mutable QByteArray placedKey_;
    };
    ParsedDateTime parsedStart_;
    ParsedDateTime parsedEnd_;
};

}  // namespace veltra
