// The selling screen's products side against the development back office: tiles, the quantity dialog,
// search and its submit, the grid's columns, the barcode scanner with real key events, and pictures.
#include "build_config.h"
#include "core/api.h"
#include "features/back_office_case.h"
#include "features/pos/ask_qty.h"
#include "features/pos/pos_screen.h"
#include "features/pos/product_grid.h"
#include "features/pos/product_images.h"
#include "features/pos/product_tile_delegate.h"
#include "services/shift_service.h"
#include "support/ink_probe.h"
#include "ui/choice_row.h"
#include "ui/labeled_field.h"
#include "ui/product_filter_proxy.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QJsonArray>
#include <QKeyEvent>
#include <QTcpSocket>
#include <QTcpServer>
#include <QSignalSpy>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

class PosScreenTest : public BackOfficeScreenCase {
protected:
    // The selling screen over the shell, with the shell showing the section "pos".
    PosScreen *open()
    {
        pos = openSection<PosScreen>(u"pos"_s);
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        return pos;
    }
    Product byName(const QString &nameAr)
    {
        const std::optional<Product> p = product(nameAr);
        EXPECT_TRUE(p) << nameAr.toStdString();
        return p.value_or(Product(QJsonObject{}));
    }
    int shownRow(const QString &id)
    {
        ui::ProductFilterProxy *m = pos->shownProducts();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->product(r).id == id)
                return r;
        return -1;
    }
    QPoint tileCentre(const QString &id)
    {
        const int row = shownRow(id);
        EXPECT_GE(row, 0);
        const QModelIndex i = pos->shownProducts()->index(row, 0);
        pos->grid()->scrollTo(i);
        QCoreApplication::processEvents();
        return pos->grid()->visualRect(i).center();
    }
    void tap(const QString &id) { QTest::mouseClick(pos->grid()->viewport(), Qt::LeftButton, {}, tileCentre(id)); }
    // A key press and release on the window, as the platform delivers them, stamped `at` ms.
    void key(int k, const QString &text, quint64 at)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        press.setTimestamp(at);
        QApplication::sendEvent(window.windowHandle(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        release.setTimestamp(at + 5);
        QApplication::sendEvent(window.windowHandle(), &release);
    }
    // The characters and Enter, one key every `gap` ms from the last time stamp used.
    void scanKeys(const QString &chars, quint64 gap)
    {
        for (QChar c : chars)
            key(c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), QString(c), clock += gap);
        key(Qt::Key_Return, u"\r"_s, clock += gap);
        QCoreApplication::processEvents();
    }
    int qtyOf(const QString &id)
    {
        int n = 0;
        for (const CartLine &l : pos->state().cart())
            if (l.productId == id)
                n += l.qty;
        return n;
    }
    QList<QString> cartIds()
    {
        QList<QString> ids;
        for (const CartLine &l : pos->state().cart())
            ids << l.productId;
        return ids;
    }

    PosScreen *pos = nullptr;
    quint64 clock = 100000;
};

} // namespace

TEST(PosGrid, ColumnsFromTheWidth)
{
    const std::vector<std::pair<int, int>> rows = {{200, 2}, {299, 2}, {300, 2}, {450, 3}, {1000, 6}, {1199, 7},
                                                   {1200, 8}, {2000, 8}, {0, 2}};
    for (const auto &[width, columns] : rows)
        EXPECT_EQ(ProductGrid::columnsFor(width), columns) << width;
}

TEST(PosGrid, PictureAddressesAndPlaceholders)
{
    const QString web = u"https://tarvo.example:8443/some/page"_s;
    EXPECT_EQ(productImageUrl(u"/api/db/storage/p1.png"_s, web), u"https://tarvo.example:8443/api/db/storage/p1.png"_s);
    EXPECT_EQ(productImageUrl(u"https://cdn.example/p1.png"_s, web), u"https://cdn.example/p1.png"_s);
    EXPECT_EQ(productImageUrl(u"/api/db/x.png"_s), QUrl(QString::fromUtf8(build::webBase)).adjusted(QUrl::RemovePath).toString() + u"/api/db/x.png"_s);
    // Only "http" and "/api/db" addresses are loaded; any other start shows the placeholder.
    EXPECT_TRUE(loadsPicture(u"http://shop.example/p.png"_s));
    EXPECT_TRUE(loadsPicture(u"/api/db/p.png"_s));
    EXPECT_FALSE(loadsPicture(u"/storage/p.png"_s));
    EXPECT_FALSE(loadsPicture(u"ftp://x/p.png"_s));
    EXPECT_FALSE(loadsPicture(QString()));

    EXPECT_EQ(initialOf(u"  قهوة"_s), u"ق"_s);
    EXPECT_EQ(initialOf(u"   "_s), u"؟"_s);
    EXPECT_EQ(initialOf(u"e\u0301clair"_s), u"e\u0301"_s); // a whole grapheme
    EXPECT_EQ(tileQtyText(12), u"12"_s);
    EXPECT_EQ(tileQtyText(2.5), u"2.5"_s);
    EXPECT_EQ(tileQtyText(-3), u"-3"_s);
}

