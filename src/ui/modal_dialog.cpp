#include "ui/modal_dialog.h"

#include <QApplication>
#include <QCoroTask>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace ui {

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
    _body = new QVBoxLayout;
    _body->setSpacing(12);
    inner->addLayout(_body);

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
    // Keyboard focus moves into the dialog so Escape and typing reach it, not the page behind.
    QWidget *first = nextInFocusChain();
    while (first && first != this && (!isAncestorOf(first) || first->focusPolicy() == Qt::NoFocus))
        first = first->nextInFocusChain();
    if (first && first != this && isAncestorOf(first))
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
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
