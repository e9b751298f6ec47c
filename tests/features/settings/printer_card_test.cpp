// The printer cards of the settings screen: address and port checks, what each mode shows, copies, and
// a test print to a network printer stand-in.
#include "app/app_services.h"
#include "features/settings/printer_card.h"
#include "features/settings/settings_screen.h"
#include "printing/printer_service.h"
#include "support/app_harness.h"
#include "support/printer_listener.h"
#include "support/run_task.h"
#include "support/snack_log.h"
#include "ui/labeled_field.h"
#include "ui/snack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

// The two parsers are checked apart from any card. validHost judges form only, and parsePort turns
// text into a number without judging its range, so the range check is left to the card's save().
TEST(PrinterAddress, HostsAndPorts)
{
    struct Host {
        const char *text;
        bool ok;
    };
    // The rows ending in a newline guard against a pattern closed with $, which also matches just
    // before a final newline and would let the break into the stored host.
    for (const Host &h : std::vector<Host>{{"192.168.1.100", true},
                                           {"printer-1.local", true},
                                           {"192.168.1.300", true}, // a valid host name
                                           {"my printer", false},
                                           {"", false},
                                           {"-printer", false},
                                           {"a..b", false},
                                           {"192.168.1.100\n", false},
                                           {"printer-1.local\n", false}})
        EXPECT_EQ(PrinterCard::validHost(QString::fromUtf8(h.text)), h.ok) << h.text;
    struct Port {
        const char *text;
        int value;
    };
    // 0 stands for unreadable text as well as a typed zero, while 65536 comes back unchanged for
    // save() to refuse. Hexadecimal is read too: 0x238C is 8192 + 768 + 128 + 12 = 9100. A leading
    // zero does not switch to octal, so 09100 is still 9100.
    for (const Port &p : std::vector<Port>{{"9100", 9100}, {"0", 0}, {"65536", 65536}, {"abc", 0},
                                           {"+9100", 9100}, {"0x238C", 9100}, {"09100", 9100}, {"", 0}})
        EXPECT_EQ(PrinterCard::parsePort(QString::fromLatin1(p.text)), p.value) << p.text;
}

namespace {

class PrinterCardTest : public ::testing::Test {
protected:
    // The session is signed in and unlocked before the screen is built, because the cards read
    // their settings from the services.
    void SetUp() override
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        app.signInDemo();
        app.unlock(app.bo.demoPin());
        window.resize(1366, 820);
        screen = new SettingsScreen(app.services(), &window);
        screen->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
    }
    // The control as shown now: replaced contents go first.
    static QPushButton *button(QWidget *card, const char *name)
    {
        testing_support::turnEventLoop();
        // Null is a meaningful answer here: the tests use it to show that a mode hides a control.
        // Fetch the button again for each click, since a click may replace the card's contents and
        // leave an older pointer dangling.
        return card->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    static void typeInto(QWidget *card, const char *field, const QString &text)
    {
        testing_support::turnEventLoop();
        // The result is used unchecked, so the field must be on show: choose network mode before
        // typing a host or port.
        card->findChild<LabeledField *>(QString::fromLatin1(field))->setText(text);
    }

    // Declared before the window so that it is destroyed after it: the screen, a child of the
    // window, goes while its services still exist.
    testing_support::AppHarness app;
    QWidget window;
    SettingsScreen *screen = nullptr;
};

} // namespace

TEST_F(PrinterCardTest, NetworkAddressIsCheckedBeforeItIsStored)
{
    PrinterCard *card = screen->receiptPrinterCard();
    button(card, "segment_network")->click();
    // An empty address: the error at once, nothing stored.
    ASSERT_TRUE(waitUntil([&] { return !ui::shownSnack(screen).isEmpty(); }));
    EXPECT_EQ(ui::shownSnack(screen), u"اكتب عنوان IP الطابعة مثل 192.168.1.100"_s);
    // The card already shows network mode while the service still holds system mode. Choosing a
    // segment changes the card's working copy, and the stored settings follow only when they pass
    // the checks.
    EXPECT_EQ(app.services().printer().receiptPrinter().mode, PrintMode::system);
    testing_support::turnEventLoop();
    // Network mode brings the drawer switch even though the address was refused, so the contents
    // follow the working mode and not the stored one.
    ASSERT_NE(card->findChild<QCheckBox *>(u"drawerSwitch"_s), nullptr);

    typeInto(card, "hostField", u"192.168.1.100"_s);
    // 0 and 65536 sit just outside the valid range 1 to 65535, and "port" is read as 0, so all
    // three end in the same message.
    for (const char *bad : {"0", "65536", "port"}) {
        typeInto(card, "portField", QString::fromLatin1(bad));
        EXPECT_EQ(runTask(card->save()).text(), u"رقم المنفذ غير صحيح (عادة 9100)"_s) << bad;
    }
    EXPECT_EQ(app.services().printer().receiptPrinter().mode, PrintMode::system);
    // The spaces are trimmed before parsing, so this text is stored as 9100.
    typeInto(card, "portField", u"  9100 "_s);
    // A default ActionResult is the successful outcome, with no error text.
    EXPECT_EQ(runTask(card->save()), ActionResult());
    EXPECT_EQ(app.services().printer().receiptPrinter().mode, PrintMode::network);
    EXPECT_EQ(app.services().printer().receiptPrinter().host, u"192.168.1.100"_s);
    EXPECT_EQ(app.services().printer().receiptPrinter().port, 9100);
}

