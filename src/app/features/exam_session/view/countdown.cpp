/*
 * Runs one attempt's countdown from set-up to expiry. configureTimer derives the deadline and
 * ticks at once; a repeating timer then calls the same tick, which reports the minutes used and
 * either updates the remaining time or hands over to handleTimeExpired. The timer key decides
 * whether configureTimer starts afresh, and timeExpired_ blocks further ticks until a new set-up
 * or an extension clears it.
 */
#include "features/exam_session/view/countdown.h"

#include "core/logging.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace veltra {

namespace {

using session_rules::deadlineFor;
using session_rules::minutesUsedFor;
using session_rules::storedMinutesUsed;

// Keeps a missing value apart from an empty string in the key.
QString textOrNull(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

}  // namespace

SessionCountdown::SessionCountdown(platform::CountedClock &clock, QObject *parent) : QObject(parent), clock_(clock) {}

// For exam 7 started at S, with no extension, a 60-minute limit and no end time, the key is
// 7|start|S|null|null|0|60|null.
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

void SessionCountdown::configureTimer(const ExamSessionModel &session) {
    const QString key = timerKeyFor(session);
    // The screen calls this after redraws, so an unchanged key must leave the running timer and
    // the warning flag alone.
    if (timerKey_ == key) return;
    sessionTimer_.reset();
    timerKey_ = key;
    timeExpired_ = false;
    fifteenMinuteWarningShown_ = false;
    lastPersistedMinutesUsed_ = storedMinutesUsed(session);
    deadline_ = deadlineFor(session);
    if (!deadline_) {
        remaining_.reset();
        emit remainingChanged();
        return;
    }
    tickSessionTimer(session);
    // A deadline already past expires at that first tick; no timer is left running for nothing.
    if (timeExpired_) return;
    // The timer holds its own copy of the session, so minutes used are worked out from the session
    // as it was at set-up.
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
        // A session opened with this little time left gets its warning on the first tick.
        if (!fifteenMinuteWarningShown_ && remaining <= session_rules::warningTimeLeft) {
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
    // Set before the signals, so a receiver that asks already finds the time expired. Waiting
    // answers are flushed ahead of timedOut, and the box shows zero before expired is raised.
    timeExpired_ = true;
    sessionTimer_.reset();
    emit flushRequested();
    persistMinutesUsed(minutes, always);
    emit timedOut(minutes, clock_.now());
    remaining_ = Duration::zero();
    emit remainingChanged();
    emit expired(session);
}

void SessionCountdown::logWallClockJump() {
    const Duration offset = clock_.wallClockOffset();
    const Duration jump = offset - loggedOffset_;
    // The baseline moves only when a jump is logged: two steps of 40 s add up to 80 s and are
    // logged together, while exactly 60 s is not.
    if (jump <= jumpLoggedFrom && jump >= -jumpLoggedFrom) return;
    loggedOffset_ = offset;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(jump).count();
    qCWarning(log::exam).noquote() << QStringLiteral("The system clock was set %1 by %2 s during the attempt; "
                                                     "the countdown goes on counting the time that passed.")
                                          .arg(seconds > 0 ? QStringLiteral("forward") : QStringLiteral("back"))
                                          .arg(std::abs(seconds));
}

int SessionCountdown::currentMinutesUsed(const ExamSessionModel &session) const {
    const int stored = storedMinutesUsed(session);
    // After expiry the last reported minutes stand, so time spent in a dialog is not added.
    if (timeExpired_ && lastPersistedMinutesUsed_) return std::max(stored, *lastPersistedMinutesUsed_);
    return std::max(stored, minutesUsedFor(session, clock_.now()));
}

void SessionCountdown::persistMinutesUsed(int minutes, Persist when) {
    if (when == ifChanged && lastPersistedMinutesUsed_ == minutes) return;
    lastPersistedMinutesUsed_ = minutes;
    emit minutesUsedChanged(minutes, clock_.now());
}

// The key stays, so configureTimer with the same session does not start the countdown again.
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
