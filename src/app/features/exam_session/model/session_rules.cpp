/*
 * Works out when a session must end and how many minutes it has used, from the session's stored
 * moments and a given time. Both calculations pick their base in the same order: a running
 * extension first, then the reopening or the start, depending on the access mode. The functions
 * keep no state and read no clock, so the caller supplies the time.
 */
#include "features/exam_session/model/session_rules.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace veltra::session_rules {

namespace {

// Stored minutes beyond a century are bad data; clamped so the arithmetic cannot overflow.
constexpr qint64 kMaxMinutes = 100LL * 366 * 24 * 60;

Duration minutes(qint64 count) { return std::chrono::minutes(std::clamp<qint64>(count, 0, kMaxMinutes)); }

// Whole seconds from base to t (truncated), as started minutes: 1 s counts as 1, 61 s as 2.
qint64 startedMinutes(DateTime base, DateTime t) {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(t - base).count();
    // Adding 59 rounds up: 60 s gives 119 / 60 = 1, while 120 s gives 179 / 60 = 2.
    return (seconds + 59) / 60;
}

qint64 wholeSeconds(DateTime base, DateTime t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t - base).count();
}

// A negative count becomes 0 and one too large for an int becomes the largest int.
int toInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

int storedMinutesUsed(const ExamSessionModel &session) { return toInt(session.attempt.minutesUsed); }

std::optional<DateTime> deadlineFor(const ExamSessionModel &session) {
    const ExamAttemptModel &attempt = session.attempt;
    // A granted extension replaces every other deadline, the exam's end included, and runs from
    // its own start.
    if (const auto extensionStart = attempt.extensionStartedAtDate(); extensionStart && attempt.extensionMinutes > 0)
        return *extensionStart + minutes(attempt.extensionMinutes);
    std::vector<DateTime> candidates;
    if (session.request.accessMode == ExamSessionAccessMode::reopen) {
        const auto reopenedAt = attempt.lastReopenedAtDate();
        if (reopenedAt && session.request.reopenMinutes > 0)
            candidates.push_back(*reopenedAt + minutes(session.request.reopenMinutes));
    } else {
        const auto startedAt = attempt.startedAtDate();
        const qint64 limit = session.exam.timeLimit.value_or(0);
        if (startedAt && limit > 0) candidates.push_back(*startedAt + minutes(limit));
        // The earlier moment wins: a 60 minute exam started at 9:00 that ends at 9:30 has its
        // deadline at 9:30. With neither a limit nor an end, there is no deadline.
        if (const auto end = session.exam.endAt()) candidates.push_back(*end);
    }
    if (candidates.empty()) return std::nullopt;
    return *std::min_element(candidates.begin(), candidates.end());
}

int minutesUsedFor(const ExamSessionModel &session, DateTime t) {
    const ExamAttemptModel &attempt = session.attempt;
    const qint64 stored = attempt.minutesUsed;
    if (const auto extensionStart = attempt.extensionStartedAtDate(); extensionStart && attempt.extensionMinutes >= 1) {
        if (t < *extensionStart) return toInt(stored);
        // The stored minutes are the base and the extension's are added: 40 stored and 90 s into
        // the extension gives 40 + 2 = 42.
        if (wholeSeconds(*extensionStart, t) > 0) return toInt(stored + startedMinutes(*extensionStart, t));
        return toInt(stored);
    }
    const bool reopen = session.request.accessMode == ExamSessionAccessMode::reopen;
    const auto base = reopen ? attempt.lastReopenedAtDate() : attempt.startedAtDate();
    // A reopened attempt adds to its stored minutes. A normal one counts afresh from its start,
    // since adding the stored minutes would count the same time twice.
    if (base && t >= *base && wholeSeconds(*base, t) > 0)
        return toInt(reopen ? stored + startedMinutes(*base, t) : startedMinutes(*base, t));
    // Reached when the base is missing, lies after t or is less than a second old.
    return reopen ? toInt(stored) : 0;
}

}  // namespace veltra::session_rules
