#pragma once

#include "platform/clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace veltra::test {

// A clock that stands still until the test moves it. advance() lets time pass: both the wall
// clock and the monotonic clock move, and every timer that falls due on the way fires, in time
// order, with the clocks set to the moment it fires. set() and jump() move the wall clock alone,
// as setting the system clock does; timers follow the monotonic clock and do not notice.
//
//   auto clock = std::make_shared<FakeClock>(localAt("2026-03-01T10:00:00"));
//   sl.replaceSingleton<platform::Clock>(clock);
//   clock->advance(std::chrono::milliseconds(650));
//   clock->jump(-std::chrono::minutes(30));
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(platform::ClockTime start = platform::ClockTime(std::chrono::seconds(1'700'000'000)))
        : now_(start) {}

    platform::ClockTime now() const override { return now_; }
    platform::SteadyTime steadyNow() const override { return steady_; }

    std::unique_ptr<platform::ClockTimer> start(std::chrono::milliseconds interval, Repeat repeat,
                                                std::function<void()> callback) override {
        auto entry = std::make_shared<Entry>();
        entry->due = steady_ + interval;
        entry->interval = interval;
        entry->repeating = repeat == repeating;
        entry->callback = std::move(callback);
        entry->order = ++started_;
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void set(platform::ClockTime t) { now_ = t; }
    void jump(std::chrono::microseconds by) { now_ += by; }

    void advance(std::chrono::microseconds by) {
        const platform::SteadyTime until = steady_ + by;
        while (true) {
            prune();
            auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            if (next == entries_.end() || (*next)->due > until) break;
            std::shared_ptr<Entry> entry = *next;
            now_ += entry->due - steady_;
            steady_ = entry->due;
            if (entry->repeating) entry->due += entry->interval;
            else entry->active = false;
            auto callback = entry->callback;
            callback();
        }
        now_ += until - steady_;
        steady_ = until;
    }

    // Timers still waiting to fire.
    int pendingTimers() {
        prune();
        return static_cast<int>(entries_.size());
    }

private:
    struct Entry {
        platform::SteadyTime due;
        std::chrono::microseconds interval{0};
        bool repeating = false;
        bool active = true;
        std::function<void()> callback;
        quint64 order = 0;
    };
    class Handle : public platform::ClockTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        ~Handle() override { entry_->active = false; }
        void stop() override { entry_->active = false; }
        bool isActive() const override { return entry_->active; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    void prune() {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto &e) { return !e->active; }),
                       entries_.end());
    }

    platform::ClockTime now_;
    platform::SteadyTime steady_{std::chrono::hours(1)};
    quint64 started_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace veltra::test
