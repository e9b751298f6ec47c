// The inventory section, the stock adjustment sheet and the movement log against the development back office.
#include "features/back_office_case.h"
#include "app/checkout.h"
#include "core/api.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/inventory/adjust_sheet.h"
#include "features/inventory/inventory_screen.h"
#include "features/inventory/stock_log_page.h"
#include "features/pos/pos_screen.h"
#include "features/products/products_screen.h"
#include "ui/async_view.h"
#include "ui/busy_button.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/stat_tile.h"
#include "features/inventory/stock_card_delegate.h"
#include "ui/card_list_view.h"
#include "ui/catalog_list_model.h"
#include "ui/product_filter_proxy.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Drives the inventory section inside the shell and reads the results from two sides: the
// catalogue held by the application, and the server through direct selects. A test that compares
// both shows that they agree.
class InventoryTest : public BackOfficeScreenCase {
protected:
    InventoryScreen *screen() { return openSection<InventoryScreen>(u"inventory"_s); }

    // What the list's card of a product shows; none when the product is not listed.
    std::optional<StockCardContent> card(InventoryScreen *s, const QString &id)
    {
        // Lets pending updates reach the list before it is read, so a change made just before the
        // call is seen.
        QCoreApplication::processEvents();
        for (const Product &p : s->shown())
            if (p.id == id)
                return StockCardContent::of(p);
        return std::nullopt;
    }
    // Taps a product's card with a real mouse click at its place in the list. A product that is
    // not listed is recorded as a failure, but the test goes on.
    void tapCard(InventoryScreen *s, const QString &id)
    {
        const QList<Product> shown = s->shown();
        for (int row = 0; row < shown.size(); ++row)
            if (shown[row].id == id) {
                // The position in shown() is used as the row of the model, so both must have the
                // same order.
                const QModelIndex i = s->shownProducts()->index(row, 0);
                // A card outside the visible part has a rectangle outside the viewport, and a
                // click there would miss. Events are processed before the rectangle is read so
                // that the scrolling has taken effect.
                s->list()->scrollTo(i);
                QCoreApplication::processEvents();
                QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, s->list()->visualRect(i).center());
                return;
            }
        ADD_FAILURE() << "no card for " << id.toStdString();
    }
    // Only the id of the product is used for the tap, so an outdated copy still opens the right
    // sheet.
    AdjustSheet *openSheet(InventoryScreen *s, const Product &p)
    {
        tapCard(s, p.id);
        return shown<AdjustSheet>();
    }
    // Read from the server, newest first, so first() is the latest movement and the size tells
    // whether anything was recorded.
    QList<QJsonObject> logs()
    {
        Api::SelectOptions o;
        o.columns = u"product_name,type,quantity_change,new_stock,unit_cost,reason"_s;
        o.order = u"created_at.desc"_s;
        return runTask(services().api().select(u"inventory_logs"_s, o));
    }
    // Reads the stock from the server, past the application's catalogue. The id must exist there,
    // since first() needs at least one row.
    double serverStock(const QString &id)
    {
        Api::SelectOptions o;
        o.columns = u"stock_quantity,cost_price"_s;
        o.filters = {{u"id"_s, u"eq."_s + id}};
        return runTask(services().api().select(u"products"_s, o)).first().value("stock_quantity").toDouble();
    }
};

} // namespace

TEST(StockStates, ByStockAndMinimum)
{
    struct Row {
        bool tracked;
        double stock, min;
        StockState state;
    };
    // The order of the rules matters: an untracked product stays untracked even at 0. Zero and
    // below are out, a stock equal to the minimum still counts as low, and 5.01 against 5 is the
    // first good one.
    for (const Row &r : std::vector<Row>{{false, 0, 5, StockState::untracked}, {true, 0, 5, StockState::out},
                                         {true, -2, 5, StockState::out},      {true, 0.5, 5, StockState::low},
                                         {true, 5, 5, StockState::low},       {true, 5.01, 5, StockState::good}}) {
        const Product p(QJsonObject{{"track_inventory", r.tracked}, {"stock_quantity", r.stock}, {"min_stock_alert", r.min}});
        EXPECT_EQ(stockState(p), r.state) << r.stock;
    }
}

