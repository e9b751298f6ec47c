#pragma once
#include "ui/alive.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace ui {

class EmptyState;

// The part of AsyncView that does not depend on the data type: its state and what it shows.
class AsyncViewBase : public QWidget {
    Q_OBJECT
public:
    enum class Shown { spinner, failure, page };

    bool loading() const { return _loading; }
    std::exception_ptr error() const { return _error; }
    Shown shown() const { return _shown; }
    QWidget *content() const { return _content; }

    // The placeholder of a failed first load: the offline wording for no answer and 502/503/504.
    static EmptyState *failureView(std::exception_ptr error, std::function<void()> retry, QWidget *parent);

protected:
    explicit AsyncViewBase(QWidget *parent);
    // Shows the state: spinner while loading with no data, the page when data is held or no error, else
    // the failure. The page is rebuilt only when `fresh` data arrived or it was not shown.
    void _render(bool fresh);
    virtual bool _hasData() const = 0;
    virtual QWidget *_buildPage() = 0;
    virtual QCoro::Task<> _reload() = 0;
    // Starts a load without waiting for it (made, F5, the retry button).
    void _retry();

    bool _loading = true;
    std::exception_ptr _error;

private:
    void _show(QWidget *w, Shown s);

    QVBoxLayout *_box;
    QPointer<QWidget> _content;
    Shown _shown = Shown::spinner;
};

// A page that loads its own data once when made, then again on F5, on the failure's retry button or
// through the reload action handed to the builder. While data is held a reload keeps the old page;
// whichever load ends last decides. A fresh load from outside is a new AsyncView.
template <typename T>
class AsyncView : public AsyncViewBase {
public:
    using Load = std::function<QCoro::Task<T>()>;
    using Reload = std::function<QCoro::Task<>()>;
    using Builder = std::function<QWidget *(QWidget *parent, const T &data, Reload reload)>;

    AsyncView(Load load, Builder builder, QWidget *parent = nullptr)
        : AsyncViewBase(parent), _load(std::move(load)), _builder(std::move(builder))
    {
        _retry();
    }

    const std::optional<T> &data() const { return _data; }

    QCoro::Task<> reload()
    {
        auto alive = ui::alive(this);
        _loading = !_data.has_value();
        _error = nullptr;
        _render(false);
        // A copy held here: the view, and the load's captures with it, may go while the load runs.
        const Load load = _load;
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result.emplace(co_await load());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        _loading = false;
        if (result) {
            _data = std::move(result);
            _render(true);
        } else {
            _error = failure;
            _render(false);
        }
    }

protected:
    bool _hasData() const override { return _data.has_value(); }
    QWidget *_buildPage() override
    {
        QPointer<AsyncView> self(this);
        Reload again = [self]() -> QCoro::Task<> {
            if (self)
                co_await self->reload();
        };
        return _builder(this, *_data, std::move(again));
    }
    QCoro::Task<> _reload() override { return reload(); }

private:
    Load _load;
    Builder _builder;
    std::optional<T> _data;
};

} // namespace ui
