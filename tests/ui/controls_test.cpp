// The shared controls: what each shows for its inputs.
#include "core/api.h"
#include "data/einvoice_status.h"
#include "printing/fonts.h"
#include "ui/theme.h"
#include "support/ink.h"
#include "support/run_task.h"
#include "ui/async_view.h"
#include "ui/busy_button.h"
#include "ui/calendar.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/layout.h"
#include "ui/offline_banner.h"
#include "ui/stat_tile.h"
#include "ui/tarvo_logo.h"
#include "ui/zatca_chip.h"
#include "ui/zatca_status.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using testing_support::waitUntil;


TEST(Theme, TextScaleIsClampedAndDefaultsToOne)
{
    EXPECT_DOUBLE_EQ(clampTextScale(2.0), 1.25);
    EXPECT_DOUBLE_EQ(clampTextScale(0.5), 0.9);
    EXPECT_DOUBLE_EQ(clampTextScale(std::nullopt), 1.0);
    EXPECT_DOUBLE_EQ(clampTextScale(1.1), 1.1);
}

TEST(Theme, LightAndDarkCarryTheirOwnColoursAndSizes)
{
    const Theme light = buildTheme(Brightness::light, 1.0);
    const Theme dark = buildTheme(Brightness::dark, 1.25);
    EXPECT_EQ(light.colors.primary, QColor(0x4F, 0x73, 0x60));
    EXPECT_EQ(dark.colors.primary, QColor(0x8D, 0xB5, 0x9B));
    EXPECT_EQ(light.palette.color(QPalette::Window), QColor(0xF4, 0xF1, 0xEA));
    EXPECT_EQ(dark.palette.color(QPalette::Window), QColor(0x0E, 0x15, 0x13));
    // The dark rail and the text on the dark primary are this program's legible variants (contrast test).
    EXPECT_EQ(dark.colors.rail, QColor(0x21, 0x35, 0x30));
    EXPECT_EQ(light.colors.onPrimary, QColor(Qt::white));
    EXPECT_EQ(dark.colors.onPrimary, QColor(0x0E, 0x15, 0x13));
    EXPECT_TRUE(light.styleSheet.contains(u"border-radius: 18px"_s));
    // The scaled text: the page title bar's 20 becomes 25 at 1.25.
    EXPECT_TRUE(dark.styleSheet.contains(u"#appBarTitle { font-size: 25px"_s));
    EXPECT_EQ(light.font.families().value(1), fonts::riyalFamily());
    EXPECT_FALSE(fonts::riyalFamily().isEmpty());
}

// Fonts installed or removed while the program runs: the system's faces are read again and the program's
// own stay registered, under the same family names.
TEST(Fonts, ReloadingTheSystemFacesKeepsTheProgramsOwn)
{
    ASSERT_TRUE(fonts::registerAppFonts());
    const QString riyal = fonts::riyalFamily();
    ASSERT_FALSE(riyal.isEmpty());
    QObject watcher;
    int changes = 0;
    QObject::connect(qApp, &QGuiApplication::fontDatabaseChanged, &watcher, [&] { ++changes; });
    fonts::reloadSystemFonts();
    EXPECT_GE(changes, 1);
    for (const QString &family : {fonts::cairo, riyal, u"DejaVu Sans"_s})
        EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
    // The glyph face is the icons' own, read from its bytes: no text falls back to it.
    EXPECT_FALSE(QFontDatabase::hasFamily(u"Material Icons"_s));
    EXPECT_EQ(fonts::riyalFamily(), riyal);
    EXPECT_EQ(QFontInfo(QFont(fonts::cairo)).family(), fonts::cairo);
}

// As the program starts: the faces registered on the thread that reads the system's font configuration,
// right after it, serve the screens' thread; and an application object that goes while they register, there
// or on a worker of the pool (when the configuration was read already, or never), waits for them instead of
// taking the font database from under them. The configuration the start reads is the system's own, as
// fontconfig loads it: the same files, folders and faces, and the same face and drawing for each request.
TEST(Fonts, FacesRegisteredAfterTheSystemsConfigurationServeTheStartAndNeverOutliveIt)
{
#ifdef Q_OS_WIN
    const auto modes = {"draw", "quit", "pool"};
#else
    const auto modes = {"draw", "quit", "pool", "config"};
#endif
    for (const char *mode : modes) {
        QProcess child;
        child.start(QStringLiteral(TARVO_TEST_BIN_DIR "/faces_child"), {QString::fromLatin1(mode)});
        ASSERT_TRUE(child.waitForFinished(60000)) << mode;
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const std::string said = out.toStdString() + child.readAllStandardError().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << mode << said;
        EXPECT_EQ(child.exitCode(), 0) << mode << said;
        if (QByteArray(mode) == "draw") {
            EXPECT_EQ(out, u"registered yes\nasked yes\nface Cairo\nblack yes\nriyal yes\nwidth yes\n"_s) << said;
        }
        if (QByteArray(mode) == "config") {
            EXPECT_EQ(out, u"same\n"_s) << said;
        }
    }
}