TEST(StockLog, RowTexts)
{
    // 21:30 UTC on 5 March is 00:30 on the 6th in UTC+3, so the expected text differs in both date
    // and time from the stored value.
    const QJsonObject zero{{"type", "adjustment"}, {"quantity_change", 0}, {"new_stock", 4}, {"reason", "جرد"},
                           {"created_at", "2025-03-05T21:30:00Z"}};
    // Signs, numbers and the time read left to right inside the Arabic row: each is an isolated run.
    EXPECT_EQ(StockLogPage::changeOf(zero), u"\u20660 ⇐ 4\u2069"_s);
    EXPECT_EQ(StockLogPage::subtitleOf(zero), u"تعديل • جرد • \u20662025-03-06  00:30\u2069"_s);
    // A rise gets an explicit plus; zero above has no sign, and a fall keeps its own minus. The
    // figure after the arrow is the stock that results.
    EXPECT_EQ(StockLogPage::changeOf({{"quantity_change", 2.5}, {"new_stock", 7.5}}), u"\u2066+2.5 ⇐ 7.5\u2069"_s);
    EXPECT_EQ(StockLogPage::changeOf({{"quantity_change", -3}, {"new_stock", -1}}), u"\u2066-3 ⇐ -1\u2069"_s);
    // An unknown type is shown as it is; missing parts are empty.
    EXPECT_TRUE(StockLogPage::subtitleOf({{"type", "transfer"}}).startsWith(u"transfer •  • "_s));
    EXPECT_EQ(inventoryLogTypeLabel(u"sale"_s), u"بيع"_s);
}

TEST_F(InventoryTest, TilesFilterSearchAndOrder)
{
    InventoryScreen *s = screen();
    ASSERT_NE(s, nullptr);
    int tracked = 0, low = 0, out = 0;
    // The expected counts are worked out from the catalogue with stockState, adding 1 for each
    // match, so the test does not depend on fixed numbers in the demo data.
    for (const Product &p : catalog().products()) {
        tracked += p.trackInventory;
        low += stockState(p) == StockState::low;
        out += stockState(p) == StockState::out;
    }
    // Without at least one low and one sold-out product, the filter checks below would compare
    // empty lists and prove nothing.
    ASSERT_GT(low, 0);
    ASSERT_GT(out, 0);
    QCoreApplication::processEvents();
    const auto tiles = s->tiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->value(), QString::number(tracked));
    EXPECT_EQ(tiles[1]->value(), QString::number(low));
    EXPECT_EQ(tiles[2]->value(), QString::number(out));
    testing_support::saveScreenshots(&window, u"inventory_screen"_s);

    const QList<Product> all = s->shown();
    // Equal to the tracked count, so untracked products are left out of the list even with no
    // filter chosen.
    EXPECT_EQ(all.size(), tracked);
    // The list runs from the least stock upwards, so what needs attention comes first; equal
    // stocks may stand in either order.
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].stockQuantity, all[i].stockQuantity);
    const Product tiramisu = *product(u"تيراميسو"_s);
    ASSERT_TRUE(card(s, tiramisu.id));
    EXPECT_EQ(card(s, tiramisu.id)->stockColor, tone::red);

    QTest::mouseClick(s->filter()->button("low"), Qt::LeftButton);
    EXPECT_EQ(s->shown().size(), low);
    QTest::mouseClick(s->filter()->button("out"), Qt::LeftButton);
    EXPECT_EQ(s->shown().size(), out);
    // Nothing matches: an empty list, the tiles keep the totals.
    s->search()->setText(u"no such thing"_s);
    EXPECT_TRUE(s->shown().isEmpty());
    EXPECT_EQ(s->tiles()[0]->value(), QString::number(tracked));
    // The status filter and the search work together, so the filter is opened again before the
    // search is tested alone.
    QTest::mouseClick(s->filter()->button("all"), Qt::LeftButton);
    // Display name and barcode only: the English name does not find it.
    s->search()->setText(u"تيرا"_s);
    EXPECT_EQ(s->shown().size(), 1);
    s->search()->setText(u"Tiramisu"_s);
    EXPECT_TRUE(s->shown().isEmpty());
    // The last five digits are enough: the barcode is matched in part, not just as a whole.
    s->search()->setText(tiramisu.barcode->right(5));
    EXPECT_EQ(s->shown().size(), 1);
}

