#include "core/joined_write.h"

#include "core/single_flight.h"

#include <QCoroSignal>

struct JoinedWrite::Write {
    FlightSignal landed;
    bool done = false;
    bool ok = false;
};

QCoro::Task<bool> JoinedWrite::write(LocalStore &store, QString key, Snapshot snapshot)
{
    if (std::shared_ptr<Write> pending = _state->pending) {
        if (!pending->done)
            co_await qCoro(&pending->landed, &FlightSignal::landed);
        co_return pending->ok;
    }
    auto write = std::make_shared<Write>();
    _state->pending = write;
    _state->last = write;
    // The state is held weakly: once its owner is gone, or has forgotten this write, nothing is written.
    const std::weak_ptr<State> state(_state);
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    LocalStore::Snapshot taken = [state, write,
                                  snapshot = std::move(snapshot)]() -> std::optional<LocalStore::Encoder> {
        const std::shared_ptr<State> s = state.lock();
        if (!s || s->pending != write)
            return std::nullopt;
        s->pending.reset();
        return snapshot();
    };
    const bool ok = co_await store.writeWhenDue(std::move(key), std::move(taken));
    // A write the store turned down before its turn never took its snapshot: left pending, it would hold
    // every later change to its failure and none would be written again.
    if (const std::shared_ptr<State> s = state.lock(); s && s->pending == write)
        s->pending.reset();
    write->ok = ok;
    write->done = true;
    emit write->landed.landed();
    co_return ok;
}

QCoro::Task<bool> JoinedWrite::landed()
{
    if (std::shared_ptr<Write> last = _state->last; last && !last->done) {
        co_await qCoro(&last->landed, &FlightSignal::landed);
        co_return last->ok;
    }
    co_return true;
}

void JoinedWrite::reset()
{
    _state->pending.reset();
    _state->last.reset();
}
