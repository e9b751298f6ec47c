#pragma once
// One document written through the store, where a change made before the pending write has started joins
// it: the write takes the document as it is when its turn comes, so a burst of changes costs one write.
#include "core/store.h"

#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class JoinedWrite {
public:
    using Snapshot = std::function<std::optional<LocalStore::Encoder>()>;

    // Writes the document under `key` once the store's earlier writes of it are done, with the encoder
    // that `snapshot` gives when the write starts (none: nothing to write any more). Called while a write
    // has not started yet, joins that one and gives its result.
    QCoro::Task<bool> write(LocalStore &store, QString key, Snapshot snapshot);
    // Whether a write waits to start, so a change made now goes into it.
    bool pending() const { return bool(_state->pending); }
    // Waits until the newest write that was asked for has landed, if it has not yet; false only when it
    // was waited for and failed.
    QCoro::Task<bool> landed();
    // Forgets the writes asked for (another business is loaded): one that has not started writes nothing.
    void reset();

private:
    struct Write;
    struct State {
        std::shared_ptr<Write> pending;
        std::shared_ptr<Write> last;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