TEST_F(PosScreenTest, TapsLongPressAndOneLinePerProduct)
{
    open();
    const Product coffee = byName(u"قهوة عربية"_s);
    const Product water = byName(u"ماء معدني"_s);
    ASSERT_EQ(pos->content(), PosScreen::Content::grid);

    tap(coffee.id);
    tap(coffee.id);
    tap(coffee.id);
    ASSERT_EQ(pos->state().cart().size(), 1);
    EXPECT_EQ(pos->state().cart()[0].qty, 3);
    EXPECT_EQ(pos->grid()->inCart(coffee.id), 3);
    // The highlight of the last add clears by itself.
    ASSERT_TRUE(waitUntil([&] { return !pos->grid()->highlighted() && !pos->grid()->animating(); }));

    // Made free, the line stays; the next tap starts a paid line and the badge shows that line.
    pos->state().changeLine(0, [](CartLine &l) { l.setFree(true); });
    tap(coffee.id);
    ASSERT_EQ(pos->state().cart().size(), 2);
    EXPECT_EQ(pos->grid()->inCart(coffee.id), 1);

    // Long press: the quantity dialog titled with the name; a whole number above 0 adds that many.
    struct Typed {
        QString text;
        bool cancel;
        int added;
    };
    const std::vector<Typed> typed = {{u"4"_s, false, 4}, {u"٣"_s, false, 3}, {u"2.5"_s, false, 0}, {u"0"_s, false, 0},
                                      {u"-2"_s, false, 0}, {u"abc"_s, false, 0}, {QString(), false, 0},
                                      {u"7"_s, true, 0}};
    int expected = 0;
    for (const Typed &t : typed) {
        const QPoint at = tileCentre(water.id);
        QTest::mousePress(pos->grid()->viewport(), Qt::LeftButton, {}, at);
        QtyDialog *d = shown<QtyDialog>();
        ASSERT_NE(d, nullptr);
        QTest::mouseRelease(pos->grid()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(d->findChild<QLabel *>(u"qtyTitle"_s)->text(), water.displayName);
        EXPECT_EQ(d->field()->text(), u"1"_s);
        d->field()->setText(t.text);
        if (t.cancel)
            QTest::mouseClick(d->findChild<QPushButton *>(u"qtyCancel"_s), Qt::LeftButton);
        else
            QTest::keyClick(d->field()->edit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return noneShown<QtyDialog>(); }));
        QCoreApplication::processEvents();
        expected += t.added;
        EXPECT_EQ(qtyOf(water.id), expected) << t.text.toStdString();
    }
    // The release after a long press adds nothing by itself.
    EXPECT_EQ(cartIds(), (QList<QString>{coffee.id, coffee.id, water.id}));
}

