#include "ui/modal_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// The dialogs shown now, in the order they opened.
QList<QPointer<ModalDialog>> &shownDialogs()
{
    static QList<QPointer<ModalDialog>> dialogs;
    return dialogs;
}

ModalDialog *topOfWindow(const QWindow *w)
{
    const QList<QPointer<ModalDialog>> &dialogs = shownDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (*it && (*it)->isVisible() && (*it)->window()->windowHandle() == w)
            return *it;
    return nullptr;
}

bool inside(const ModalDialog *d, const QWidget *w)
{
    return w == d || d->isAncestorOf(w);
}

// The widget a shortcut belongs to: the shortcut's parent, or the first widget that carries the action.
QWidget *ownerOf(QObject *shortcut)
{
    if (auto *s = qobject_cast<QShortcut *>(shortcut))
        return qobject_cast<QWidget *>(s->parent());
    if (auto *a = qobject_cast<QAction *>(shortcut)) {
        for (QObject *o : a->associatedObjects())
            if (auto *w = qobject_cast<QWidget *>(o))
                return w;
        return qobject_cast<QWidget *>(a->parent());
    }
    return nullptr;
}

// A scroll area as tall as its content until the room runs out, so a short dialog has no scroll bar and a
// tall one scrolls within the window.
class FitScrollArea : public QScrollArea {
public:
    explicit FitScrollArea(QWidget *parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Grows with a surface that is made taller than its content (the receipt preview takes the window's
        // height), so a body that stretches still fills it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Not a stop of Tab: the controls inside it are.
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize w = widget()->sizeHint();
        return {w.width(), heightForWidth(w.width())};
    }
    QSize minimumSizeHint() const override
    {
        if (!widget())
            return QScrollArea::minimumSizeHint();
        const QSize m = widget()->minimumSizeHint();
        return {m.width(), std::min(m.height(), 96)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!widget())
            return QScrollArea::heightForWidth(width);
        return widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
    }
};

} // namespace

// Watches the whole application for what would reach the page behind the top dialog of a window: keys and
// clicks aimed behind it are dropped, shortcuts of the page do not fire, and the focus is taken back.
class DialogGuard : public QObject {
public:
    static void install()
    {
        static DialogGuard *guard = nullptr;
        if (guard)
            return;
        guard = new DialogGuard(qApp);
        qApp->installEventFilter(guard);
        connect(qApp, &QApplication::focusChanged, guard, [](QWidget *old, QWidget *now) {
            if (!now)
                return;
            if (ModalDialog *top = ModalDialog::topOf(now); top && !inside(top, now))
                top->_focusInside(old, Qt::OtherFocusReason);
        });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            // The window sees each key once, before any control: the place to read a scanner's burst.
            if (auto *w = qobject_cast<QWindow *>(o)) {
                ModalDialog *top = topOfWindow(w);
                const auto *k = static_cast<QKeyEvent *>(e);
                // The Enter that ends a scan is dropped: a barcode typed into a field confirms nothing.
                return top && !k->isAutoRepeat() && top->_scanner.press(k->key(), k->text(), k->timestamp());
            }
            return behind(o, e);
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return behind(o, e);
        case QEvent::Shortcut:
            if (QWidget *owner = ownerOf(o)) {
                ModalDialog *top = ModalDialog::topOf(owner);
                return top && !inside(top, owner);
            }
            return false;
        default:
            return false;
        }
    }

private:
    using QObject::QObject;

    // True (the event is dropped) when it is aimed at a widget behind the top dialog of its window.
    static bool behind(QObject *o, QEvent *e)
    {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            return false;
        ModalDialog *top = ModalDialog::topOf(w);
        if (!top || inside(top, w))
            return false;
        // What the dialog's controls left on its way up to the window goes no further.
        if (w->isAncestorOf(top))
            return true;
        if (e->type() == QEvent::ShortcutOverride) {
            // Taken as the widget's own key, so no shortcut of the page fires; the key press itself is then
            // dropped here.
            e->accept();
            top->_focusInside(nullptr, Qt::OtherFocusReason);
        }
        return true;
    }
};

ModalDialog *ModalDialog::topOf(const QWidget *w)
{
    if (!w)
        return nullptr;
    const QWidget *win = w->window();
    const QList<QPointer<ModalDialog>> &dialogs = shownDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (*it && (*it)->isVisible() && (*it)->window() == win)
            return *it;
    return nullptr;
}

ModalDialog::ModalDialog(QWidget *context, Placement placement, int maxWidth)
    : QDialog(context ? context->window() : nullptr), _placement(placement)
{
    // A child of the window, not a window: it covers the window's client area.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);

    _surface = new QFrame(this);
    _surface->setObjectName(placement == Placement::center ? u"dialogSurface"_s
                                                           : u"sheetSurface"_s);
    _surface->setMaximumWidth(maxWidth);
    _surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *inner = new QVBoxLayout(_surface);
    if (placement == Placement::bottom) {
        inner->setContentsMargins(16, 10, 16, 20);
        auto *handle = new QFrame(_surface);
        handle->setObjectName(u"sheetHandle"_s);
        handle->setFixedSize(32, 4);
        inner->addWidget(handle, 0, Qt::AlignHCenter);
        inner->addSpacing(8);
    } else {
        inner->setContentsMargins(24, 22, 24, 18);
    }
    // The body scrolls inside the surface when it is taller than the window, so the dialog always fits.
    auto *scroll = new FitScrollArea(_surface);
    auto *content = new QWidget(scroll);
    content->setProperty("transparent", true);
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(12);
    scroll->setWidget(content);
    inner->addWidget(scroll);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(_surface, 100);
    row->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    if (placement == Placement::bottom) {
        outer->setContentsMargins(0, 48, 0, 0);
        outer->addStretch(1);
        outer->addLayout(row);
    } else {
        outer->setContentsMargins(24, 24, 24, 24);
        outer->addStretch(1);
        outer->addLayout(row);
        outer->addStretch(1);
    }
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    hide();
}