#ifdef Q_OS_LINUX
namespace {

// The image plugins this process has loaded, as its memory map lists them.
QStringList loadedImagePlugins()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the process's memory map could not be read";
        return {};
    }
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            plugins << QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    plugins.removeDuplicates();
    return plugins;
}

} // namespace
#endif

// The mark a start decodes on a worker is the one the logo draws on the UI thread: it fills the logo. It is
// read as the PNG it is, with no image plugin loaded for it on the way.
TEST(TarvoLogoMark, DecodedOnAWorkerIsDrawnByTheLogo)
{
#ifdef Q_OS_LINUX
    const QStringList plugins = loadedImagePlugins();
#endif
    ui::TarvoLogo::startDecodingMark().waitForFinished();
#ifdef Q_OS_LINUX
    EXPECT_EQ(loadedImagePlugins(), plugins);
#endif
    QWidget host;
    host.setStyleSheet(u"background: white"_s);
    auto *logo = new ui::TarvoLogo({.size = 64}, &host);
    logo->resize(logo->sizeHint());
    host.resize(logo->size() + QSize(20, 20));
    logo->move(10, 10);
    const QRect ink = testing_support::inkRect(&host, &host);
    EXPECT_TRUE(ink.intersects(logo->geometry()));
    EXPECT_GT(ink.width(), logo->width() / 2);
    EXPECT_GT(ink.height(), logo->height() / 2);
}

TEST(ZatcaChip, LabelsColoursAndIcons)
{
    struct Row {
        std::optional<QString> status;
        QString label;
        QColor color;
        icons::Glyph icon;
    };
    const std::vector<Row> rows = {
        {std::nullopt, u"—"_s, tone::blue, icons::clock},
        {u"cleared_later"_s, u"cleared_later"_s, tone::blue, icons::verified},
        {u"reported"_s, u"مُبلّغة للهيئة"_s, tone::green, icons::verified},
        {u"cleared_warnings"_s, u"معتمدة (ملاحظات)"_s, tone::teal, icons::verified},
        {u"failed"_s, u"فشل الرفع — راجعها"_s, tone::red, icons::clock},
        {u"queued"_s, u"محفوظة بالجهاز — ترتفع عند الاتصال"_s, tone::amber, icons::clock},
        {u"Reported"_s, u"Reported"_s, tone::blue, icons::clock}, // exact and case-sensitive
    };
    for (const Row &r : rows) {
        ui::ZatcaChip chip(r.status);
        EXPECT_EQ(chip.label(), r.label) << r.status.value_or(u"null"_s).toStdString();
        EXPECT_EQ(chip.color(), r.color) << r.status.value_or(u"null"_s).toStdString();
        EXPECT_EQ(chip.icon(), r.icon) << r.status.value_or(u"null"_s).toStdString();
    }
    EXPECT_EQ(std::size(einvoiceStatuses), 11u);
    EXPECT_EQ(einvoiceStatuses[0].word, u"pending");
    EXPECT_EQ(std::end(einvoiceStatuses)[-1].word, u"not_onboarded");
}

TEST(StatTile, ValueText)
{
    EXPECT_EQ(ui::StatTile::valueText(12.0, false), u"12"_s);
    EXPECT_EQ(ui::StatTile::valueText(12.5, false), u"12.50"_s);
    EXPECT_EQ(ui::StatTile::valueText(1234.5, true), u"1,234.50 ⃁"_s);
    ui::StatTile tile({.label = u"المبيعات"_s, .value = 1234.5, .icon = icons::payments, .money = true});
    EXPECT_EQ(tile.value(), u"1,234.50 ⃁"_s);
}

// A figure reads left to right but stands at the tile's start side, under its label, in right to left.
TEST(StatTile, FigureKeepsTheStartSideOfItsLabel)
{
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    for (const bool money : {false, true}) {
        QWidget host;
        host.resize(320, 200);
        auto *tile = new ui::StatTile({.label = u"قاربت النفاد"_s, .value = money ? 1234.5 : 12, .money = money}, &host);
        tile->setGeometry(10, 10, 300, 160);
        host.show();
        QCoreApplication::processEvents();
        auto *label = tile->findChild<QLabel *>(u"statLabel"_s);
        auto *value = tile->findChild<QLabel *>(u"statValue"_s);
        const QRect labelInk = testing_support::inkRect(label, &host);
        const QRect valueInk = testing_support::inkRect(value, &host);
        ASSERT_FALSE(labelInk.isEmpty() || valueInk.isEmpty());
        EXPECT_NEAR(valueInk.right(), labelInk.right(), 3) << money;
        EXPECT_GT(valueInk.left(), 150) << money;
    }
    QGuiApplication::setLayoutDirection(before);
}