TEST_F(PosScreenTest, FilterAndSearchSubmit)
{
    open();
    const Product coffee = byName(u"قهوة عربية"_s);
    const Product water = byName(u"ماء معدني"_s);
    const Product cake = byName(u"تشيز كيك"_s);
    QLineEdit *box = pos->search()->edit();

    struct Row {
        QString text;
        std::optional<QString> added; // none: nothing added, the text stays
    };
    const std::vector<Row> rows = {
        {u"قهوة عربية"_s, coffee.id},      // display name, one match
        {u"  MINERAL "_s, water.id},       // name, lower-cased and trimmed
        {*water.barcode, water.id},        // barcode
        {water.sku->toLower(), water.id},  // SKU in lower case: by the filter
        {*cake.sku, cake.id},              // SKU as stored: by the barcode-or-SKU lookup
        {u"iced"_s, std::nullopt},         // two matches
        {u"zzz"_s, std::nullopt},          // none
        {u"   "_s, std::nullopt},
    };
    for (const Row &r : rows) {
        const auto before = pos->state().cart().size();
        const int beforeQty = r.added ? qtyOf(*r.added) : 0;
        box->setFocus();
        box->setText(r.text);
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (r.added) {
            EXPECT_EQ(qtyOf(*r.added), beforeQty + 1) << r.text.toStdString();
            EXPECT_EQ(box->text(), QString()) << r.text.toStdString();
        } else {
            EXPECT_EQ(pos->state().cart().size(), before) << r.text.toStdString();
            EXPECT_EQ(box->text(), r.text);
        }
        EXPECT_TRUE(box->hasFocus());
    }
    EXPECT_EQ(qtyOf(water.id), 3);

    // The grid follows the text and the category; no match shows its empty state.
    box->setText(u"iced"_s);
    EXPECT_EQ(pos->shownProducts()->rowCount(), 2);
    box->setText(u"zzz"_s);
    EXPECT_EQ(pos->content(), PosScreen::Content::noResults);
    box->setText(QString());
    EXPECT_EQ(pos->content(), PosScreen::Content::grid);
    EXPECT_EQ(pos->shownProducts()->rowCount(), catalog().products().size());
    const QStringList keys = pos->chips()->keys();
    ASSERT_EQ(keys.size(), catalog().categories().size() + 1);
    EXPECT_EQ(keys.first(), u"all"_s);
    QTest::mouseClick(pos->chips()->button(*water.categoryId), Qt::LeftButton);
    EXPECT_EQ(pos->state().category(), *water.categoryId);
    QStringList shownIds, filteredIds;
    for (const Product &p : pos->shownProducts()->products())
        shownIds << p.id;
    for (const Product &p : pos->state().filtered())
        filteredIds << p.id;
    EXPECT_EQ(shownIds, filteredIds);
    EXPECT_GE(shownRow(water.id), 0);
    EXPECT_LT(shownRow(coffee.id), 0);
    QTest::mouseClick(pos->chips()->button(*water.categoryId), Qt::LeftButton); // stays chosen
    EXPECT_EQ(pos->chips()->selected(), *water.categoryId);
}

TEST_F(PosScreenTest, ScannerReadsFastKeysFromAnywhere)
{
    open();
    const Product water = byName(u"ماء معدني"_s);
    const QString code = *water.barcode;
    ASSERT_EQ(code.size(), 13);
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();

    scanKeys(code, 30);
    EXPECT_EQ(qtyOf(water.id), 1);
    // Three characters and Enter, and the same code with 150 ms pauses: ignored.
    scanKeys(code.left(3), 30);
    scanKeys(code, 150);
    EXPECT_EQ(qtyOf(water.id), 1);
    EXPECT_EQ(snack(), QString());

    // An unknown code: the message, the cart unchanged.
    scanKeys(u"6299999999990"_s, 20);
    EXPECT_EQ(snack(), u"باركود غير مسجّل: 6299999999990"_s);
    EXPECT_EQ(pos->state().cart().size(), 1);

    // Inside another text field the characters stay there and nothing is added.
    auto *other = new QLineEdit(pos);
    other->show();
    other->setFocus();
    scanKeys(code, 20);
    EXPECT_EQ(other->text(), code);
    EXPECT_EQ(qtyOf(water.id), 1);
    delete other;

    // With the search box focused the code lands in the box, and its Enter adds by barcode.
    pos->search()->edit()->setFocus();
    scanKeys(code, 20);
    EXPECT_EQ(qtyOf(water.id), 2);
    EXPECT_EQ(pos->search()->text(), QString());
}

