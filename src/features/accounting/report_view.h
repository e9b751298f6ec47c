#pragma once
#include "features/accounting/period.h"
#include "ui/async_view.h"

#include <QJsonObject>
#include <QWidget>

class AppServices;

// One report of one period, loaded through the report cache from its remote procedure; the page is made
// by the subclass from the answer.
class ReportView : public QWidget {
    Q_OBJECT
public:
    // kind "vat", "inc" or "tb"; procedure as the server names it.
    ReportView(AppServices &services, QString kind, QString procedure, Period period, QWidget *parent = nullptr);

    const Period &period() const { return _period; }
    QString kind() const { return _kind; }
    ui::AsyncView<QJsonObject> *view() const { return _view; }

protected:
    // Called once from the subclass's constructor.
    void start();
    virtual QWidget *page(const QJsonObject &data) = 0;
    AppServices &_services;

private:
    QString _kind;
    QString _procedure;
    Period _period;
    ui::AsyncView<QJsonObject> *_view = nullptr;
};

// The amber note of a stored copy shown without the server.
QWidget *offlineNote(QWidget *parent);
// A scrolling list page around `content`.
QWidget *scrollPage(QWidget *content, QWidget *parent);
