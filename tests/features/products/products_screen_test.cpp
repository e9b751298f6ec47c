// The products section and the product page against the development back office.
#include "features/back_office_case.h"
#include "ui/theme.h"
#include "features/products/product_card_delegate.h"
#include "features/products/product_form.h"
#include "features/products/products_screen.h"
#include "ui/busy_button.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/floating_button.h"
#include "ui/card_list_view.h"
#include "ui/catalog_list_model.h"
#include "ui/labeled_field.h"
#include "ui/product_filter_proxy.h"
#include "ui/status_chip.h"
#include "ui/card.h"
#include "ui/wheel_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLabel>
#include <map>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class ProductsTest : public BackOfficeScreenCase {
protected:
    ProductsScreen *screen() { return openSection<ProductsScreen>(u"products"_s); }

    // What the list's card of a product shows; none when the product is not listed.
    std::optional<ProductCardContent> card(ProductsScreen *s, const QString &id)
    {
        QCoreApplication::processEvents();
        for (const Product &p : s->shown())
            if (p.id == id)
                return ProductCardContent::of(p);
        return std::nullopt;
    }
    void tapCard(ProductsScreen *s, const QString &id)
    {
        const QList<Product> shown = s->shown();
        for (int row = 0; row < shown.size(); ++row)
            if (shown[row].id == id) {
                const QModelIndex i = s->shownProducts()->index(row, 0);
                s->list()->scrollTo(i);
                QCoreApplication::processEvents();
                QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, s->list()->visualRect(i).center());
                return;
            }
        ADD_FAILURE() << "no card for " << id.toStdString();
    }
    ProductForm *openForm(ProductsScreen *s, const std::optional<Product> &p)
    {
        if (p) {
            tapCard(s, p->id);
        } else {
            QTest::mouseClick(s->findChild<ui::FloatingButton *>(u"newProduct"_s), Qt::LeftButton);
        }
        return shown<ProductForm>();
    }
    void saveAndWait(ProductForm *f)
    {
        QPointer<ProductForm> page(f);
        // The form closes, or a message comes (an earlier one may still be showing).
        const qsizetype before = snacks.messages().size();
        QTest::mouseClick(f->saveButton(), Qt::LeftButton);
        waitUntil([&] { return !page || !page->isVisible() || snacks.messages().size() > before; }, 60000);
    }
};

} // namespace

TEST(ProductFilter, NameBarcodeAndCategory)
{
    const Product p(QJsonObject{{"id", "p1"}, {"name_ar", "قهوة"}, {"name", "Arabic COFFEE"}, {"barcode", "AB12"},
                                {"category_id", "c1"}});
    // Display names in Latin letters, one with capitals and one without: the display name keeps its case
    // whether or not it is its own lower case.
    const Product cased(QJsonObject{{"id", "p2"}, {"name_ar", "Tea BAG"}, {"name", "leaves"}});
    const Product lower(QJsonObject{{"id", "p3"}, {"name_ar", "green tea"}, {"name", "Matcha"}});
    struct Row {
        const Product &product;
        QString category, query;
        bool shown;
    };
    const std::vector<Row> rows = {
        {p, "all", "", true},          {p, "c2", "", false},        {p, "c1", "", true},
        {p, "all", "قه", true},        {p, "all", "coffee", true},  {p, "all", "arabic c", true},
        {p, "all", "AB1", true},       {p, "all", "ab1", false},    {p, "c2", "coffee", false},
        {p, "all", "tea", false},
        {cased, "all", "BAG", true},   {cased, "all", "bag", false}, {cased, "all", "Tea", true},
        {cased, "all", "LEAVES", true}, {cased, "all", "leav", true},
        {lower, "all", "green", true}, {lower, "all", "GREEN", false}, {lower, "all", "MATCHA", true},
        {lower, "all", "matcha", true},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ProductsScreen::passes(r.product, r.category, r.query), r.shown)
            << r.product.id.toStdString() << ": " << r.category.toStdString() << " / " << r.query.toStdString();
    // A product without a name or barcode never matches them.
    EXPECT_FALSE(ProductsScreen::passes(Product(QJsonObject{{"name_ar", "شاي"}}), "all", "x"));
}

