/*
 * Shows short messages in a floating label. showSnack looks for the label in the window of the
 * context, makes one when none is found, and hands it the text; the label then styles, measures,
 * places and shows itself and starts the timer that hides and empties it. shownSnack uses the same
 * lookup but creates nothing.
 */
#include "ui/snack.h"

#include "core/clock_timer.h"
#include "ui/text.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// One per window: a floating label kept at the foot of the window.
class SnackHost : public QLabel {
public:
    explicit SnackHost(QWidget *window) : QLabel(window)
    {
        setObjectName(u"snack"_s);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(&_timer, &ClockTimer::timeout, this, [this] { hide(); setText({}); });
        window->installEventFilter(this);
        hide();
    }

    void present(const QString &text, bool error)
    {
        hide();
        setProperty("error", error);
        ui::repolish(this);
        setText(text);
        // The style's padding and font must be in force before the label is measured (the first time too).
        ensurePolished();
        _place();
        show();
        raise();
        _timer.start(error ? std::chrono::seconds(5) : std::chrono::seconds(3));
    }

    QString shown() const { return isVisible() ? text() : QString(); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A child added later lies above the label, so the label is raised again, but only on the
        // next turn of the event loop, since the event arrives while the new child is still being
        // built.
        if (o == parentWidget() && e->type() == QEvent::Resize && isVisible())
            _place();
        else if (o == parentWidget() && e->type() == QEvent::ChildAdded && isVisible())
            QTimer::singleShot(0, this, [this] { raise(); });
        return QLabel::eventFilter(o, e);
    }

private:
    void _place()
    {
        const QWidget *w = parentWidget();
        // A window 400 wide gives 368, a margin of 16 on each side; one 1000 wide gives the cap of
        // 560.
        const int width = std::min(560, w->width() - 32);
        // heightForWidth is negative when the height does not depend on the width, hence the size
        // hint.
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        setGeometry((w->width() - width) / 2, w->height() - height - 16, width, height);
    }

    ClockTimer _timer;
};

SnackHost *hostOf(QWidget *context, bool make)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    auto *host = window->findChild<SnackHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (!host && make)
        host = new SnackHost(window);
    return host;
}

} // namespace

void showSnack(QWidget *context, const QString &text, bool error)
{
    if (auto *host = hostOf(context, true))
        host->present(text, error);
}

namespace ui {
QString shownSnack(QWidget *context)
{
    auto *host = hostOf(context, false);
    return host ? host->shown() : QString();
}
} // namespace ui
