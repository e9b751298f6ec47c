#include "engine_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QVBoxLayout>
#include <QWindow>

#ifdef Q_OS_WIN
#include "printing/fonts.h"
#include "windows_platform.h"
#endif

using namespace Qt::StringLiterals;

EngineWindow::EngineWindow()
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Only the user sizes the window: content that asks for more room (a long cart, a tall page) fits
    // itself inside, it never stretches the window past the screen's edge.
    l->setSizeConstraint(QLayout::SetNoConstraint);
}

bool EngineWindow::create(const QString &title, QPoint origin, QSize size)
{
    setWindowTitle(title);
    setWindowIcon(QIcon(u":/assets/images/tarvo-mark.png"_s));
    move(origin);
    resize(size);
    // The native window, still hidden: no id, or no platform window behind the window, when the system
    // refused to make it.
    if (!winId() || !windowHandle() || !windowHandle()->handle())
        return false;
    _applySystemTheme();
    return true;
}

void EngineWindow::attachContent(QWidget *content)
{
    if (_content)
        _content->deleteLater();
    _content = content;
    layout()->addWidget(content);
    content->setFocus(Qt::OtherFocusReason);
}

void EngineWindow::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    if (e->isAccepted() && _quitWhenClosed)
        QCoreApplication::quit();
}

void EngineWindow::changeEvent(QEvent *e)
{
    // The toolkit gives the focus back to the control that had it (the search box, an amount, the PIN);
    // the content takes it only when no control of it had any.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && _content) {
        const QWidget *had = focusWidget();
        if (!had || !_content->isAncestorOf(had))
            _content->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWidget::changeEvent(e);
}

bool EngineWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG" && winplatform::isThemeMessage(message))
        _applySystemTheme();
    if (eventType == "windows_generic_MSG" && winplatform::isFontChangeMessage(message))
        fonts::reloadSystemFonts();
#endif
    return QWidget::nativeEvent(eventType, message, result);
}

void EngineWindow::_applySystemTheme()
{
#ifdef Q_OS_WIN
    winplatform::applySystemTheme(reinterpret_cast<void *>(winId()));
#endif
}