TEST_F(ProductsTest, ListChipsSearchAndCards)
{
    ProductsScreen *s = screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shown().size(), catalog().products().size());
    screenshots(u"products_screen"_s);

    // Category chips: "all" first, then the catalogue's categories; choosing one filters.
    const QStringList keys = s->chips()->keys();
    ASSERT_EQ(keys.size(), catalog().categories().size() + 1);
    EXPECT_EQ(keys.first(), u"all"_s);
    QTest::mouseClick(s->chips()->button(keys[2]), Qt::LeftButton);
    EXPECT_EQ(s->category(), keys[2]);
    for (const Product &p : s->shown())
        EXPECT_EQ(p.categoryId, keys[2]);
    QTest::mouseClick(s->chips()->button(keys[2]), Qt::LeftButton); // stays chosen
    EXPECT_EQ(s->chips()->selected(), keys[2]);

    // Spaces only: every product of the chosen category.
    const auto inCategory = s->shown().size();
    s->search()->setText(u"   "_s);
    EXPECT_EQ(s->query(), QString());
    EXPECT_EQ(s->shown().size(), inCategory);
    QTest::mouseClick(s->chips()->button("all"), Qt::LeftButton);
    s->search()->setText(u"iced"_s);
    ASSERT_EQ(s->shown().size(), 2);
    s->search()->setText(u"zzz"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->findChild<ui::EmptyState *>(u"productsEmpty"_s)->isVisible());
    s->search()->setText(QString());

    // Chips of a card: VAT only off the standard rate, stock only when tracked, red at or below the minimum.
    const Product water = *product(u"ماء معدني"_s);
    const Product zero = *product(u"حليب أطفال علاجي"_s);
    const Product coffee = *product(u"قهوة عربية"_s);
    const std::optional<ProductCardContent> waterCard = card(s, water.id);
    ASSERT_TRUE(waterCard);
    EXPECT_FALSE(waterCard->vatLabel);
    ASSERT_TRUE(waterCard->stock);
    EXPECT_EQ(waterCard->stockColor, tone::green);
    // 2.61 before VAT is 3.00 at the till.
    EXPECT_EQ(waterCard->price, u"3.00 \u20C1"_s);
    EXPECT_EQ(waterCard->barcode, *water.barcode);
    ASSERT_TRUE(card(s, zero.id)->vatLabel);
    EXPECT_EQ(*card(s, zero.id)->vatLabel, u"صفري"_s);
    EXPECT_FALSE(card(s, coffee.id)->stock);

    QJsonObject atMin{{"id", water.id}, {"stock_quantity", 5}, {"min_stock_alert", 5}};
    runTask(catalog().upsertProduct(atMin));
    std::optional<ProductCardContent> chip = card(s, water.id);
    EXPECT_EQ(chip->stockColor, tone::red);
    EXPECT_EQ(chip->stock, u"مخزون \u20665\u2069"_s);
    atMin.insert("stock_quantity", 6);
    runTask(catalog().upsertProduct(atMin));
    EXPECT_EQ(card(s, water.id)->stockColor, tone::green);
}