void ModalDialog::_cover()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

bool ModalDialog::eventFilter(QObject *o, QEvent *e)
{
    if (o == parentWidget() && e->type() == QEvent::Resize)
        _cover();
    return QDialog::eventFilter(o, e);
}

void ModalDialog::showEvent(QShowEvent *e)
{
    _cover();
    raise();
    QDialog::showEvent(e);
    QWidget *before = QApplication::focusWidget();
    _focusBefore = before && !isAncestorOf(before) ? before : nullptr;
    _scanner = ScanReader();
    QList<QPointer<ModalDialog>> &dialogs = shownDialogs();
    dialogs.removeAll(nullptr);
    dialogs.removeAll(this);
    dialogs.append(this);
    DialogGuard::install();
    // Keyboard focus moves into the dialog so Escape and typing reach it, not the page behind.
    _focusInside();
}

void ModalDialog::setVisible(bool visible)
{
    const bool closing = !visible && isVisible();
    const QWidget *focus = QApplication::focusWidget();
    const bool heldFocus = closing && focus && inside(this, focus);
    QDialog::setVisible(visible);
    if (!closing)
        return;
    shownDialogs().removeAll(this);
    if (!heldFocus)
        return;
    // Back to where the focus was before this dialog opened (inside the dialog under it, when there is one).
    QWidget *back = _focusBefore;
    if (ModalDialog *top = topOf(parentWidget()); top && (!back || !inside(top, back)))
        top->_focusInside(nullptr, Qt::OtherFocusReason);
    else if (back && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
    else if (parentWidget())
        // Not whichever control comes next (a text field there would take the scanner's keys): the window.
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> ModalDialog::_tabChain() const
{
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(this) &&
            w->isEnabled())
            chain.append(w);
    return chain;
}

void ModalDialog::_focusInside(QWidget *preferred, Qt::FocusReason reason)
{
    if (preferred && preferred != this && isAncestorOf(preferred) && preferred->isVisibleTo(this) &&
        preferred->isEnabled() && preferred->focusPolicy() != Qt::NoFocus) {
        preferred->setFocus(reason);
        return;
    }
    // The default action when there is one, so Enter does what the dialog offers first.
    const QList<QWidget *> chain = _tabChain();
    for (QWidget *w : chain)
        if (auto *b = qobject_cast<QPushButton *>(w); b && b->isDefault()) {
            b->setFocus(reason);
            return;
        }
    if (!chain.isEmpty())
        chain.first()->setFocus(reason);
    else
        setFocus(reason);
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    // Tab cycles through this dialog's own controls and never reaches the page behind it. While it hides,
    // the toolkit asks where its focus goes next: nowhere behind it, since closing hands the focus back to
    // the control that had it before.
    if (!isVisible())
        return true;
    if (topOf(this) != this)
        return QDialog::focusNextPrevChild(next);
    const QList<QWidget *> chain = _tabChain();
    if (chain.isEmpty()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const qsizetype n = chain.size();
    qsizetype i = chain.indexOf(QApplication::focusWidget());
    if (i < 0)
        i = next ? -1 : 0;
    i = next ? (i + 1) % n : (i - 1 + n) % n;
    chain.at(i)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 115));
}

void ModalDialog::mousePressEvent(QMouseEvent *e)
{
    if (_barrierDismissible && !_surface->geometry().contains(e->position().toPoint()))
        reject();
    e->accept();
}

namespace {

// Resumes the waiting coroutine when the dialog finishes, or later (from the event loop, never from inside
// a destructor) when it is destroyed without an answer.
struct FinishedAwaiter {
    explicit FinishedAwaiter(QDialog *d) : dialog(d) {}

    QPointer<QDialog> dialog;
    int result = QDialog::Rejected;
    QMetaObject::Connection onFinished;
    QMetaObject::Connection onDestroyed;

    bool await_ready() const noexcept { return dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        onFinished = QObject::connect(dialog.data(), &QDialog::finished, qApp, [this, h](int r) {
            QObject::disconnect(onFinished);
            QObject::disconnect(onDestroyed);
            result = r;
            h.resume();
        });
        onDestroyed = QObject::connect(dialog.data(), &QObject::destroyed, qApp, [this, h] {
            QObject::disconnect(onFinished);
            QObject::disconnect(onDestroyed);
            QTimer::singleShot(0, qApp, [h] { h.resume(); });
        });
    }
    int await_resume() const noexcept { return result; }
};

} // namespace

QCoro::Task<int> showModal(QDialog *dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    dialog->open();
    FinishedAwaiter awaiter(dialog);
    co_return co_await awaiter;
}

void dismissAllDialogs()
{
    QList<QPointer<QDialog>> open;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible())
            open << d;
        for (QDialog *d : top->findChildren<QDialog *>())
            if (d->isVisible())
                open << d;
    }
    // Nested dialogs are found after their openers: close them first.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it && (*it)->isVisible())
            (*it)->reject();
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

} // namespace ui
