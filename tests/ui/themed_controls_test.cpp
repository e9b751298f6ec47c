// The toolkit's own controls under the theme, light and dark: check boxes as the theme's rounded box, the
// drop-down's list as a rounded card with its rows in the theme's ink, and the print dialog's labels
// without keyboard marks.
#include "features/accounting/period.h"
#include "root/toolkit_translations.h"
#include "support/ink_probe.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "ui/print_dialog.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

namespace {

// Goes into both the failure trace and the screenshot file names, so the light and dark runs write
// separate pictures.
const char *nameOf(Brightness b)
{
    return b == Brightness::dark ? "dark" : "light";
}

// Compares channel by channel with the bound included: at the default 40, reds of 100 and 140
// match, 100 and 141 do not. Alpha is ignored.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Grabs the host widget once per brightness and samples one pixel inside each indicator, with the
// place to sample taken from the style itself.
TEST(ThemedControls, CheckBoxesAreTheThemesRoundedBox)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(nameOf(b));
        ink_probe::applyTheme(b);
        // Read after the theme is applied, so the expected colours belong to the brightness under
        // test.
        const ThemeColors &c = currentTheme().colors;
        QWidget host;
        host.setAutoFillBackground(true);
        auto *col = new QVBoxLayout(&host);
        auto *on = new QCheckBox(u"مدفوعة للمورد"_s, &host);
        on->setChecked(true);
        auto *off = new QCheckBox(u"ضريبتها قابلة للخصم"_s, &host);
        col->addWidget(on);
        col->addWidget(off);
        host.resize(320, 120);
        host.show();
        const QImage shot = testing_support::stillGrab(&host);
        testing_support::saveScreenshot(&host, u"check-boxes-"_s + QString::fromLatin1(nameOf(b)));
        for (QCheckBox *box : {on, off}) {
            QStyleOptionButton opt;
            // Copies the widget's rectangle, direction and general state, but not whether it is
            // checked; the indicator's place is all that is asked of it.
            opt.initFrom(box);
            // The style answers in the check box's own coordinates, while the picture is of the
            // host, hence the shift.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box)
                                        .translated(box->mapTo(&host, QPoint(0, 0)));
            ASSERT_GE(indicator.width(), 18);
            // Inside the border, above the check: the primary colour when on, the card's surface when off.
            const QColor fill = shot.pixelColor(indicator.center().x(), indicator.top() + 4);
            const QColor want = box->isChecked() ? c.primary : c.surface;
            EXPECT_TRUE(near(fill, want)) << box->text().toStdString() << " " << fill.name().toStdString()
                                          << " instead of " << want.name().toStdString();
        }
    }
    // The theme outlasts the test, so light is put back for whatever runs next in this process.
    ink_probe::applyTheme(Brightness::light);
}

TEST(ThemedControls, DropDownListIsARoundedCardWithItsRowsShown)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(nameOf(b));
        ink_probe::applyTheme(b);
        const ThemeColors &c = currentTheme().colors;
        QWidget window;
        window.resize(600, 500);
        auto *box = new QComboBox(&window);
        for (const Period &p : quarters(QDate(2026, 12, 16)))
            box->addItem(p.label, p.key);
        box->setGeometry(40, 40, 320, 56);
        window.show();
        box->showPopup();
        // The popup is a top-level window of its own around the view; its flags and corners are
        // the ones to check, not the view's.
        QWidget *list = box->view()->window();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        // Visible is true as soon as the popup is shown, so a second wait lets its picture settle
        // before the grab.
        ASSERT_TRUE(testing_support::waitUntilStill(list));
        const QImage shot = list->grab().toImage();
        // Saving an image does not create missing folders.
        QDir().mkpath(QStringLiteral(TARVO_TEST_ARTIFACTS));
        shot.save(QStringLiteral(TARVO_TEST_ARTIFACTS) + u"/drop-down-list-"_s + QString::fromLatin1(nameOf(b)) + u".png"_s);
        // The corners lie outside the rounded card: the list's window is see-through there.
        EXPECT_TRUE(list->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(list->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1).alpha(), 0);
        // Every row shows its label's ink on the card.
        for (int row = 0; row < box->count(); ++row) {
            // Row rectangles are relative to the view's viewport, and the picture is of the whole
            // popup window.
            const QRect r = box->view()->visualRect(box->model()->index(row, 0))
                                .translated(box->view()->viewport()->mapTo(list, QPoint(0, 0)));
            // The first item added to an empty combo box becomes current, so row 0 is measured
            // against the highlight and the others against the plain card.
            const QColor behind = row == box->currentIndex() ? c.primaryContainer : c.surface;
            EXPECT_FALSE(ink_probe::inkBounds(shot, behind, 60, r).isEmpty()) << "row " << row;
        }
        box->hidePopup();
    }
    ink_probe::applyTheme(Brightness::light);
}

TEST(ThemedControls, PrintDialogLabelsReadWithoutKeyboardMarks)
{
    // No print server: the dialog offers printing to a file.
    QTemporaryDir dir;
    // Set before any dialog is built; the path lies in a fresh folder where nothing creates a
    // socket.
    qputenv("CUPS_SERVER", dir.filePath(u"no-cups.sock"_s).toUtf8());
    installToolkitTranslations(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(nameOf(b));
        ink_probe::applyTheme(b);
        QWidget window;
        window.resize(1366, 820);
        window.show();
        QPrinter printer;
        bool done = false;
        // The coroutine reaches its captures through this closure, so the closure, the printer,
        // the window and the flag must all outlive it.
        auto choose = [&]() -> QCoro::Task<> {
            co_await ui::choosePrinter(printer, &window);
            done = true;
        };
        auto task = choose();
        QPrintDialog *dialog = nullptr;
        // Other modal widgets, or none, give null from the cast, and the wait goes on until a
        // shown print dialog is found.
        ASSERT_TRUE(waitUntil([&] {
            dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }));
        int labels = 0;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // A label with a buddy turns its ampersand into a shortcut mark; without one the
            // character is drawn as it stands.
            if (!label->isVisible() || label->buddy())
                continue;
            ++labels;
            // A doubled ampersand is an escaped one and is dropped first: "A&&B" becomes "AB" and
            // passes, "&Copies" fails.
            EXPECT_FALSE(QString(label->text()).remove(u"&&"_s).contains(u'&')) << label->text().toStdString();
        }
        // Without a visible label the loop above would pass having checked nothing.
        EXPECT_GT(labels, 0);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"إلغاء"_s);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            // A button narrower than its size hint would cut its translated text.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        testing_support::saveScreenshot(dialog, u"print-dialog-"_s + QString::fromLatin1(nameOf(b)));
        // Closing the dialog lets the coroutine finish; the wait that follows keeps the locals it
        // refers to alive until then.
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    ink_probe::applyTheme(Brightness::light);
    // Later tests in this process would otherwise still be pointed at the missing socket.
    qunsetenv("CUPS_SERVER");
}