// A load reads every row anew, equal to the rows held: nothing keeps the products that were there before
// (the products list's cards, measured while it was shown, included), also while another section is shown
// (a list not shown lays nothing out) and once the list is laid out again.
TEST_F(ProductsTest, ALoadLeavesNoCopyOfTheFormerRowsInTheCards)
{
    ProductsScreen *s = screen();
    ASSERT_NE(s, nullptr);
    s->list()->doItemsLayout();
    QCoreApplication::processEvents();
    QList<std::weak_ptr<const Product>> former;
    QStringList formerNames;
    for (const ProductRef &p : catalog().products().records()) {
        former.append(p);
        formerNames.append(p->displayName);
    }
    ASSERT_FALSE(former.isEmpty());
    const auto held = [&] {
        qsizetype n = 0;
        for (const std::weak_ptr<const Product> &p : former)
            n += !p.expired();
        return n;
    };

    openSection<QWidget>(u"dashboard"_s);
    ASSERT_FALSE(s->isVisible());
    runTask(catalogSync().load(*catalogSync().tenantId()));
    ASSERT_TRUE(waitUntil([&] { return !catalogSync().listing() && s->shownProducts()->settled() &&
                                       s->shown().size() == former.size(); }, 60000));
    // The former catalogue is let go on a worker.
    EXPECT_TRUE(waitUntil([&] { return held() == 0; }, 60000)) << held() << " of " << former.size() << " held";

    ASSERT_EQ(screen(), s);
    s->list()->doItemsLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(held(), 0);

    // Nor do the search keys or the cards' measures: once the former rows are gone, their names are held here
    // alone.
    int heldNames = 0;
    for (const QString &name : formerNames)
        heldNames += !name.isDetached();
    EXPECT_EQ(heldNames, 0) << " of " << formerNames.size();
}

// A stored price beyond exact halalas (2^53 halalas is about 9e13 riyals) shows as unpriced; the list is
// built, and built again, without failing.
// The list keeps what a card's height is made of between layouts, whatever the width: a card measured at one
// width, then another (a scroll bar that comes or goes, a window made narrower until a long name wraps), is as
// tall as a card measured for the first time at that width.
TEST_F(ProductsTest, KeptCardMeasuresGiveTheHeightsOfAFirstMeasure)
{
    ProductsScreen *s = screen();
    ASSERT_NE(s, nullptr);
    runTask(catalog().upsertProduct(QJsonObject{
        {"id", "long-name"}, {"name_ar", u"قهوة عربية مختصة محمصة على نار هادئة مع الهيل والزعفران والقرنفل"_s},
        {"base_price", 12.5}, {"barcode", "6281000000017"}, {"track_inventory", true}, {"stock_quantity", 3}}));
    ASSERT_TRUE(waitUntil([&] { return s->shownProducts()->settled() && card(s, u"long-name"_s); }, 60000));
    ui::CardListView *list = s->list();
    const QAbstractItemDelegate *kept = list->itemDelegate();
    const QAbstractItemModel *model = list->model();
    std::map<int, int> longCard;
    for (const int width : {900, 320, 900, 319, 320, 600}) {
        list->resize(width, 600);
        QCoreApplication::processEvents();
        const ProductCardDelegate fresh(list);
        const QStyleOptionViewItem option;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex i = model->index(row, 0);
            const QSize first = fresh.sizeHint(option, i);
            EXPECT_EQ(kept->sizeHint(option, i), first) << "width " << width << ", row " << row;
            if (ui::productAt(i).id == u"long-name"_s)
                longCard[width] = first.height();
        }
    }
    // The long name wraps on a narrow list, so the kept height of a wrapped name was checked too.
    EXPECT_GT(longCard[320], longCard[900]);
}

TEST_F(ProductsTest, AProductPricedBeyondExactHalalasShowsUnpriced)
{
    ProductsScreen *s = screen();
    ASSERT_NE(s, nullptr);
    const QJsonObject huge{{"id", "huge-1"}, {"name_ar", "صنف بسعر خاطئ"}, {"base_price", 1e14}, {"is_active", true}};
    runTask(catalog().upsertProduct(huge));
    std::optional<ProductCardContent> c = card(s, u"huge-1"_s);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->price, u"بدون سعر"_s);
    EXPECT_FALSE(c->priced);
    EXPECT_TRUE(Product(huge).unpriced());
    s->search()->setText(u"سعر خاطئ"_s);
    ASSERT_EQ(s->shown().size(), 1);
    s->search()->setText(QString());
    ASSERT_TRUE(card(s, u"huge-1"_s));
    EXPECT_EQ(card(s, u"huge-1"_s)->price, u"بدون سعر"_s);
}

