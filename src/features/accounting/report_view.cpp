/*
 * Holds what the reports share: start joins the period, the remote procedure and the report cache
 * into one asynchronous view, and the subclass turns the answer into a page. Whether the data is
 * fresh or a stored copy, it reaches page the same way.
 */
#include "features/accounting/report_view.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/format.h"
#include "features/accounting/report_cache.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReportView::ReportView(AppServices &services, QString kind, QString procedure, Period period, QWidget *parent)
    : QWidget(parent), _services(services), _kind(std::move(kind)), _procedure(std::move(procedure)),
      _period(std::move(period))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// The loader captures the services pointer, key, procedure and parameters but not this view, so a
// load under way does not read the view's fields. The services must outlive it.
void ReportView::start()
{
    auto *s = &_services;
    // The kind and both dates make the key, so each report and period has its own stored copy.
    const QString key = _period.reportKey(_kind);
    const QString procedure = _procedure;
    QJsonObject params;
    params.insert(u"p_from"_s, isoDate(_period.start));
    params.insert(u"p_to"_s, isoDate(_period.end));
    _view = new ui::AsyncView<QJsonObject>(
        [s, key, procedure, params]() -> QCoro::Task<QJsonObject> {
            auto load = [s, procedure, params]() -> QCoro::Task<QJsonValue> {
                co_return co_await s->api().rpc(procedure, params);
            };
            co_return co_await cachedReport(s->store(), key, load);
        },
        [this](QWidget *parent, const QJsonObject &data, ui::AsyncView<QJsonObject>::Reload) {
            return scrollPage(page(data), parent);
        },
        this);
    layout()->addWidget(_view);
}

QWidget *offlineNote(QWidget *parent)
{
    auto *l = new QLabel(u"بدون إنترنت — آخر نسخة محفوظة"_s, parent);
    l->setObjectName(u"offlineNote"_s);
    l->setStyleSheet(u"color: #C77C0E; font-weight: 700;"_s);
    return l;
}

QWidget *scrollPage(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Lets the content fill the width and height of the viewport, which the trailing stretch of
    // the pages relies on.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}
