#pragma once
#include "data/app_alert.h"
#include "ui/card.h"

#include <QColor>

class QLabel;

// One alert in its severity's colour; with a route, a click opens the section the route leads to.
class AlertCard : public ui::Card {
    Q_OBJECT
public:
    explicit AlertCard(AppAlert alert, QWidget *parent = nullptr);

    // Red for "critical", amber for "warning", blue for anything else.
    static QColor colorOf(const QString &severity);
    const AppAlert &alert() const { return _alert; }
    bool hasChevron() const { return _chevron != nullptr; }
    QString shownBody() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _elideBody();

    AppAlert _alert;
    QLabel *_body = nullptr;
    QLabel *_chevron = nullptr;
};