TEST_F(ProductsTest, WheelOverTheVatListScrollsTheFormUnlessTheListHasFocus)
{
    ui::WheelGuard wheels; // as the application root installs it
    ProductsScreen *s = screen();
    ProductForm *f = openForm(s, std::nullopt);
    ASSERT_NE(f, nullptr);
    window.resize(1366, 420);
    shell->resize(window.size());
    auto *vat = f->findChild<QComboBox *>(u"vatList"_s);
    ASSERT_NE(vat, nullptr);
    QScrollArea *area = nullptr;
    for (QWidget *w = vat->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(area, nullptr);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    area->ensureWidgetVisible(vat);
    const int index = vat->currentIndex();
    const auto wheel = [&](int steps) {
        const QPointF at(vat->width() / 2.0, vat->height() / 2.0);
        QWheelEvent e(at, vat->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(vat, &e);
    };

    f->nameAr()->setFocus();
    const int top = bar->value();
    wheel(bar->value() > 0 ? 1 : -1);
    EXPECT_EQ(vat->currentIndex(), index);
    EXPECT_NE(bar->value(), top);
    EXPECT_EQ(vat->focusPolicy(), Qt::StrongFocus);

    vat->setFocus();
    const int scrolled = bar->value();
    wheel(index + 1 < vat->count() ? -1 : 1);
    EXPECT_NE(vat->currentIndex(), index);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(ProductsTest, NewProductWithNameAndPriceOnly)
{
    ProductsScreen *s = screen();
    ProductForm *f = openForm(s, std::nullopt);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->title(), u"منتج جديد"_s);
    EXPECT_EQ(f->inventoryButton(), nullptr);
    f->nameAr()->setText(u"  سمبوسة  "_s);
    f->price()->setText(u"7,5"_s);
    screenshots(u"product_form"_s);
    saveAndWait(f);
    ASSERT_TRUE(waitSnack(u"تمت إضافة المنتج"_s));
    EXPECT_TRUE(noneShown<ProductForm>());

    const auto p = product(u"سمبوسة"_s);
    ASSERT_TRUE(p.has_value());
    const QJsonObject r = runTask(catalog().productRow(p->id)).value_or(QJsonObject());
    EXPECT_EQ(r.value("name").toString(), u"سمبوسة"_s);
    EXPECT_EQ(r.value("base_price").toDouble(), 7.5);
    EXPECT_EQ(r.value("tax_inclusive"), QJsonValue(true));
    EXPECT_EQ(r.value("track_inventory"), QJsonValue(false));
    EXPECT_EQ(r.value("min_stock_alert").toDouble(), 5);
    EXPECT_EQ(r.value("is_active"), QJsonValue(true));
    EXPECT_EQ(r.value("vat_category").toString(), u"S"_s);
    EXPECT_TRUE(r.value("vat_exemption_code").isNull());
    EXPECT_EQ(r.value("tax_rate").toDouble(), 15);
    EXPECT_TRUE(r.value("cost_price").isNull());
    ASSERT_TRUE(card(s, p->id));
}

TEST_F(ProductsTest, FieldChecksAndReadings)
{
    ProductForm *f = openForm(screen(), std::nullopt);
    ASSERT_NE(f, nullptr);
    struct Price {
        QString text;
        bool ok;
        double sent;
    };
    f->nameAr()->setText(u"صنف"_s);
    for (const Price &r : std::vector<Price>{{"", false, 0}, {"-1", false, -1}, {"abc", false, 0}, {"inf", false, 0},
                                             {"0", true, 0}, {"12,5", true, 12.5}, {" 3.25 ", true, 3.25}}) {
        f->price()->setText(r.text);
        EXPECT_EQ(f->price()->validate(), r.ok) << r.text.toStdString();
        if (!r.ok) {
            EXPECT_EQ(f->price()->errorText(), u"سعر غير صحيح"_s);
        }
        EXPECT_EQ(f->row().value("base_price").toDouble(), r.sent) << r.text.toStdString();
    }
    // An empty name stops the save before anything is sent.
    f->nameAr()->setText(u"  "_s);
    runTask(f->save());
    EXPECT_EQ(f->nameAr()->errorText(), u"الاسم مطلوب"_s);
    EXPECT_TRUE(f->isVisible());

    // A cost that does not read is refused with the field's message, and nothing is sent.
    f->nameAr()->setText(u"صنف"_s);
    f->price()->setText(u"10"_s);
    for (const char *unreadable : {"x1", "1,234.50"}) {
        f->cost()->setText(QString::fromLatin1(unreadable));
        EXPECT_FALSE(f->cost()->validate()) << unreadable;
        EXPECT_EQ(f->cost()->errorText(), u"تكلفة غير صحيحة"_s);
        runTask(f->save());
        EXPECT_TRUE(f->isVisible());
    }
    f->cost()->setText(QString());
    EXPECT_TRUE(f->cost()->validate());
    EXPECT_TRUE(f->row().value("cost_price").isNull());
    f->cost()->setText(u"2,5"_s);
    EXPECT_TRUE(f->cost()->validate());
    EXPECT_EQ(f->row().value("cost_price").toDouble(), 2.5);
    // The alert level reads a decimal comma as the other amounts do; what does not read is sent as 5.
    f->minStock()->setText(u"2,5"_s);
    EXPECT_EQ(f->row().value("min_stock_alert").toDouble(), 2.5);
    f->minStock()->setText(u"x"_s);
    EXPECT_EQ(f->row().value("min_stock_alert").toDouble(), 5);
    f->minStock()->setText(u"3"_s);
    EXPECT_FALSE(f->track()->isChecked());
    EXPECT_EQ(f->row().value("min_stock_alert").toDouble(), 3);
    f->barcode()->setText(u"  "_s);
    EXPECT_TRUE(f->row().value("barcode").isNull());

    // VAT categories choose their first reason; the standard rate clears it.
    struct Vat {
        QString category;
        QJsonValue code;
        int rate;
    };
    for (const Vat &v : std::vector<Vat>{{"Z", "VATEX-SA-35", 0}, {"E", "VATEX-SA-29", 0}, {"O", "VATEX-SA-OOS", 0},
                                         {"S", QJsonValue::Null, 15}}) {
        const int i = f->vatList()->findData(v.category);
        f->vatList()->setCurrentIndex(i);
        emit f->vatList()->activated(i);
        EXPECT_EQ(f->row().value("vat_exemption_code"), v.code) << v.category.toStdString();
        EXPECT_EQ(f->row().value("tax_rate").toInt(), v.rate);
        EXPECT_EQ(f->reasonList()->isVisibleTo(f), v.category != "S");
    }
}

TEST_F(ProductsTest, EditKeepsUnknownCodeAndCategoryThenInactiveLeavesTheList)
{
    ProductsScreen *s = screen();
    const Product zero = *product(u"حليب أطفال علاجي"_s);
    // A stored code the table does not know, and a category no longer in the catalogue.
    QJsonObject odd{{"id", zero.id}, {"vat_exemption_code", "VATEX-SA-OLD"}, {"category_id", "gone-category"}};
    runTask(catalog().upsertProduct(odd));
    ProductForm *f = openForm(s, *product(u"حليب أطفال علاجي"_s));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->title(), u"تعديل المنتج"_s);
    EXPECT_EQ(f->reasonList()->currentIndex(), -1);
    EXPECT_EQ(f->categoryList()->currentIndex(), 0);
    EXPECT_EQ(f->categoryList()->currentText(), u"— بدون تصنيف —"_s);
    const QJsonObject r = f->row();
    EXPECT_EQ(r.value("vat_exemption_code").toString(), u"VATEX-SA-OLD"_s);
    EXPECT_EQ(r.value("category_id").toString(), u"gone-category"_s);
    EXPECT_EQ(r.value("vat_category").toString(), u"Z"_s);
    EXPECT_EQ(r.value("track_inventory"), QJsonValue(true));
    ui::dismissAllDialogs();

    // Saved as inactive: gone from the list and from the till's catalogue.
    f = openForm(s, *product(u"حليب أطفال علاجي"_s));
    ASSERT_NE(f, nullptr);
    f->active()->setChecked(false);
    saveAndWait(f);
    ASSERT_TRUE(waitSnack(u"تم حفظ المنتج"_s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(card(s, zero.id));
    for (const Product &p : catalog().products())
        EXPECT_NE(p.id, zero.id);
}

TEST_F(ProductsTest, MissingReasonDuplicateBarcodeAndInventoryLink)
{
    ProductsScreen *s = screen();
    const Product water = *product(u"ماء معدني"_s);
    const Product soda = *product(u"مشروب غازي"_s);
    ProductForm *f = openForm(s, water);
    ASSERT_NE(f, nullptr);
    // A zero-rated product whose reason is missing is not saved.
    QJsonObject noCode = runTask(catalog().productRow(water.id)).value_or(QJsonObject());
    noCode.insert("vat_category", "Z");
    noCode.insert("tax_rate", 0);
    ui::dismissAllDialogs();
    runTask(catalog().upsertProduct(noCode));
    f = openForm(s, *product(u"ماء معدني"_s));
    runTask(f->save());
    EXPECT_EQ(snack(), u"اختر سبب الإعفاء أو النسبة الصفرية"_s);
    EXPECT_TRUE(f->isVisible());

    // The server refuses a barcode another product holds; the page keeps what was typed.
    const int s0 = f->vatList()->findData("S");
    f->vatList()->setCurrentIndex(s0);
    emit f->vatList()->activated(s0);
    f->barcode()->setText(*soda.barcode);
    saveAndWait(f);
    EXPECT_TRUE(waitSnack(u"البيانات مسجلة من قبل"_s));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->barcode()->text(), *soda.barcode);
    EXPECT_FALSE(f->saveButton()->busy());
    EXPECT_EQ(product(u"ماء معدني"_s)->barcode, water.barcode);

    // The stock link closes the page and shows the inventory section.
    ASSERT_NE(f->inventoryButton(), nullptr);
    QTest::mouseClick(f->inventoryButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return noneShown<ProductForm>(); }));
    EXPECT_EQ(shell->current(), u"inventory"_s);
}

