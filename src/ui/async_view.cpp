/*
 * Shows one widget at a time, a spinner, the page or a failure view, which _render() picks from
 * the loading flag, the error and whether there is data. The refresh key and the failure view's
 * button both go through _retry(), which starts _reload() in the background.
 */
#include "ui/async_view.h"

#include "core/api.h"
#include "core/background.h"
#include "ui/theme.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/theme_watch.h"

#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace ui {

AsyncViewBase::AsyncViewBase(QWidget *parent) : QWidget(parent)
{
    _box = new QVBoxLayout(this);
    _box->setContentsMargins(0, 0, 0, 0);
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    // Limits the key to when focus is in this view or a child of it.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] { _retry(); });
}

// Rethrowing is how the stored exception's type is read. Status 0, 502, 503 and 504 count as
// offline, so 503 shows the cloud icon and 500 the general error.
EmptyState *AsyncViewBase::failureView(std::exception_ptr error, std::function<void()> retry, QWidget *parent)
{
    bool offline = false;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        offline = e.status == 0 || e.status == 502 || e.status == 503 || e.status == 504;
    } catch (...) {
    }
    auto *button = new QPushButton(u"إعادة المحاولة"_s);
    button->setProperty("variant", u"outlined"_s);
    ui::themed(button, [button] { button->setIcon(icons::icon(icons::refresh, currentTheme().colors.primary, 20)); });
    QObject::connect(button, &QPushButton::clicked, button, [retry = std::move(retry)] { retry(); });
    return new EmptyState({.icon = offline ? icons::cloudOff : icons::errorOutline,
                           .title = offline ? u"هذي الصفحة تحتاج إنترنت"_s
                                            : u"تعذر التحميل"_s,
                           .message = friendlyError(error),
                           .action = button},
                          parent);
}

void AsyncViewBase::_retry()
{
    background::spawn(u"page load"_s, this, [this] { return _reload(); });
}

void AsyncViewBase::_show(QWidget *w, Shown s)
{
    if (_content)
        _content->deleteLater();
    _content = w;
    _shown = s;
    _box->addWidget(w);
}

void AsyncViewBase::_render(bool fresh)
{
    if (_loading) {
        // A repeated render while loading keeps the spinner already there.
        if (_shown != Shown::spinner || !_content) {
            auto *holder = new QWidget(this);
            auto *l = new QVBoxLayout(holder);
            l->addWidget(new Spinner(32, std::nullopt, holder), 0, Qt::AlignCenter);
            _show(holder, Shown::spinner);
        }
        return;
    }
    // Data outranks an error: when a reload fails with a page already shown, that page stays, and
    // it is rebuilt only if fresh is set.
    if (!_error || _hasData()) {
        if (fresh || _shown != Shown::page)
            _show(_buildPage(), Shown::page);
        return;
    }
    _show(failureView(_error, [this] { _retry(); }, this), Shown::failure);
}

} // namespace ui