TEST_F(InventoryTest, DeliveryThenLossThroughTheSheet)
{
    InventoryScreen *s = screen();
    // A copy taken before any change. The stocks expected later are worked out from it, not from
    // the catalogue, which changes with each save.
    const Product kunafa = *product(u"كنافة بالقشطة"_s);
    AdjustSheet *sheet = openSheet(s, kunafa);
    ASSERT_NE(sheet, nullptr);
    // No quantity: nothing is sent.
    const auto before = logs().size();
    // Nothing typed, zero, letters and a negative number all get the same refusal. A loss is
    // entered by switching the mode, not by a minus sign.
    for (const char *bad : {"", "0", "abc", "-2"}) {
        sheet->qtyField()->setText(QString::fromLatin1(bad));
        runTask(sheet->save());
        EXPECT_EQ(snack(), u"اكتب الكمية"_s) << bad;
    }
    EXPECT_EQ(logs().size(), before);

    // A delivery with a comma and a unit cost typed with a point: the cost reaches the catalogue too.
    sheet->qtyField()->setText(u"2,5"_s);
    sheet->unitCost()->setText(u"6.75"_s);
    screenshots(u"adjust_sheet"_s);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    const double delivered = kunafa.stockQuantity + 2.5;
    // The click starts the save without waiting for it, so the message is the sign that it is
    // done; the stock, catalogue and log checks have to come after it.
    ASSERT_TRUE(waitSnack(u"المخزون الآن "_s + ltr(qty(delivered))));
    EXPECT_TRUE(noneShown<AdjustSheet>());
    // The application's own catalogue already holds the new stock and cost, with no sync asked for
    // in the test; the server is compared separately below.
    EXPECT_EQ(product(u"كنافة بالقشطة"_s)->stockQuantity, delivered);
    EXPECT_EQ(product(u"كنافة بالقشطة"_s)->costPrice, 6.75);
    EXPECT_EQ(serverStock(kunafa.id), delivered);
    QJsonObject last = logs().first();
    EXPECT_EQ(last.value("type").toString(), u"restock"_s);
    // No reason was typed, so the delivery is stored with its default wording; a loss has a
    // different default.
    EXPECT_EQ(last.value("reason").toString(), u"توريد"_s);
    EXPECT_EQ(last.value("quantity_change").toDouble(), 2.5);

    // A loss without a reason: the cost typed in delivery mode stays out of it, on the server and here.
    sheet = openSheet(s, *product(u"كنافة بالقشطة"_s));
    ASSERT_NE(sheet, nullptr);
    // The cost is typed first and the mode switched afterwards, so the cost field goes out of
    // sight after text was typed into it. Sending it would store 9.5 for a loss and change the
    // product's cost.
    sheet->unitCost()->setText(u"9,5"_s);
    QTest::mouseClick(sheet->mode()->button("sub"), Qt::LeftButton);
    EXPECT_FALSE(sheet->unitCost()->isVisibleTo(sheet));
    sheet->qtyField()->setText(u"1"_s);
    runTask(sheet->save());
    ASSERT_TRUE(waitSnack(u"المخزون الآن "_s + ltr(qty(delivered - 1))));
    last = logs().first();
    EXPECT_EQ(last.value("type").toString(), u"adjustment"_s);
    EXPECT_EQ(last.value("reason").toString(), u"تالف/جرد"_s);
    EXPECT_EQ(last.value("quantity_change").toDouble(), -1);
    // The cost must be null and not 0, which would read as goods that cost nothing.
    EXPECT_TRUE(last.value("unit_cost").isNull()) << last.value("unit_cost").toDouble();
    EXPECT_EQ(product(u"كنافة بالقشطة"_s)->costPrice, 6.75);

    // A delivery with its cost typed with a comma: the server and the catalogue get the same 9.5.
    sheet = openSheet(s, *product(u"كنافة بالقشطة"_s));
    ASSERT_NE(sheet, nullptr);
    sheet->qtyField()->setText(u"1"_s);
    sheet->unitCost()->setText(u"9,5"_s);
    runTask(sheet->save());
    // One out and one in again: delivered - 1 + 1 brings the stock back to the figure after the
    // first delivery.
    ASSERT_TRUE(waitSnack(u"المخزون الآن "_s + ltr(qty(delivered))));
    EXPECT_EQ(logs().first().value("unit_cost").toDouble(), 9.5);
    EXPECT_EQ(product(u"كنافة بالقشطة"_s)->costPrice, 9.5);

    // The log page lists the movements, newest first.
    QTest::mouseClick(s->findChild<QToolButton *>(u"stockHistory"_s), Qt::LeftButton);
    StockLogPage *page = shown<StockLogPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->view()->shown() == ui::AsyncViewBase::Shown::page; }));
    const auto changes = page->findChildren<QLabel *>(u"logChange"_s);
    // The three accepted saves add one movement each: plus 2.5, minus 1, plus 1. The refused
    // quantities left no trace.
    ASSERT_EQ(changes.size(), before + 3);
    // Newest first, the last delivery is at index 0 and the loss before it at index 1.
    EXPECT_EQ(changes.at(1)->text(), ltr(u"-1 \u21D0 "_s + qty(delivered - 1)));
    // The time of each movement is isolated inside its Arabic line: the date first, then the time.
    const auto subtitles = page->findChildren<QLabel *>(u"logSubtitle"_s);
    ASSERT_EQ(subtitles.size(), changes.size());
    // The pattern needs some text, a bullet, and then the date and time inside one pair of isolate
    // marks, with nothing after the closing mark.
    static const QRegularExpression isolatedTime(u"^.+ • \u2066\\d{4}-\\d{2}-\\d{2}  \\d{2}:\\d{2}\u2069$"_s);
    for (const QLabel *sub : subtitles)
        EXPECT_TRUE(isolatedTime.match(sub->text()).hasMatch()) << sub->text().toStdString();
    testing_support::saveScreenshots(&window, u"stock_log"_s);
}

