#include "features/exam_session/view/countdown.h"

#include "core/logging.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace veltra {

namespace {

// Stored minutes beyond a century are bad data; clamped so the arithmetic cannot overflow.
constexpr qint64 kMaxMinutes = 100LL * 366 * 24 * 60;

Duration minutes(qint64 count) { return std::chrono::minutes(std::clamp<qint64>(count, 0, kMaxMinutes)); }

// Whole seconds from base to t (truncated), as started minutes: 1 s counts as 1, 61 s as 2.
qint64 startedMinutes(DateTime base, DateTime t) {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(t - base).count();
    return (seconds + 59) / 60;
}

qint64 wholeSeconds(DateTime base, DateTime t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t - base).count();
}

int toInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

QString textOrNull(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

}  // namespace

SessionCountdown::SessionCountdown(platform::CountedClock &clock, QObject *parent) : QObject(parent), clock_(clock) {}

QString SessionCountdown::timerKeyFor(const ExamSessionModel &session) {
    const bool reopen = session.request.accessMode == ExamSessionAccessMode::reopen;
    return QStringList{QString::number(session.request.examId),
                       reopen ? QStringLiteral("reopen") : QStringLiteral("start"),
                       textOrNull(session.attempt.startedAt),
                       textOrNull(session.attempt.lastReopenedAt),
                       textOrNull(session.attempt.extensionStartedAt),
                       QString::number(session.attempt.extensionMinutes),
                       QString::number(session.effectiveTimeLimitMinutes()),
                       textOrNull(session.exam.endDateTime)}
        .join(u'|');
}

std::optional<DateTime> SessionCountdown::deadlineFor(const ExamSessionModel &session) {
    const ExamAttemptModel &attempt = session.attempt;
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
        if (const auto end = session.exam.endAt()) candidates.push_back(*end);
    }
    if (candidates.empty()) return std::nullopt;
    return *std::min_element(candidates.begin(), candidates.end());
}

int SessionCountdown::minutesUsedFor(const ExamSessionModel &session, DateTime t) {
    const ExamAttemptModel &attempt = session.attempt;
    const qint64 stored = attempt.minutesUsed;
    if (const auto extensionStart = attempt.extensionStartedAtDate(); extensionStart && attempt.extensionMinutes >= 1) {
        if (t < *extensionStart) return toInt(stored);
        if (wholeSeconds(*extensionStart, t) > 0) return toInt(stored + startedMinutes(*extensionStart, t));
        return toInt(stored);
    }
    const bool reopen = session.request.accessMode == ExamSessionAccessMode::reopen;
    const auto base = reopen ? attempt.lastReopenedAtDate() : attempt.startedAtDate();
    if (base && t >= *base && wholeSeconds(*base, t) > 0)
        return toInt(reopen ? stored + startedMinutes(*base, t) : startedMinutes(*base, t));
    return reopen ? toInt(stored) : 0;
}

void SessionCountdown::configureTimer(const ExamSessionModel &session) {
    const QString key = timerKeyFor(session);
    if (timerKey_ == key) return;
    sessionTimer_.reset();
    timerKey_ = key;
    timeExpired_ = false;
    fifteenMinuteWarningShown_ = false;
    lastPersistedMinutesUsed_ = toInt(session.attempt.minutesUsed);
    deadline_ = deadlineFor(session);
    if (!deadline_) {
        remaining_.reset();
        emit remainingChanged();
        return;
    }
    tickSessionTimer(session);
    // A deadline already past expires at that first tick; no timer is left running for nothing.
    if (timeExpired_) return;
    sessionTimer_ = clock_.start(std::chrono::seconds(1), platform::Clock::repeating,
                                 [this, session] { tickSessionTimer(session); });
}

void SessionCountdown::tickSessionTimer(const ExamSessionModel &session) {
    if (!deadline_ || timeExpired_) return;
    logWallClockJump();
    const DateTime now = clock_.now();
    const Duration remaining = *deadline_ - now;
    const int minutes = minutesUsedFor(session, now);
    persistMinutesUsed(minutes);
    if (remaining > Duration::zero()) {
        if (!fifteenMinuteWarningShown_ && remaining <= warningAt) {
            fifteenMinuteWarningShown_ = true;
            emit fifteenMinutesLeft();
        }
        remaining_ = remaining;
        emit remainingChanged();
        return;
    }
    handleTimeExpired(session, minutes);
}

void SessionCountdown::handleTimeExpired(const ExamSessionModel &session, int minutes) {
    if (timeExpired_) return;
    timeExpired_ = true;
    sessionTimer_.reset();
    emit flushRequested();
    persistMinutesUsed(minutes, true);
    emit timedOut(minutes, clock_.now());
    remaining_ = Duration::zero();
    emit remainingChanged();
    emit expired(session);
}

void SessionCountdown::logWallClockJump() {
    const Duration offset = clock_.wallClockOffset();
    const Duration jump = offset - loggedOffset_;
    if (jump <= jumpLoggedFrom && jump >= -jumpLoggedFrom) return;
    loggedOffset_ = offset;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(jump).count();
    qCWarning(log::exam).noquote() << QStringLiteral("The system clock was set %1 by %2 s during the attempt; "
                                                     "the countdown goes on counting the time that passed.")
                                          .arg(seconds > 0 ? QStringLiteral("forward") : QStringLiteral("back"))
                                          .arg(std::abs(seconds));
}

int SessionCountdown::currentMinutesUsed(const ExamSessionModel &session) const {
    const int stored = toInt(session.attempt.minutesUsed);
    if (timeExpired_ && lastPersistedMinutesUsed_) return std::max(stored, *lastPersistedMinutesUsed_);
    return std::max(stored, minutesUsedFor(session, clock_.now()));
}

void SessionCountdown::persistMinutesUsed(int minutes, bool force) {
    if (!force && lastPersistedMinutesUsed_ == minutes) return;
    lastPersistedMinutesUsed_ = minutes;
    emit minutesUsedChanged(minutes, clock_.now());
}

void SessionCountdown::cancel() { sessionTimer_.reset(); }

void SessionCountdown::resetAfterExtension(int minutesUsed) {
    sessionTimer_.reset();
    timeExpired_ = false;
    remaining_.reset();
    deadline_.reset();
    timerKey_.reset();
    lastPersistedMinutesUsed_ = minutesUsed;
}

}  // namespace veltra
