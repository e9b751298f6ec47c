/*
 * Stacks a title bar and a notice that the section is not available, both carrying the same title;
 * the notice takes the height left below the bar, and the screen has no state or actions.
 */
#include "features/shell/unavailable_screen.h"

#include "ui/empty_state.h"
#include "ui/section_app_bar.h"

#include <QVBoxLayout>

UnavailableScreen::UnavailableScreen(AppServices &services, QString title, QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new SectionAppBar(services, {.title = title}, this));
    col->addWidget(new EmptyState({.icon = icons::construction,
                                   .title = title,
                                   .message = QString::fromUtf8("هذا القسم غير متاح في هذه النسخة")},
                                  this),
                   1);
}