TEST_F(InventoryTest, ArabicIndicDigitsAreAQuantity)
{
    InventoryScreen *s = screen();
    const Product kunafa = *product(u"كنافة بالقشطة"_s);
    AdjustSheet *sheet = openSheet(s, kunafa);
    ASSERT_NE(sheet, nullptr);
    // Cleared first so that the typed digit is the whole content and cannot be appended to a
    // preset quantity.
    sheet->qtyField()->setText(QString());
    // Typed as the Arabic keyboard sends it: a key whose text is the digit.
    QTest::sendKeyEvent(QTest::Click, sheet->qtyField()->edit(), Qt::Key_unknown, u"٥"_s, Qt::NoModifier);
    // The field keeps the digit as it was typed; turning it into the number 5 is left to the save,
    // which the stock and the log confirm below.
    EXPECT_EQ(sheet->qtyField()->text(), u"٥"_s);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    const double delivered = kunafa.stockQuantity + 5;
    ASSERT_TRUE(waitSnack(u"المخزون الآن "_s + ltr(qty(delivered))));
    EXPECT_TRUE(noneShown<AdjustSheet>());
    EXPECT_EQ(serverStock(kunafa.id), delivered);
    EXPECT_EQ(logs().first().value("quantity_change").toDouble(), 5);
}

TEST_F(InventoryTest, FailureKeepsTheSheetAndOfflineOpensNothing)
{
    InventoryScreen *s = screen();
    const Product cake = *product(u"تشيز كيك"_s);
    AdjustSheet *sheet = openSheet(s, cake);
    ASSERT_NE(sheet, nullptr);
    // The server answers the adjustment with an error, so the request is really sent and fails
    // there, unlike the empty quantities that are refused beforehand.
    app.bo.fault({{"path", "/rest/v1/rpc/adjust_stock"}, {"kind", "status"}, {"status", 400}});
    sheet->qtyField()->setText(u"3"_s);
    sheet->reason()->setText(u"هدية"_s);
    runTask(sheet->save());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(snack().isEmpty());
    EXPECT_EQ(sheet->qtyField()->text(), u"3"_s);
    // The button has to leave its busy state after a failure, since the same sheet is saved again
    // below with the values it kept.
    EXPECT_FALSE(sheet->saveButton()->busy());
    // The stock is not changed ahead of the server's answer, so a failure leaves nothing to take
    // back.
    EXPECT_EQ(product(u"تشيز كيك"_s)->stockQuantity, cake.stockQuantity);

    // An answer without the new stock is no stock of 0.
    app.bo.fault({{"path", "/rest/v1/rpc/adjust_stock"}, {"kind", "status"}, {"status", 200}, {"text", "{}"}});
    // Saves the kept values once more. The status is a success but the body is an empty object, so
    // the result is reported as unknown and the catalogue keeps its stock.
    runTask(sheet->save());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(snack(), u"ما رجع السيرفر رصيد المخزون الجديد — راجع الكمية بعد المزامنة قبل ما تعيد"_s);
    EXPECT_EQ(product(u"تشيز كيك"_s)->stockQuantity, cake.stockQuantity);
    // The sheet left open by the two failures has to go first; otherwise the final check that no
    // sheet is shown would find this one.
    ui::dismissAllDialogs();

    goOffline();
    tapCard(s, cake.id);
    EXPECT_TRUE(waitSnack(u"تعديل المخزون يحتاج إنترنت"_s));
    EXPECT_TRUE(noneShown<AdjustSheet>());
}

