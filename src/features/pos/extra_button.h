#pragma once
#include "ui/icons.h"

#include <QAbstractButton>

// A toggle of the cart's footer (discount, company invoice): the icon and a one-line label; active, it is
// tinted green with a small close mark at the end.
class ExtraButton : public QAbstractButton {
    Q_OBJECT
public:
    ExtraButton(icons::Glyph icon, QWidget *parent = nullptr);

    void setState(const QString &label, bool active);
    QString label() const { return _label; }
    bool active() const { return _active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    icons::Glyph _icon;
    QString _label;
    bool _active = false;
};

// A payment method chip: the icon over the label; chosen, white on the primary colour.
class PayChip : public QAbstractButton {
    Q_OBJECT
public:
    PayChip(const QString &label, icons::Glyph icon, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    icons::Glyph _icon;
    bool _selected = false;
};