TEST_F(PosScreenTest, OtherSectionsKeepTheCartAndIgnoreScans)
{
    open();
    const Product water = byName(u"ماء معدني"_s);
    const Product cake = byName(u"تشيز كيك"_s);
    tap(cake.id);
    ui::ShellNav::go(shell, u"products"_s);
    QCoreApplication::processEvents();
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    scanKeys(*water.barcode, 20);
    EXPECT_EQ(qtyOf(water.id), 0);
    ui::ShellNav::go(shell, u"pos"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(cartIds(), QList<QString>{cake.id});
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    scanKeys(*water.barcode, 20);
    EXPECT_EQ(qtyOf(water.id), 1);
}

// A tile at rest is framed from a pixmap painted once for its look: wherever the grid puts it, and on a screen
// of twice the pixel density, it lands where painting it in place would.
TEST_F(PosScreenTest, ATileIsPaintedAlikeWhereverItStandsAndAtEveryPixelRatio)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return pos->shownProducts()->rowCount() > 0 && !pos->grid()->animating(); }));
    const QModelIndex first = pos->shownProducts()->index(0, 0);
    QAbstractItemDelegate *delegate = pos->grid()->itemDelegate();
    const QSize cell = pos->grid()->gridSize();
    const QColor background(128, 0, 128); // no theme colour: every pixel the tile paints shows
    const auto paintAt = [&](QPoint at, QSize size, qreal ratio) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(pos->grid()->viewport());
        option.direction = Qt::RightToLeft;
        option.rect = QRect(at, cell);
        delegate->paint(&painter, option, first);
        painter.end();
        return image;
    };
    const QImage here = paintAt({}, cell, 1);
    const QRect card = ink_probe::inkBounds(here, background);
    ASSERT_FALSE(card.isEmpty());
    EXPECT_GT(card.width(), cell.width() * 3 / 4);
    EXPECT_GT(card.height(), cell.height() * 3 / 4);

    for (const QPoint at : {QPoint(37, 23), QPoint(cell.width() * 3, 0)}) {
        const QImage there = paintAt(at, cell + QSize(at.x(), at.y()), 1).copy(QRect(at, cell));
        EXPECT_EQ(there, here) << at.x() << "," << at.y();
    }
    const QImage dense = paintAt({}, cell, 2);
    // Brought down to the grid's pixels it is the same tile, but for the edges of its texts and shapes.
    const QImage down = dense.scaled(here.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(here.format());
    int differing = 0;
    for (int y = 0; y < here.height(); ++y)
        for (int x = 0; x < here.width(); ++x) {
            const QColor a = here.pixelColor(x, y), b = down.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) > 48 || std::abs(a.green() - b.green()) > 48 ||
                         std::abs(a.blue() - b.blue()) > 48;
        }
    EXPECT_LT(differing, here.width() * here.height() / 20);
}

TEST_F(PosScreenTest, ShiftNoticeAndLayouts)
{
    open();
    // No shift is open on this device: the notice shows and opens the shift section.
    ASSERT_FALSE(services().shift().current());
    EXPECT_TRUE(pos->shiftNotice()->isVisible());
    EXPECT_EQ(pos->shiftNotice()->findChild<QLabel *>(u"shiftNoticeText"_s)->text(),
              u"ما فيه وردية مفتوحة — افتح الوردية حتى تنحسب المبيعات في موازنة الصندوق"_s);
    QTest::mouseClick(pos->shiftNotice(), Qt::LeftButton);
    EXPECT_EQ(ui::ShellNav::currentOf(shell), u"shift"_s);
    ui::ShellNav::go(shell, u"pos"_s);

    const auto shot = [&](const QString &name) {
        ASSERT_TRUE(waitUntil([&] { return !pos->state().lastAdded() && !pos->grid()->animating(); }));
        screenshot(name);
    };
    EXPECT_TRUE(pos->wide());
    EXPECT_TRUE(pos->cartSide()->isVisible());
    EXPECT_FALSE(pos->cartBar()->isVisible());
    tap(byName(u"قهوة عربية"_s).id);
    tap(byName(u"ماء معدني"_s).id);
    tap(byName(u"ماء معدني"_s).id);
    shot(u"pos_screen_wide_light"_s);

    window.resize(600, 820);
    pos->setGeometry(window.rect());
    QCoreApplication::processEvents();
    EXPECT_FALSE(pos->wide());
    EXPECT_FALSE(pos->cartSide()->isVisible());
    EXPECT_EQ(pos->grid()->columns(), ProductGrid::columnsFor(pos->grid()->viewport()->width()));
    shot(u"pos_screen_narrow_light"_s);

    testing_support::useTheme(Brightness::dark);
    shot(u"pos_screen_narrow_dark"_s);
    window.resize(1366, 820);
    pos->setGeometry(window.rect());
    QCoreApplication::processEvents();
    shot(u"pos_screen_wide_dark"_s);
}