TEST_F(InventoryTest, NoTrackedProductShowsTheWayToProducts)
{
    InventoryScreen *s = screen();
    // The loop runs over its own copy of the list, because each upsert changes the catalogue that
    // products() reads from.
    const ProductList products = catalog().products();
    for (const Product &p : products)
        if (p.trackInventory)
            runTask(catalog().upsertProduct(QJsonObject{{"id", p.id}, {"track_inventory", false}}));
    QCoreApplication::processEvents();
    auto *empty = s->findChild<ui::EmptyState *>(u"inventoryEmpty"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(s));
    EXPECT_EQ(empty->title(), u"ما فيه منتجات متتبعة المخزون"_s);
    auto *link = s->findChild<QPushButton *>(u"toProducts"_s);
    ASSERT_TRUE(link && link->isVisibleTo(s));
    QTest::mouseClick(link, Qt::LeftButton);
    // The link goes through the shell's navigation, so the current section changes and not just
    // the content of this one.
    EXPECT_EQ(shell->current(), u"products"_s);
}

// A sale lowers the stock the screens show: the stock list and its tiles and the till's tile follow, and the
// category chips of the till and of the products list are left as they are (a sale changes no category).
TEST_F(InventoryTest, ASaleRepaintsTheStockShownAndNotTheCategoryChips)
{
    // The till and the products list are opened before the inventory so that both exist during the
    // sale; the shell keeps screens it has made, and their chips can be watched while another
    // section is in front.
    PosScreen *till = openSection<PosScreen>(u"pos"_s);
    ProductsScreen *products = openSection<ProductsScreen>(u"products"_s);
    ASSERT_TRUE(till && products);
    // A QPointer turns null when its object is deleted, so these two tell at the end whether the
    // very same chips survived. Looking the buttons up again would also find rebuilt ones.
    const QPointer<QAbstractButton> tillChip = till->chips()->button(u"all"_s);
    const QPointer<QAbstractButton> productsChip = products->chips()->button(u"all"_s);
    ASSERT_TRUE(tillChip && productsChip);
    InventoryScreen *s = screen();
    QCoreApplication::processEvents();
    const QString lowBefore = s->tiles()[1]->value();

    // A tracked product with a whole stock above its alert: the sale takes it down to the alert.
    std::optional<Product> sold;
    // Whole numbers are needed because the cart quantity is an int. The last match is kept; which
    // product it is does not matter.
    for (const Product &p : catalog().products())
        if (stockState(p) == StockState::good && p.stockQuantity == std::floor(p.stockQuantity) &&
            p.minStockAlert == std::floor(p.minStockAlert))
            sold = p;
    ASSERT_TRUE(sold);
    // With a stock of 12 and an alert at 5, 7 are sold and 5 remain, which counts as low. The good
    // state guarantees a stock above the alert, so the quantity is at least 1. The name hides the
    // qty() formatter for the rest of this test.
    const int qty = int(sold->stockQuantity - sold->minStockAlert);
    CheckoutInput in;
    in.lines.append(CartLine::of(*sold, qty));
    in.branchId = services().branchId();
    Checkout checkout(services());
    runTask(checkout.record(in));
    // processEvents() does not reliably carry out deleteLater(), so deferred deletions are sent
    // explicitly. Without this, chips that had been replaced could still be alive and the last two
    // checks would pass wrongly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    ASSERT_TRUE(card(s, sold->id));
    // Amber marks the low state, as red marked the sold-out product in the tiles test.
    EXPECT_EQ(card(s, sold->id)->stockColor, tone::amber);
    for (const Product &p : s->shown()) {
        if (p.id == sold->id) {
            EXPECT_DOUBLE_EQ(p.stockQuantity, sold->minStockAlert);
        }
    }
    // The sold product moved from good to low and nothing else changed, so the low tile rises by
    // exactly one.
    EXPECT_EQ(s->tiles()[1]->value(), QString::number(lowBefore.toInt() + 1));
    // The model made for the catalogue is checked as well, at the product's own row, so the new
    // stock is proved for more than the inventory list.
    const ui::CatalogListModel *model = ui::CatalogListModel::of(catalog());
    EXPECT_DOUBLE_EQ(model->product(int(catalog().listedAt(sold->id))).stockQuantity, sold->minStockAlert);
    EXPECT_TRUE(tillChip);
    EXPECT_TRUE(productsChip);
}
