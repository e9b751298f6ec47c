// confirm and showSnack: answers, dismissal and replacement; the system print dialog's buttons.
#include "root/toolkit_translations.h"
#include "support/frozen_clock.h"
#include "support/run_task.h"
#include "ui/confirm.h"
#include "ui/modal_dialog.h"
#include "ui/print_dialog.h"
#include "ui/snack.h"
#include "ui/theme.h"
#include "ui/theme_watch.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;

namespace {

// Opens dialogs and snacks on shown widgets and checks what the user would see and what the
// awaiting caller gets back. For a confirmation, ask starts a coroutine that stays suspended in
// confirm; openDialog polls until the modal child is visible, the test answers or dismisses it,
// and waitUntil polls again until the optional holds a value. Snack lifetimes are stepped by hand
// through a FrozenClock. The application's style sheet and CUPS_SERVER are shared by the whole
// process, so the tests that set them clear them at their end.
ui::ModalDialog *openDialog(QWidget &window)
{
    ui::ModalDialog *d = nullptr;
    // Each poll writes d, so after the wait it holds the last find. It is null when there was no
    // dialog, which the callers turn into a failed ASSERT.
    waitUntil([&] {
        d = window.findChild<ui::ModalDialog *>();
        return d && d->isVisible();
    });
    return d;
}

// The answer is written only when confirm resumes the coroutine, so the optional must stay alive
// until then. While it is empty the question is still open, which a plain bool could not tell from
// a "no".
QCoro::Task<> ask(QWidget *window, std::optional<bool> *answer)
{
    *answer = co_await confirm(window, u"تسجيل الخروج"_s, u"متأكد؟"_s,
                               u"خروج"_s);
}

} // namespace

TEST(Confirm, ButtonsBarrierEscapeAndLock)
{
    enum class Way { ok, cancel, barrier, escape, dismissAll };
    for (Way way : {Way::ok, Way::cancel, Way::barrier, Way::escape, Way::dismissAll}) {
        QWidget window;
        window.resize(800, 600);
        window.show();
        std::optional<bool> answer;
        auto running = ask(&window, &answer);
        ui::ModalDialog *d = openDialog(window);
        ASSERT_NE(d, nullptr);
        // A child's geometry is in its parent's coordinates, so this means the dialog covers the
        // whole window.
        EXPECT_EQ(d->geometry(), window.rect());
        switch (way) {
        case Way::ok:
            d->findChild<QPushButton *>(u"confirmOk"_s)->click();
            break;
        case Way::cancel:
            d->findChild<QPushButton *>(u"confirmCancel"_s)->click();
            break;
        case Way::barrier:
            // Sent to the dialog widget itself, at a point near the corner of its 800 by 600 area.
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Way::escape:
            // A key press goes to the widget with the focus, as it would from a keyboard; the
            // dialog gets it directly when nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape);
            break;
        case Way::dismissAll:
            ui::dismissAllDialogs();
            break;
        }
        // Polled because the coroutine need not have resumed by the time the click returns. The
        // ASSERT also keeps the next line from reading an empty optional.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << int(way);
        EXPECT_EQ(*answer, way == Way::ok) << int(way);
    }
}

