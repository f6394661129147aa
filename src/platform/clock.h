#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace veltra::platform {

// An instant with microsecond resolution (the same type as the application's DateTime).
using ClockTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
// A reading of the monotonic clock: it only moves forward, whatever is done to the wall clock,
// and counts the time the machine was suspended.
using SteadyTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::microseconds>;

// A running timer of a Clock. It stops when stopped or destroyed; a stopped timer never calls
// back again, even when its time had already come.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// "Now" and timers, injectable so that countdowns and debounces are tested without sleeping.
// now() is the wall clock, which the system or the user may set at any moment; steadyNow() and
// the timers follow the monotonic clock. Everything runs on the GUI thread.
//
//   auto timer = clock.start(std::chrono::milliseconds(650), Clock::once, [this] { save(); });
//   auto ticks = clock.start(std::chrono::seconds(1), Clock::repeating, [this] { tick(); });
class Clock {
public:
    enum Repeat { once, repeating };

    virtual ~Clock() = default;
    virtual ClockTime now() const = 0;
    virtual SteadyTime steadyNow() const = 0;
    virtual std::unique_ptr<ClockTimer> start(std::chrono::milliseconds interval, Repeat repeat,
                                              std::function<void()> callback) = 0;
};

// The machine's clock and Qt timers.
class SystemClock : public Clock {
public:
    ClockTime now() const override;
    SteadyTime steadyNow() const override;
    std::unique_ptr<ClockTimer> start(std::chrono::milliseconds interval, Repeat repeat,
                                      std::function<void()> callback) override;
};

// The wall clock read once, then moved on by the monotonic clock only: the time it tells keeps
// counting the time that passed when the system clock is set back or forward meanwhile.
class CountedClock : public Clock {
public:
    explicit CountedClock(std::shared_ptr<Clock> base);

    ClockTime now() const override;
    SteadyTime steadyNow() const override;
    std::unique_ptr<ClockTimer> start(std::chrono::milliseconds interval, Repeat repeat,
                                      std::function<void()> callback) override;

    // How far the wall clock stands from the counted time: positive once it was set forward.
    std::chrono::microseconds wallClockOffset() const;

private:
    std::shared_ptr<Clock> base_;
    ClockTime wallAtStart_;
    SteadyTime steadyAtStart_;
};

}  // namespace veltra::platform
