#pragma once
#include "core/layer_export.h"

#include <QObject>
#include <QCoroSignal>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Tells the waiters of one flight that it has landed.
class TARVO_CORE_EXPORT FlightSignal : public QObject {
    Q_OBJECT
signals:
    void landed();
};

// One piece of work in flight per key: a caller that comes while it runs awaits the first caller's
// outcome (value or exception) instead of starting it again.
template <typename T, typename Key = QString>
class SingleFlight {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct Flight {
        FlightSignal signal;
        bool done = false;
        std::optional<Value> result;
        std::exception_ptr error;
    };

public:
    bool running(const Key &key) const { return _flights.count(key) > 0; }

    QCoro::Task<T> run(Key key, std::function<QCoro::Task<T>()> work)
    {
        if (auto it = _flights.find(key); it != _flights.end()) {
            std::shared_ptr<Flight> flight = it->second;
            if (!flight->done)
                co_await qCoro(&flight->signal, &FlightSignal::landed);
            co_return take(*flight);
        }
        auto flight = std::make_shared<Flight>();
        _flights.emplace(key, flight);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work();
                flight->result = true;
            } else {
                flight->result = co_await work();
            }
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        _flights.erase(key);
        emit flight->signal.landed();
        co_return take(*flight);
    }

private:
    static T take(const Flight &f)
    {
        if (f.error)
            std::rethrow_exception(f.error);
        if constexpr (!std::is_void_v<T>)
            return *f.result;
    }

    std::map<Key, std::shared_ptr<Flight>> _flights;
};
