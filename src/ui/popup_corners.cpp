/*
 * Installs one event filter on the application that prepares the popup window of a combo box as it
 * is polished. Translucency and the frame flags are settled then because the native window takes
 * them up when it is created.
 */
#include "ui/popup_corners.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace ui {
namespace {

class PopupCorners : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The list's window is a popup child of its drop-down, polished just before it is first made.
        if (e->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && qobject_cast<QComboBox *>(w->parentWidget()) && !w->testAttribute(Qt::WA_WState_Created)) {
                w->setAttribute(Qt::WA_TranslucentBackground);
                w->setWindowFlag(Qt::FramelessWindowHint);
                w->setWindowFlag(Qt::NoDropShadowWindowHint);
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

void roundDropDownPopups()
{
    // Becomes null when the application deletes the filter, its child, so a later call would
    // install a new one.
    static QPointer<PopupCorners> filter;
    if (filter)
        return;
    filter = new PopupCorners(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ui
