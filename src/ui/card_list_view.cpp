/*
 * Configures a list view for display and clicks alone, leaving the rows and their painting to its
 * user.
 */
#include "ui/card_list_view.h"

using namespace Qt::StringLiterals;

namespace ui {

CardListView::CardListView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Reports pointer moves with no button held, which hover effects rely on.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // Lets whatever lies behind the list show between the cards.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &i) { emit tapped(i.row()); });
}

} // namespace ui
