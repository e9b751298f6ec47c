#pragma once
// A vertical list of cards painted by a delegate: no frame, selection or focus marks, scrolled by pixel,
// a click on a card emits tapped with its row.
#include <QListView>

namespace ui {

class CardListView : public QListView {
    Q_OBJECT
public:
    explicit CardListView(QWidget *parent = nullptr);

signals:
    void tapped(int row);
};

} // namespace ui