TEST_F(PrinterCardTest, CopiesModesAndTheDrawerSwitch)
{
    PrinterCard *receipt = screen->receiptPrinterCard();
    PrinterCard *kitchen = screen->kitchenPrinterCard();
    // The kitchen printer starts off: only heading, note and mode.
    EXPECT_EQ(button(kitchen, "testPrint"), nullptr);
    button(kitchen, "segment_system")->click();
    EXPECT_NE(button(kitchen, "testPrint"), nullptr);
    // The drawer switch belongs to the receipt printer, so the kitchen card lacks it even when
    // switched on.
    EXPECT_EQ(kitchen->findChild<QCheckBox *>(u"drawerSwitch"_s), nullptr);

    // System mode without a chosen printer: no drawer switch.
    ASSERT_EQ(receipt->working().mode, PrintMode::system);
    EXPECT_EQ(receipt->findChild<QCheckBox *>(u"drawerSwitch"_s), nullptr);

    // Copies start at 1, the lower limit, so minus is disabled. Two presses of plus give 1 + 2 =
    // 3, the upper limit, where plus is disabled in turn.
    EXPECT_FALSE(button(receipt, "copiesMinus")->isEnabled());
    button(receipt, "copiesPlus")->click();
    button(receipt, "copiesPlus")->click();
    EXPECT_EQ(receipt->working().copies, 3);
    EXPECT_FALSE(button(receipt, "copiesPlus")->isEnabled());
    EXPECT_TRUE(button(receipt, "copiesMinus")->isEnabled());
    // working() changes with the click, but the save finishes later, so the stored value has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return app.services().printer().receiptPrinter().copies == 3; }));

    button(receipt, "segment_off")->click();
    EXPECT_EQ(button(receipt, "testPrint"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return app.services().printer().receiptPrinter().mode == PrintMode::off; }));
}

TEST_F(PrinterCardTest, TestPrintReachesTheNetworkPrinter)
{
    testing_support::PrinterListener printer;
    PrinterCard *card = screen->receiptPrinterCard();
    button(card, "segment_network")->click();
    typeInto(card, "hostField", u"127.0.0.1"_s);
    typeInto(card, "portField", QString::number(printer.port()));
    // The log starts before the click so that a quick message cannot be missed.
    testing_support::SnackLog snacks(screen);
    button(card, "testPrint")->click();
    ASSERT_TRUE(printer.waitForJobs(1));
    ASSERT_TRUE(snacks.waitFor(u"تم إرسال صفحة التجربة ✓"_s));
    EXPECT_FALSE(card->testing());
    // Nothing here calls save(), so this shows that the typed port had reached the stored settings
    // by the time the page was sent.
    EXPECT_EQ(app.services().printer().receiptPrinter().port, printer.port());

    // A printer that is not there: the printing error, not the success.
    typeInto(card, "portField", QString::number(testing_support::closedPort()));
    button(card, "testPrint")->click();
    const QString failure = snacks.next();
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_NE(failure, u"تم إرسال صفحة التجربة ✓"_s);
    EXPECT_FALSE(card->testing());
}

// The installed printers come from the print server, which may be slow to answer: the card is shown at
// once and the list follows.
TEST(PrinterCardSystemList, TheCardDoesNotWaitForThePrintServer)
{
    // A print server that takes the request and says nothing until it goes away.
    QTemporaryDir dir;
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath(u"cups.sock"_s)));
    // The accepted connections are kept open and unanswered, which leaves the request hanging
    // until the test drops them.
    QList<QLocalSocket *> held;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *c = server.nextPendingConnection())
            held.append(c);
    });
    // The CUPS client library takes its server from this variable, and a path means a local
    // socket. It has to be set before the card asks for printers.
    qputenv("CUPS_SERVER", server.fullServerName().toUtf8());
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    testing_support::AppHarness app;
    app.signInDemo();
    app.unlock(app.bo.demoPin());
    PrinterSettings system;
    system.mode = PrintMode::system;
    // System mode is stored first so that the card opens in the mode that needs the printer list.
    runTask(app.services().printer().save(system));

    QWidget window;
    window.resize(800, 900);
    auto *card = new PrinterCard(app.services(), false, &window);
    window.show();
    // The connection handler runs only while this thread turns its event loop. A constructor that
    // waited for the answer would hold the test up before this line.
    ASSERT_TRUE(waitUntil([&] { return !held.isEmpty(); }, 30000));
    // The server has the question and no answer came: the card is there all the same, asking each time.
    EXPECT_FALSE(card->systemListed());
    auto *choice = card->findChild<QComboBox *>(u"systemPrinter"_s);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->count(), 1);

    server.close();
    // Dropping the connections ends the pending request. The card must then count the listing as
    // finished although no printers were received, or it would stay in its waiting state.
    qDeleteAll(held);
    held.clear();
    EXPECT_TRUE(waitUntil([&] { return card->systemListed(); }, 60000));
}
