#pragma once

#include "core/database/date_time.h"
#include "features/exam_session/model/exam_session_model.h"
#include "features/exam_session/model/session_rules.h"
#include "platform/clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace veltra {

// The attempt's countdown: its deadline, a one-second tick, the minutes used it reports and
// what happens when the time runs out. Owns _sessionTimer, _deadline, _remaining, _timerKey,
// _timeExpired, _fifteenMinuteWarningShown and _lastPersistedMinutesUsed of the screen's state.
// It talks to the screen through its signals. The time it counts is the screen's counted clock:
// taken from the wall clock when the session opens, then moved on by the monotonic clock, so a
// change of the system clock meanwhile neither adds nor removes time; such a change is logged.
class SessionCountdown : public QObject {
    Q_OBJECT
public:
    // A change of the system clock larger than this is logged.
    static constexpr Duration jumpLoggedFrom = std::chrono::minutes(1);

    // Whether persistMinutesUsed reports minutes equal to those it reported last.
    enum Persist { ifChanged, always };

    explicit SessionCountdown(platform::CountedClock &clock, QObject *parent = nullptr);

    // What determines the deadline; the countdown is set up again only when it changes.
    static QString timerKeyFor(const ExamSessionModel &session);

    void configureTimer(const ExamSessionModel &session);
    int currentMinutesUsed(const ExamSessionModel &session) const;
    void persistMinutesUsed(int minutes, Persist when = ifChanged);
    void cancel();
    // A granted extension: forget the countdown, so the next configureTimer starts a new one.
    void resetAfterExtension(int minutesUsed);

    bool timeExpired() const { return timeExpired_; }
    std::optional<Duration> remaining() const { return remaining_; }

signals:
    // The remaining time or the expired flag changed: repaint the countdown box.
    void remainingChanged();
    void fifteenMinutesLeft();
    // Sends to the state machine.
    void minutesUsedChanged(int minutesUsed, DateTime updatedAt);
    void timedOut(int minutesUsed, DateTime closedAt);
    // Before timedOut: every answer waiting for its debounce is to be sent now.
    void flushRequested();
    // After timedOut: answer entry is locked; the screen shows the time-expired dialog.
    void expired(const ExamSessionModel &session);

private:
    void tickSessionTimer(const ExamSessionModel &session);
    void handleTimeExpired(const ExamSessionModel &session, int minutes);
    void logWallClockJump();

    platform::CountedClock &clock_;
    // The wall clock's offset from the counted time when it was last logged.
    Duration loggedOffset_{0};
    std::unique_ptr<platform::ClockTimer> sessionTimer_;
    std::optional<DateTime> deadline_;
    std::optional<Duration> remaining_;
    std::optional<QString> timerKey_;
    bool timeExpired_ = false;
    bool fifteenMinuteWarningShown_ = false;
    std::optional<int> lastPersistedMinutesUsed_;
};

}  // namespace veltra
