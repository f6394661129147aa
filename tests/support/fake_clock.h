#pragma once

#include "platform/clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace veltra::test {

// A clock that stands still until the test moves it. advance() fires every timer that falls
// due on the way, in time order, with now() set to the moment each one fires.
//
//   auto clock = std::make_shared<FakeClock>(localAt("2026-03-01T10:00:00"));
//   sl.replaceSingleton<platform::Clock>(clock);
//   clock->advance(std::chrono::milliseconds(650));
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(platform::ClockTime start = platform::ClockTime(std::chrono::seconds(1'700'000'000)))
        : now_(start) {}

    platform::ClockTime now() const override { return now_; }

    std::unique_ptr<platform::ClockTimer> start(std::chrono::milliseconds interval, Repeat repeat,
                                                std::function<void()> callback) override {
        auto entry = std::make_shared<Entry>();
        entry->due = now_ + interval;
        entry->interval = interval;
        entry->repeating = repeat == repeating;
        entry->callback = std::move(callback);
        entry->order = ++started_;
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void set(platform::ClockTime t) { now_ = t; }

    void advance(std::chrono::microseconds by) {
        const platform::ClockTime until = now_ + by;
        while (true) {
            prune();
            auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
            if (next == entries_.end() || (*next)->due > until) break;
            std::shared_ptr<Entry> entry = *next;
            now_ = entry->due;
            if (entry->repeating) entry->due += entry->interval;
            else entry->active = false;
            auto callback = entry->callback;
            callback();
        }
        now_ = until;
    }

    // Timers still waiting to fire.
    int pendingTimers() {
        prune();
        return static_cast<int>(entries_.size());
    }

private:
    struct Entry {
        platform::ClockTime due;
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
    quint64 started_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace veltra::test