// The page of an edit opens once the product's stored row has been read: a second tap on the card meanwhile
// opens no second page.
TEST_F(ProductsTest, ATapWhileTheRowIsReadOpensOnePage)
{
    ProductsScreen *s = screen();
    // The start's sync written: the row is read from the database, not from the texts a write still holds.
    ASSERT_TRUE(waitUntil([&] { return !catalogSync().syncing(); }));
    const Product water = *product(u"ماء معدني"_s);
    qsizetype row = -1;
    const QList<Product> listed = s->shown();
    for (qsizetype i = 0; i < listed.size(); ++i)
        if (listed[i].id == water.id)
            row = i;
    ASSERT_GE(row, 0);
    const QModelIndex at = s->shownProducts()->index(int(row), 0);
    s->list()->scrollTo(at);
    QCoreApplication::processEvents();
    const QPoint centre = s->list()->visualRect(at).center();
    // Two taps at once, as the screen delivers them: a second tap while the first one's row is read opens
    // nothing more, and once the page is up (a read may answer at once) the page takes it, not the list.
    const QPoint inWindow = s->list()->viewport()->mapTo(&window, centre);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow);
    ASSERT_NE(shown<ProductForm>(), nullptr);
    // A read of the same row after both taps' reads: once it is back, a second page would have been made.
    runTask(catalog().productRow(water.id));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChildren<ProductForm *>().size(), 1);
}

TEST_F(ProductsTest, OfflineOpensNothing)
{
    ProductsScreen *s = screen();
    const Product water = *product(u"ماء معدني"_s);
    goOffline();
    tapCard(s, water.id);
    EXPECT_TRUE(waitSnack(u"إضافة وتعديل المنتجات تحتاج إنترنت"_s));
    EXPECT_TRUE(noneShown<ProductForm>());
    ui::dismissAllDialogs();
    QTest::mouseClick(s->findChild<ui::FloatingButton *>(u"newProduct"_s), Qt::LeftButton);
    testing_support::turnEventLoop();
    EXPECT_TRUE(noneShown<ProductForm>());
}
