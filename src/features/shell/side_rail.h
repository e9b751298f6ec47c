#pragma once
#include "ui/icons.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
struct Section;
namespace ui {
class TarvoLogo;
}

namespace shell {

// One section on the rail: filled with the primary colour when selected, a badge with a count above 0;
// icon and title when extended, the icon with a tooltip when compact.
class RailItem : public QAbstractButton {
    Q_OBJECT
public:
    RailItem(const Section &section, QWidget *parent);

    QString id() const { return _id; }
    void setState(bool selected, bool extended, int badge);
    bool selected() const { return _selected; }
    int badge() const { return _badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QString _id;
    QString _title;
    icons::Glyph _icon;
    bool _selected = false;
    bool _extended = false;
    bool _hover = false;
    int _badge = 0;
    bool _stateSet = false;
};

// The dark side rail of the wide shell: the logo, the account's name (extended), one item per visible
// section, then the lock tile with the operator's name.
class SideRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int extendedWidth = 236;
    static constexpr int compactWidth = 86;

    explicit SideRail(QWidget *parent = nullptr);

    struct State {
        QList<const Section *> sections;
        QString current;
        bool extended = false;
        QString accountName;
        QString operatorName;
        int alertsBadge = 0;
        int ordersBadge = 0;
    };
    void setState(const State &state);

    bool extended() const { return _extended; }
    QList<RailItem *> items() const { return _items; }
    RailItem *item(const QString &id) const;
    QScrollArea *scrollArea() const { return _scroll; }
    // The cues over the list's ends, shown while more items lie beyond that end; a press scrolls there.
    QAbstractButton *cueUp() const { return _cueUp; }
    QAbstractButton *cueDown() const { return _cueDown; }

signals:
    void openRequested(QString id);
    void lockRequested();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void _rebuildHeader(bool extended);
    void _placeCues();

    bool _extended = false;
    bool _headerBuilt = false;
    QVBoxLayout *_header;
    QLabel *_account = nullptr;
    QVBoxLayout *_list;
    QScrollArea *_scroll;
    QList<RailItem *> _items;
    QStringList _ids;
    QAbstractButton *_lock;
    QAbstractButton *_cueUp;
    QAbstractButton *_cueDown;
    QLabel *_lockTitle;
    QLabel *_lockSubtitle;
};

} // namespace shell
