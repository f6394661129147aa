#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace veltra::platform {

// Looks services up by type. Lazy singletons are built at their first lookup and kept for the
// life of the process; factories build a new object at every lookup.
class ServiceLocator {
public:
    template <typename T>
    bool isRegistered() const { return entries_.count(std::type_index(typeid(T))) > 0; }

    template <typename T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> build) {
        if (isRegistered<T>()) return;
        entries_[std::type_index(typeid(T))] = Entry{[build] { return std::shared_ptr<void>(build()); }, true, {}};
    }

    template <typename T>
    void registerFactory(std::function<std::shared_ptr<T>()> build) {
        if (isRegistered<T>()) return;
        entries_[std::type_index(typeid(T))] = Entry{[build] { return std::shared_ptr<void>(build()); }, false, {}};
    }

    template <typename T>
    std::shared_ptr<T> get() {
        auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end()) throw std::logic_error(std::string("service not registered: ") + typeid(T).name());
        Entry &e = it->second;
        if (!e.singleton) return std::static_pointer_cast<T>(e.build());
        if (!e.instance) e.instance = e.build();
        return std::static_pointer_cast<T>(e.instance);
    }

    // Forgets every registration and releases the singletons (at the end of the process).
    void reset() { entries_.clear(); }

    // Puts a ready object in place of a registration, whatever it was (an override).
    template <typename T>
    void replaceSingleton(std::shared_ptr<T> instance) {
        entries_[std::type_index(typeid(T))] = Entry{[instance] { return std::shared_ptr<void>(instance); }, true, instance};
    }

private:
    struct Entry {
        std::function<std::shared_ptr<void>()> build;
        bool singleton;
        std::shared_ptr<void> instance;
    };
    std::unordered_map<std::type_index, Entry> entries_;
};

}  // namespace veltra::platform
