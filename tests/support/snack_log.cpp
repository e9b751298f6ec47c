/*
 * Records the text of a window's snack label at each Show event, using an event filter on the
 * window and its direct children. Messages are only appended, and next and waitFor share one
 * position in that list, so a message taken by either is not given again.
 */
#include "support/snack_log.h"

#include "support/run_task.h"

#include <QChildEvent>
#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {
const QString kSnack = u"snack"_s;
}

SnackLog::SnackLog(QWidget *context) : _window(context->window())
{
    // The window makes its snack label with its first message: watch for it coming.
    _window->installEventFilter(this);
    for (QObject *child : _window->children())
        child->installEventFilter(this);
}

SnackLog::~SnackLog()
{
    if (_window) {
        _window->removeEventFilter(this);
        for (QObject *child : _window->children())
            child->removeEventFilter(this);
    }
}

bool SnackLog::eventFilter(QObject *watched, QEvent *event)
{
    // Only the filter is installed here: a child may still be under construction when ChildAdded
    // arrives, so its name and type are checked later, at Show.
    if (watched == _window && event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
    else if (event->type() == QEvent::Show && watched->objectName() == kSnack)
        if (auto *label = qobject_cast<QLabel *>(watched))
            _messages.append(label->text());
    return false;
}

QString SnackLog::next(int timeoutMs)
{
    if (!waitUntil([&] { return _messages.size() > _taken; }, timeoutMs))
        return {};
    return _messages.at(_taken++);
}

bool SnackLog::waitFor(const QString &text, int timeoutMs)
{
    // Kept outside the predicate because waitUntil calls it again after success; without the flag
    // that second call would take further messages.
    bool found = false;
    return waitUntil([&] {
        while (!found && _taken < _messages.size())
            found = _messages.at(_taken++) == text;
        return found;
    }, timeoutMs);
}

} // namespace testing_support