TEST(OfflineBanner, ShowsOnlyWhatItsInputsSay)
{
    struct Row {
        bool online;
        int pending;
        QString text;
    };
    const std::vector<Row> rows = {
        {true, 0, QString()},
        {false, 0, u"بدون إنترنت — البيع شغال والفواتير تنحفظ بالجهاز"_s},
        {false, 3, u"بدون إنترنت — البيع شغال والفواتير تنحفظ بالجهاز (3 بانتظار الرفع)"_s},
        {true, 2, u"جاري رفع 2 فاتورة للسيرفر والهيئة…"_s},
        {true, 3, u"جاري رفع 3 فاتورة للسيرفر والهيئة…"_s},
        {false, 3, u"بدون إنترنت — البيع شغال والفواتير تنحفظ بالجهاز (3 بانتظار الرفع)"_s},
        {true, 0, QString()},
        {true, 1, u"جاري رفع 1 فاتورة للسيرفر والهيئة…"_s},
    };
    QWidget host;
    auto *banner = new ui::OfflineBanner({}, &host);
    for (const Row &r : rows) {
        banner->set(r.online, r.pending);
        EXPECT_EQ(banner->text(), r.text);
        EXPECT_EQ(banner->isVisibleTo(&host), !r.text.isEmpty()) << r.online << r.pending;
        if (r.text.isEmpty())
            continue;
        // What it shows, in the colours of the connection, after whatever came before.
        QStringList shown;
        for (const QLabel *l : banner->findChildren<QLabel *>())
            shown << l->text();
        EXPECT_TRUE(shown.contains(r.text)) << r.online << r.pending;
        EXPECT_TRUE(banner->styleSheet().contains(r.online ? u"#e3f3e9"_s : u"#fdf0dc"_s)) << r.online << r.pending;
    }
}

TEST(IsWide, FromNineHundred)
{
    QWidget w;
    w.resize(899, 600);
    EXPECT_FALSE(ui::isWide(&w));
    w.resize(900, 600);
    EXPECT_TRUE(ui::isWide(&w));
    auto *child = new QWidget(&w);
    EXPECT_TRUE(ui::isWide(child));
    EXPECT_FALSE(ui::isWide(nullptr));
}

TEST(BusyButton, TakesNoPressWhileBusy)
{
    int presses = 0;
    ui::BusyButton b({.label = u"دخول"_s, .onPressed = [&] { ++presses; }, .icon = icons::login, .expand = true});
    b.resize(300, 50);
    b.show();
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    b.setBusy(true);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_TRUE(b.shownLabel().isEmpty());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    b.setBusy(false);
    EXPECT_EQ(b.shownLabel(), u"دخول"_s);
}

