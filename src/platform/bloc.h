#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>

namespace veltra::platform {

// std::variant declares operator== for any alternatives, so equality_comparable<variant> holds
// even when an alternative has no ==; look at the alternatives instead.
template <typename T>
struct StatesComparable : std::bool_constant<std::equality_comparable<T>> {};
template <typename... Ts>
struct StatesComparable<std::variant<Ts...>> : std::bool_constant<(std::equality_comparable<Ts> && ...)> {};

// What an awaited step of a handler gave: its value, or the message shown in its place.
template <typename T>
struct StepOutcome {
    std::optional<T> value;
    QString failure;
};

// Awaited value of the task that a step function returns; std::monostate for a void task.
template <typename Start>
using StepTask = std::invoke_result_t<Start>;
template <typename Start>
using StepValue = std::conditional_t<std::is_void_v<typename StepTask<Start>::value_type>, std::monostate,
                                     typename StepTask<Start>::value_type>;

// Runs start() and awaits the task it returns. An error of type Refusal carries the text meant
// for the student (its message()) and becomes the failure as it is; any other error is logged
// as "<what> failed: <cause>" in category and replaced by fallback. Refusal void: no such error.
template <typename Refusal, typename Start>
QCoro::Task<StepOutcome<StepValue<Start>>> attemptStep(Start start, const QLoggingCategory &category,
                                                       QString what, QString fallback) {
    StepOutcome<StepValue<Start>> outcome;
    auto logged = [&] {
        QString cause = QStringLiteral("unknown error");
        try {
            throw;
        } catch (const std::exception &e) {
            cause = QString::fromUtf8(e.what());
        } catch (...) {
        }
        qCWarning(category).noquote() << what + QStringLiteral(" failed: ") + cause;
        outcome.failure = std::move(fallback);
    };
    try {
        auto task = start();
        if constexpr (std::is_void_v<typename StepTask<Start>::value_type>) {
            co_await std::move(task);
            outcome.value.emplace();
        } else {
            outcome.value = co_await std::move(task);
        }
    } catch (...) {
        if constexpr (std::is_void_v<Refusal>) {
            logged();
        } else {
            try {
                throw;
            } catch (const Refusal &refusal) {
                outcome.failure = refusal.message();
            } catch (...) {
                logged();
            }
        }
    }
    co_return outcome;
}

// Non-template base so screens can connect to state changes with Qt signals.
class BlocBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return closed_; }

    // Handlers of all state machines that have started and not yet finished. Zero means every
    // event sent so far has been handled (what a test waits for instead of a fixed time).
    static int handlersInFlight() { return handlersInFlight_; }

signals:
    void stateChanged();

protected:
    // Counts one handler for as long as it lives.
    struct InFlight {
        InFlight() { ++handlersInFlight_; }
        ~InFlight() { --handlersInFlight_; }
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
    };

    bool closed_ = false;

private:
    // Only touched on the GUI thread, where every handler runs.
    static inline int handlersInFlight_ = 0;
};

// A state machine in the event/state style. Event and State are std::variant types of plain
// structs. Each event starts its handler coroutine at once, so handlers interleave at their
// co_awaits. A running handler keeps its bloc alive (blocs are always held in shared_ptr), and
// emits after close() are dropped, so a handler resuming late never touches freed memory or a
// screen that has gone.
template <typename Event, typename State>
class Bloc : public BlocBase, public std::enable_shared_from_this<Bloc<Event, State>> {
public:
    using EventType = Event;
    using StateType = State;

    explicit Bloc(State initial) : state_(std::move(initial)) {}

    const State &state() const { return state_; }

    template <typename E>
    bool stateIs() const { return std::holds_alternative<E>(state_); }

    template <typename E>
    const E &stateAs() const { return std::get<E>(state_); }

    void add(Event event) {
        if (closed_) return;
        const std::type_index type = std::visit([](const auto &e) { return std::type_index(typeid(e)); }, event);
        const auto it = handlers_.find(type);
        Q_ASSERT_X(it != handlers_.end(), "Bloc::add", "no handler registered for event");
        if (it == handlers_.end()) return;
        run(this->shared_from_this(), it->second, std::move(event));
    }

    void close() {
        closed_ = true;
    }

protected:
    template <typename E>
    void on(std::function<QCoro::Task<>(E)> handler) {
        handlers_[std::type_index(typeid(E))] = [handler = std::move(handler)](Event event) {
            return handler(std::get<E>(std::move(event)));
        };
    }

    // Registers a member coroutine `QCoro::Task<> handle(E)` as the handler for E.
    template <typename E, typename Self>
    void on(QCoro::Task<> (Self::*member)(E)) {
        Self *self = static_cast<Self *>(this);
        on<E>(std::function<QCoro::Task<>(E)>([self, member](E e) { return (self->*member)(std::move(e)); }));
    }

    // "emit" is a Qt keyword, hence the longer name.
    void emitState(State next) {
        if (closed_) return;
        if constexpr (StatesComparable<State>::value) {
            if (emitted_ && next == state_) return;
        }
        state_ = std::move(next);
        emitted_ = true;
        Q_EMIT stateChanged();
    }

private:
    using Handler = std::function<QCoro::Task<>(Event)>;

    // The shared_ptr lives in this coroutine's frame until the handler has finished.
    static QCoro::Task<> run([[maybe_unused]] std::shared_ptr<Bloc> self, Handler handler, Event event) {
        const InFlight counted;
        try {
            auto task = handler(std::move(event));
            co_await std::move(task);
        } catch (const std::exception &e) {
            qWarning("unhandled error in state machine handler: %s", e.what());
        } catch (...) {
            qWarning("unhandled error in state machine handler");
        }
    }

    State state_;
    bool emitted_ = false;
    std::unordered_map<std::type_index, Handler> handlers_;
};

}  // namespace veltra::platform