TEST(Confirm, WindowGoneMeansNo)
{
    auto *window = new QWidget;
    window->resize(600, 400);
    window->show();
    std::optional<bool> answer;
    auto running = ask(window, &answer);
    ASSERT_NE(openDialog(*window), nullptr);
    // The dialog is a descendant of the window and is destroyed with it while the question is
    // open. The coroutine must still resume, with false, or its caller would wait forever.
    delete window;
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST(Snack, NewReplacesShownAndErrorsStayLonger)
{
    using namespace std::chrono_literals;
    testing_support::FrozenClock clock;
    QWidget plain, failing;
    for (QWidget *w : {&plain, &failing}) {
        w->resize(800, 600);
        w->show();
    }
    showSnack(&plain, u"one"_s);
    // "one" has used 1 s when "two" replaces it. Were the old deadline kept, "two" would vanish 2
    // s later and the 2999 ms step below would fail.
    clock.advance(1s);
    // A new message replaces the one shown and has its own whole time.
    showSnack(&plain, u"two"_s);
    EXPECT_EQ(ui::shownSnack(&plain), u"two"_s);
    showSnack(&failing, u"bad"_s, true);
    // The steps are increments: they check at 2999, 3000, 4999 and 5000 ms after "two" and "bad"
    // were shown, so each limit is tested 1 ms before it and exactly on it.
    struct Step {
        std::chrono::milliseconds by;
        const char16_t *plain;
        const char16_t *failing;
    } steps[] = {
        {2999ms, u"two", u"bad"},
        {1ms, u"", u"bad"},     // 3 s for a message
        {1999ms, u"", u"bad"},
        {1ms, u"", u""},        // 5 s for an error
    };
    for (const Step &s : steps) {
        clock.advance(s.by);
        EXPECT_EQ(ui::shownSnack(&plain), QString::fromUtf16(s.plain));
        EXPECT_EQ(ui::shownSnack(&failing), QString::fromUtf16(s.failing));
    }
    // A null window must be tolerated: the call only has to return.
    showSnack(nullptr, u"nowhere"_s);
}

TEST(Snack, FirstMessageIsMeasuredWithItsStyle)
{
    qApp->setStyleSheet(buildTheme(Brightness::light).styleSheet);
    const QString text = u"تم حفظ الإعدادات"_s;
    QWidget window;
    window.resize(800, 600);
    window.show();
    showSnack(&window, text);
    auto *snack = window.findChild<QLabel *>(u"snack"_s);
    ASSERT_NE(snack, nullptr);
    // Read straight after the first showSnack, with no event processing between, so a height taken
    // before the style applied would be caught here.
    const int first = snack->height();
    // The style's 14 px padding above and below the line of text.
    EXPECT_GE(first, 28 + snack->fontMetrics().height());
    showSnack(&window, text);
    EXPECT_EQ(snack->height(), first);
    qApp->setStyleSheet(QString());
}

TEST(PrintDialog, EveryButtonShowsItsWholeText)
{
    // No print server: the dialog offers printing to a file.
    QTemporaryDir dir;
    // The socket path lies in a fresh temporary directory where nothing listens. It is set before
    // check creates its first QPrinter.
    qputenv("CUPS_SERVER", dir.filePath(u"no-cups.sock"_s).toUtf8());
    ui::applyTheme(buildTheme(Brightness::light));
    QWidget window;
    window.resize(1366, 820);
    window.show();
    // Opens the dialog, checks that no button is narrower than its text needs, and cancels; the
    // properties button's text.
    const auto check = [&]() -> QString {
        QPrinter printer;
        // Starts as true, so the false expected after the rejection must have come from
        // choosePrinter.
        bool chosen = true;
        bool done = false;
        // The coroutine reaches its captures through the closure object, so the lambda needs a
        // name that outlives the suspension; calling a temporary would leave it with dangling
        // captures.
        auto choose = [&]() -> QCoro::Task<> {
            chosen = co_await ui::choosePrinter(printer, &window);
            done = true;
        };
        auto task = choose();
        QPrintDialog *dialog = nullptr;
        waitUntil([&] {
            dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        });
        if (!dialog) {
            ADD_FAILURE() << "no print dialog";
            return {};
        }
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (!b->isVisible())
                continue;
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
            // A button's position is relative to its direct parent, so it is mapped to the dialog
            // before the two rectangles are compared.
            EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size())))
                << b->text().toStdString();
        }
        auto *properties = dialog->findChild<QPushButton *>(u"properties"_s);
        // The mnemonic marker is dropped, so "&Properties" compares as "Properties".
        const QString text = properties ? properties->text().remove(u'&') : QString();
        dialog->reject();
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(chosen);
        return text;
    };
    // Qt's own English texts, under the application's style sheet with its wider padding and bold text.
    EXPECT_EQ(check(), u"Properties"_s);
    // In Arabic, as the application root sets it up.
    installToolkitTranslations(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    const QString arabic = check();
    // Without this, a missing properties button would pass the next check, as its text also
    // differs from the English.
    EXPECT_FALSE(arabic.isEmpty());
    EXPECT_NE(arabic, u"Properties"_s);
    qApp->setStyleSheet(QString());
    qunsetenv("CUPS_SERVER");
}
