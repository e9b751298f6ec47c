#pragma once
#include "features/zatca/zatca_body.h"
#include "features/zatca/zatca_data.h"
#include "ui/async_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AppServices;
class QToolButton;

// The e-invoicing section: links the current branch to the authority's platform through the server and
// shows how that link works. Without a branch it asks for one and loads nothing.
class ZatcaScreen : public QWidget {
    Q_OBJECT
public:
    explicit ZatcaScreen(AppServices &services, QWidget *parent = nullptr);

    int reloads() const { return _reloads; }
    ui::AsyncView<ZatcaData> *view() const { return _view; }
    // The page of the loaded branch; none before the first load or without a branch.
    ZatcaBody *body() const { return _body; }
    QToolButton *refreshButton() const { return _refresh; }
    // The refresh button: a new view and page state for the branch read now.
    void refresh();

private:
    void _build();

    AppServices &_services;
    int _reloads = 0;
    QString _viewKey;
    QWidget *_content;
    QToolButton *_refresh;
    QPointer<ui::AsyncView<ZatcaData>> _view;
    QPointer<ZatcaBody> _body;
};
