#pragma once
#include "ui/icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class AppServices;

// Up to three equal pills: the e-invoicing link, the upload queue and the stock, each only when the
// operator may open its section, which a click opens. Reads the services itself.
class StatusRow : public QWidget {
    Q_OBJECT
public:
    struct Pill {
        QString section;
        QString text;
        QColor color;
        icons::Glyph icon;
    };
    StatusRow(AppServices &services, QWidget *parent = nullptr);

    // All three pills as the services stand, before the section gates.
    static QList<Pill> pills(AppServices &services);
    // The pills shown.
    const QList<Pill> &shown() const { return _shown; }

private:
    QList<Pill> _shown;
};
