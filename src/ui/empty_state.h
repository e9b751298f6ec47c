#pragma once
#include "ui/icons.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace ui {

// The placeholder of an empty or failed page: the icon in a primary-container circle, the title, the
// message in muted colour, then the action.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Args {
        icons::Glyph icon = icons::errorOutline;
        QString title;
        QString message;
        QWidget *action = nullptr;
    };
    explicit EmptyState(Args args, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    icons::Glyph icon() const { return _icon; }

private:
    icons::Glyph _icon;
    QLabel *_title;
    QLabel *_message = nullptr;
};

} // namespace ui