TEST(LabeledField, ValidatorShowsItsTextUnderTheField)
{
    LabeledField f({.label = u"الاسم"_s,
                    .ltr = true,
                    .maxLength = 5,
                    .validator = [](const QString &t) -> std::optional<QString> {
                        if (t.trimmed().isEmpty())
                            return u"مطلوب"_s;
                        return std::nullopt;
                    }});
    EXPECT_EQ(f.edit()->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(f.validate());
    EXPECT_EQ(f.errorText(), u"مطلوب"_s);
    f.show();
    f.edit()->setFocus();
    QTest::keyClicks(f.edit(), u"abcdefg"_s);
    EXPECT_EQ(f.text(), u"abcde"_s);
    // Typing after a failed check checks again.
    EXPECT_EQ(f.errorText(), QString());
}

// A code field: centred, its digits spaced out. Its label is drawn as every label is, and its hint shows
// while it has the focus (Qt itself draws no placeholder in a centred field that has it).
TEST(LabeledField, ACentredSpacedCodeFieldShowsItsLabelPlainAndItsHint)
{
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a cursor that does not blink draws the same in every grab
    const auto field = [](const QString &hint, bool spaced) {
        auto f = std::make_unique<LabeledField>(LabeledField::Args{.label = u"رمز OTP"_s, .hint = hint, .ltr = true});
        f->setFixedWidth(150);
        f->edit()->setAlignment(Qt::AlignCenter);
        QFont font = f->edit()->font();
        if (spaced)
            font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        f->edit()->setFont(font);
        f->show();
        return f;
    };
    const auto grab = [](LabeledField *f, bool focused) {
        QApplication::setActiveWindow(f);
        if (focused)
            f->edit()->setFocus();
        else
            f->edit()->clearFocus();
        EXPECT_EQ(f->edit()->hasFocus(), focused);
        return f->edit()->grab().toImage();
    };
    const auto plain = field(u"123456"_s, false);
    const auto spaced = field(u"123456"_s, true);
    EXPECT_EQ(grab(plain.get(), false), grab(spaced.get(), false)) << "the label keeps its own spacing";
    const auto bare = field(QString(), true);
    EXPECT_NE(grab(spaced.get(), true), grab(bare.get(), true)) << "the hint is drawn";
    QApplication::setCursorFlashTime(flash);
}

namespace {

QCoro::Task<int> failWith(int status)
{
    throw ApiException(status, u"x"_s);
    co_return 0;
}

QWidget *pageOf(QWidget *parent, const int &value, ui::AsyncView<int>::Reload)
{
    auto *l = new QLabel(QString::number(value), parent);
    l->setObjectName(u"page"_s);
    return l;
}

} // namespace

TEST(AsyncView, FirstFailureWordingByStatus)
{
    struct Row {
        int status;
        QString title;
        icons::Glyph icon;
    };
    for (const Row &r : std::vector<Row>{{503, u"هذي الصفحة تحتاج إنترنت"_s, icons::cloudOff},
                                         {0, u"هذي الصفحة تحتاج إنترنت"_s, icons::cloudOff},
                                         {500, u"تعذر التحميل"_s, icons::errorOutline}}) {
        ui::AsyncView<int> view([s = r.status] { return failWith(s); }, pageOf);
        ASSERT_TRUE(waitUntil([&] { return !view.loading(); }));
        ASSERT_EQ(view.shown(), ui::AsyncViewBase::Shown::failure);
        auto *empty = qobject_cast<ui::EmptyState *>(view.content());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->title(), r.title) << r.status;
        EXPECT_EQ(empty->icon(), r.icon) << r.status;
        EXPECT_FALSE(empty->message().isEmpty());
    }
}

TEST(AsyncView, FailedReloadKeepsTheOldPageAndRetryLoadsAgain)
{
    int calls = 0;
    bool fail = false;
    ui::AsyncView<int> view(
        [&]() -> QCoro::Task<int> {
            ++calls;
            if (fail)
                throw ApiException(500, u"x"_s);
            co_return calls;
        },
        pageOf);
    ASSERT_TRUE(waitUntil([&] { return view.shown() == ui::AsyncViewBase::Shown::page; }));
    EXPECT_EQ(view.findChild<QLabel *>(u"page"_s)->text(), u"1"_s);
    fail = true;
    testing_support::runTask(view.reload());
    EXPECT_EQ(view.shown(), ui::AsyncViewBase::Shown::page);
    EXPECT_TRUE(view.error());
    EXPECT_EQ(*view.data(), 1);

    // A first failure offers a retry that loads again.
    int attempts = 0;
    ui::AsyncView<int> second(
        [&]() -> QCoro::Task<int> {
            if (++attempts == 1)
                throw ApiException(0, u"x"_s);
            co_return 7;
        },
        pageOf);
    ASSERT_TRUE(waitUntil([&] { return second.shown() == ui::AsyncViewBase::Shown::failure; }));
    auto *retry = second.content()->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), u"إعادة المحاولة"_s);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return second.shown() == ui::AsyncViewBase::Shown::page; }));
    EXPECT_EQ(*second.data(), 7);
}

TEST(Calendar, SaudiWeekFromSundayWithTheWeekendOnFridayAndSaturday)
{
    // Whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ui::Calendar c;
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(c.locale(), QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    EXPECT_EQ(c.firstDayOfWeek(), Qt::Sunday);
    c.setSelectedDate(QDate(2026, 12, 16));
    auto *view = c.findChild<QTableView *>(u"qt_calendar_calendarview"_s);
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *m = view->model();
    ASSERT_EQ(m->columnCount(), 7); // no week numbers
    const QColor plain = m->index(0, 1).data(Qt::ForegroundRole).value<QColor>();
    // The columns from Sunday: the header names the day, and its name and dates are red on the weekend.
    const Qt::DayOfWeek days[] = {Qt::Sunday, Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday, Qt::Saturday};
    for (int col = 0; col < 7; ++col) {
        const bool weekend = days[col] == Qt::Friday || days[col] == Qt::Saturday;
        EXPECT_EQ(m->index(0, col).data().toString(), c.locale().dayName(days[col], QLocale::NarrowFormat)) << col;
        for (int row : {0, 3}) {
            const QColor shown = m->index(row, col).data(Qt::ForegroundRole).value<QColor>();
            EXPECT_EQ(shown, weekend ? tone::red : plain) << col << " " << row;
        }
    }
    EXPECT_NE(plain, tone::red);
}
