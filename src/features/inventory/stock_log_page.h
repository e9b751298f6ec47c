#pragma once
#include "ui/full_page.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class AppServices;
namespace ui {
class AsyncViewBase;
}

// The label of a movement type; any other type is shown as it is.
QString inventoryLogTypeLabel(const QString &type);

// The newest stock movements the server recorded (up to 200), loaded on every opening.
class StockLogPage : public ui::FullPage {
    Q_OBJECT
public:
    StockLogPage(QWidget *context, AppServices &services);

    ui::AsyncViewBase *view() const { return _view; }
    // The subtitle and trailing text of one log row, as shown.
    static QString subtitleOf(const QJsonObject &row);
    static QString changeOf(const QJsonObject &row);

private:
    ui::AsyncViewBase *_view;
};