namespace {

// A one-file web server on loopback: answers every request with the body given for its path, or 404.
class PictureServer : public QObject {
public:
    explicit PictureServer(QMap<QString, QByteArray> files) : _files(std::move(files))
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = _server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    ++requests;
                    const auto it = _files.find(QString::fromLatin1(path));
                    const QByteArray body = it == _files.end() ? QByteArray() : *it;
                    s->write((it == _files.end() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n") +
                             QByteArray("Content-Type: image/png\r\nConnection: close\r\nContent-Length: ") +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString &path) const { return u"http://127.0.0.1:%1%2"_s.arg(_server.serverPort()).arg(path); }

    int requests = 0;

private:
    QTcpServer _server;
    QMap<QString, QByteArray> _files;
};

} // namespace

TEST(PosGrid, PicturesLoadOnceAndFailuresStay)
{
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    PictureServer server({{u"/p.png"_s, png}});
    ProductImages images;
    QSignalSpy loaded(&images, &ProductImages::loaded);

    EXPECT_FALSE(images.picture(server.url(u"/p.png"_s)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }, 20000));
    const std::optional<QPixmap> got = images.picture(server.url(u"/p.png"_s));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), QSize(40, 40));
    // A missing picture is remembered as failed: the placeholder shows and it is not asked for again.
    EXPECT_FALSE(images.picture(server.url(u"/missing.png"_s)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 2; }, 20000));
    EXPECT_TRUE(images.failed(server.url(u"/missing.png"_s)));
    EXPECT_FALSE(images.picture(server.url(u"/missing.png"_s)));
    // A loaded picture comes from the cache.
    EXPECT_TRUE(images.picture(server.url(u"/p.png"_s)));
    EXPECT_EQ(server.requests, 2);
}

namespace {

// A supermarket's shelves on the back office, synced to the till before the selling screen is first opened:
// the grid's rows are then worked out on a worker and arrive after the screen has been built.
class PosLongCatalogueTest : public PosScreenTest, public ::testing::WithParamInterface<int> {
protected:
    void stock(int count)
    {
        constexpr int batch = 5000;
        for (int from = 0; from < count; from += batch) {
            QJsonArray rows;
            for (int i = from; i < std::min(count, from + batch); ++i)
                rows.append(QJsonObject{{"name", u"Item %1"_s.arg(i)},
                                        {"name_ar", u"صنف رقم %1"_s.arg(i)},
                                        {"base_price", 1 + i % 500},
                                        {"tax_inclusive", true},
                                        {"vat_category", "S"},
                                        {"barcode", u"628%1"_s.arg(i, 10, 10, QLatin1Char('0'))},
                                        {"sku", u"SKU-%1"_s.arg(i)},
                                        {"sort_order", i % 50}});
            Api::SendOptions send;
            send.json = rows;
            send.timeout = std::chrono::milliseconds(240000);
            runTask(services().api().send("POST", u"/rest/v1/products"_s, send), 300000);
        }
        // The program syncs by itself as well (its timer, a shift's change) and a sync asked for while one is
        // under way is refused: the full one is asked for once none is.
        bool synced = false;
        for (int attempt = 0; attempt < 3 && !synced; ++attempt) {
            ASSERT_TRUE(waitUntil([&] { return !catalogSync().syncing(); }, 600000));
            synced = runTask(catalogSync().sync(services().branchId(), true), 600000);
        }
        ASSERT_TRUE(synced) << catalogSync().lastError().value_or(u"no error recorded"_s).toStdString();
    }
};

} // namespace

TEST_P(PosLongCatalogueTest, GridShowsTheCatalogueOnceItsRowsArrive)
{
    const int count = GetParam();
    stock(count);
    const qsizetype all = catalog().products().size();
    ASSERT_GE(all, count);
    open();
    ui::ProductFilterProxy *shown = pos->shownProducts();
    ASSERT_TRUE(waitUntil([&] { return shown->rowCount() == all; }, 120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pos->content(), PosScreen::Content::grid);
    EXPECT_TRUE(pos->grid()->isVisible());
    EXPECT_TRUE(pos->grid()->indexAt(pos->grid()->visualRect(shown->index(0, 0)).center()).isValid());

    // A query narrows the grid, one that matches nothing says so, and clearing it shows everything again.
    QLineEdit *box = pos->search()->edit();
    box->setText(u"628%1"_s.arg(count - 1, 10, 10, QLatin1Char('0')));
    ASSERT_TRUE(waitUntil([&] { return shown->rowCount() == 1; }, 60000));
    EXPECT_EQ(pos->content(), PosScreen::Content::grid);
    box->setText(u"zzz-none"_s);
    ASSERT_TRUE(waitUntil([&] { return pos->content() == PosScreen::Content::noResults; }, 60000));
    box->setText(QString());
    ASSERT_TRUE(waitUntil([&] { return shown->rowCount() == all; }, 60000));
    EXPECT_EQ(pos->content(), PosScreen::Content::grid);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PosLongCatalogueTest, ::testing::Values(3000, 50000));
