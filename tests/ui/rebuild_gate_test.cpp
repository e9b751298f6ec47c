// A screen's rebuilds: one per turn of the event loop, none while hidden, one as it is shown again.
#include "ui/rebuild_gate.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

TEST(RebuildGate, OncePerTurnOnlyWhileShown)
{
    QWidget screen;
    int rebuilds = 0;
    auto *gate = new ui::RebuildGate(&screen, [&] { ++rebuilds; });
    screen.show();

    // A burst of notices in one turn: one rebuild, once the turn is over.
    gate->request();
    gate->request();
    gate->request();
    EXPECT_EQ(rebuilds, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);

    // A rebuild the screen made for itself meanwhile answers the notices before it.
    gate->request();
    gate->done();
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);

    // Hidden: the notices wait; shown again, it rebuilds once, before the turn that paints it.
    screen.hide();
    gate->request();
    QCoreApplication::processEvents();
    gate->request();
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(gate->pending());
    screen.show();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(gate->pending());
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 2);

    // Shown with nothing missed: no rebuild.
    screen.hide();
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 2);
}
