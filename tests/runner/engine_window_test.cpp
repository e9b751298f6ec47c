// The program's window: the focus it gives back when it is activated again, and its size, which only the
// user changes, with tall dialogs inside it.
#include "engine_window.h"

#include "ui/modal_dialog.h"
#include "support/run_task.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

struct Page {
    QWidget *content = new QWidget;
    QLineEdit *search = new QLineEdit(content);
    QLineEdit *amount = new QLineEdit(content);
    Page()
    {
        auto *col = new QVBoxLayout(content);
        col->addWidget(search);
        col->addWidget(amount);
        col->addStretch(1);
    }
};

TEST(EngineWindow, ActivationGivesTheFocusBackToTheControlThatHadIt)
{
    EngineWindow window;
    ASSERT_TRUE(window.create(u"Tarvo"_s, QPoint(10, 10), QSize(1366, 820)));
    Page page;
    window.attachContent(page.content);
    window.show();
    QApplication::setActiveWindow(&window);
    QWidget other;
    other.show();
    for (QLineEdit *held : {page.amount, page.search}) {
        held->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), held);
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(&window);
        EXPECT_EQ(QApplication::focusWidget(), held);
    }
}

TEST(EngineWindow, OnlyTheUserSizesItAndTallDialogsFitInside)
{
    EngineWindow window;
    ASSERT_TRUE(window.create(u"Tarvo"_s, QPoint(10, 10), QSize(1366, 820)));
    Page page;
    window.attachContent(page.content);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.height(), 820);

    // Content that asks for more height than the window has does not stretch it.
    auto *tall = new QFrame(page.content);
    tall->setMinimumHeight(900);
    page.content->layout()->addWidget(tall);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1366, 820));

    // Nor does a dialog taller than the window: it fits inside and scrolls.
    for (const auto placement : {ui::ModalDialog::Placement::center, ui::ModalDialog::Placement::bottom}) {
        auto *d = new ui::ModalDialog(page.search, placement);
        auto *body = new QFrame(d->surface());
        body->setMinimumHeight(1400);
        d->body()->addWidget(body);
        auto *last = new QLineEdit(d->surface());
        d->body()->addWidget(last);
        d->open();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), QSize(1366, 820));
        EXPECT_TRUE(window.rect().contains(d->surface()->geometry().translated(d->pos()))) << int(placement);
        // The body scrolls to its end.
        auto *scroll = d->surface()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.rect().contains(QRect(last->mapTo(&window, QPoint(0, 0)), last->size()))) << int(placement);
        d->reject();
        delete d;
    }
}

} // namespace
