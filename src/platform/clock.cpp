#include "platform/clock.h"

#include <QTimer>

#include <ctime>

namespace veltra::platform {

namespace {

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds interval, Clock::Repeat repeat, std::function<void()> callback)
        : timer_(new QTimer) {
        timer_->setSingleShot(repeat == Clock::once);
        timer_->setInterval(interval);
        // The callback may destroy this handle; the QTimer it runs in goes later (below).
        QObject::connect(timer_, &QTimer::timeout, timer_, [callback = std::move(callback)] {
            if (callback) callback();
        });
        timer_->start();
    }
    ~QtClockTimer() override {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

private:
    QTimer *timer_;
};

}  // namespace

ClockTime SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

SteadyTime SystemClock::steadyNow() const {
#ifdef CLOCK_BOOTTIME
    // Monotonic, and unlike CLOCK_MONOTONIC it goes on while the machine is suspended: a laptop
    // closed during an attempt does not stop the attempt's time, as the wall clock would not.
    timespec t{};
    if (clock_gettime(CLOCK_BOOTTIME, &t) == 0)
        return SteadyTime(std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_nsec / 1000));
#endif
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::steady_clock::now());
}

std::unique_ptr<ClockTimer> SystemClock::start(std::chrono::milliseconds interval, Repeat repeat,
                                               std::function<void()> callback) {
    return std::make_unique<QtClockTimer>(interval, repeat, std::move(callback));
}

CountedClock::CountedClock(std::shared_ptr<Clock> base)
    : base_(std::move(base)), wallAtStart_(base_->now()), steadyAtStart_(base_->steadyNow()) {}

ClockTime CountedClock::now() const { return wallAtStart_ + (base_->steadyNow() - steadyAtStart_); }

SteadyTime CountedClock::steadyNow() const { return base_->steadyNow(); }

std::unique_ptr<ClockTimer> CountedClock::start(std::chrono::milliseconds interval, Repeat repeat,
                                                std::function<void()> callback) {
    return base_->start(interval, repeat, std::move(callback));
}

std::chrono::microseconds CountedClock::wallClockOffset() const { return base_->now() - now(); }

}  // namespace veltra::platform
