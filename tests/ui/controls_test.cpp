// The shared controls: what each shows for its inputs.
#include "core/api.h"
#include "printing/fonts.h"
#include "ui/theme.h"
#include "support/run_task.h"
#include "ui/async_view.h"
#include "ui/busy_button.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/layout.h"
#include "ui/offline_banner.h"
#include "ui/stat_tile.h"
#include "ui/zatca_chip.h"
#include "ui/zatca_status.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {
QString u(const char *s)
{
    return QString::fromUtf8(s);
}
} // namespace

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
    EXPECT_EQ(dark.colors.rail, QColor(0x10, 0x19, 0x16));
    EXPECT_TRUE(light.styleSheet.contains(QLatin1String("border-radius: 18px")));
    // The scaled text: the page title bar's 20 becomes 25 at 1.25.
    EXPECT_TRUE(dark.styleSheet.contains(QLatin1String("#appBarTitle { font-size: 25px")));
    EXPECT_EQ(light.font.families().value(1), fonts::riyalFamily());
    EXPECT_FALSE(fonts::riyalFamily().isEmpty());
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
        {std::nullopt, u("—"), tone::blue, icons::clock},
        {u("cleared_later"), u("cleared_later"), tone::blue, icons::verified},
        {u("reported"), u("مُبلّغة للهيئة"), tone::green, icons::verified},
        {u("cleared_warnings"), u("معتمدة (ملاحظات)"), tone::teal, icons::verified},
        {u("failed"), u("فشل الرفع — راجعها"), tone::red, icons::clock},
        {u("queued"), u("محفوظة بالجهاز — ترتفع عند الاتصال"), tone::amber, icons::clock},
        {u("Reported"), u("Reported"), tone::blue, icons::clock}, // exact and case-sensitive
    };
    for (const Row &r : rows) {
        ZatcaChip chip(r.status);
        EXPECT_EQ(chip.label(), r.label) << r.status.value_or(u("null")).toStdString();
        EXPECT_EQ(chip.color(), r.color) << r.status.value_or(u("null")).toStdString();
        EXPECT_EQ(chip.icon(), r.icon) << r.status.value_or(u("null")).toStdString();
    }
    EXPECT_EQ(zatcaStatusLabels().size(), 10);
    EXPECT_EQ(zatcaStatusLabels().first().first, u("pending"));
    EXPECT_EQ(zatcaStatusLabels().last().first, u("failed"));
}

TEST(StatTile, ValueText)
{
    EXPECT_EQ(StatTile::valueText(12.0, false), u("12"));
    EXPECT_EQ(StatTile::valueText(12.5, false), u("12.50"));
    EXPECT_EQ(StatTile::valueText(1234.5, true), u("1,234.50 ⃁"));
    StatTile tile({.label = u("المبيعات"), .value = 1234.5, .icon = icons::payments, .money = true});
    EXPECT_EQ(tile.value(), u("1,234.50 ⃁"));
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
        {false, 0, u("بدون إنترنت — البيع شغال والفواتير تنحفظ بالجهاز")},
        {false, 3, u("بدون إنترنت — البيع شغال والفواتير تنحفظ بالجهاز (3 بانتظار الرفع)")},
        {true, 2, u("جاري رفع 2 فاتورة للسيرفر والهيئة…")},
    };
    QWidget host;
    auto *banner = new OfflineBanner({}, &host);
    for (const Row &r : rows) {
        banner->set(r.online, r.pending);
        EXPECT_EQ(banner->text(), r.text);
        EXPECT_EQ(banner->isVisibleTo(&host), !r.text.isEmpty()) << r.online << r.pending;
    }
}

TEST(IsWide, FromNineHundred)
{
    QWidget w;
    w.resize(899, 600);
    EXPECT_FALSE(isWide(&w));
    w.resize(900, 600);
    EXPECT_TRUE(isWide(&w));
    auto *child = new QWidget(&w);
    EXPECT_TRUE(isWide(child));
    EXPECT_FALSE(isWide(nullptr));
}

TEST(BusyButton, TakesNoPressWhileBusy)
{
    int presses = 0;
    BusyButton b({.label = u("دخول"), .onPressed = [&] { ++presses; }, .icon = icons::login, .expand = true});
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
    EXPECT_EQ(b.shownLabel(), u("دخول"));
}

TEST(LabeledField, ValidatorShowsItsTextUnderTheField)
{
    LabeledField f({.label = u("الاسم"),
                    .ltr = true,
                    .maxLength = 5,
                    .validator = [](const QString &t) -> std::optional<QString> {
                        if (t.trimmed().isEmpty())
                            return u("مطلوب");
                        return std::nullopt;
                    }});
    EXPECT_EQ(f.edit()->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(f.validate());
    EXPECT_EQ(f.errorText(), u("مطلوب"));
    f.show();
    f.edit()->setFocus();
    QTest::keyClicks(f.edit(), QStringLiteral("abcdefg"));
    EXPECT_EQ(f.text(), QStringLiteral("abcde"));
    // Typing after a failed check checks again.
    EXPECT_EQ(f.errorText(), QString());
}

namespace {

QCoro::Task<int> failWith(int status)
{
    throw ApiException(status, QStringLiteral("x"));
    co_return 0;
}

QWidget *pageOf(QWidget *parent, const int &value, AsyncView<int>::Reload)
{
    auto *l = new QLabel(QString::number(value), parent);
    l->setObjectName(QStringLiteral("page"));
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
    for (const Row &r : std::vector<Row>{{503, u("هذي الصفحة تحتاج إنترنت"), icons::cloudOff},
                                         {0, u("هذي الصفحة تحتاج إنترنت"), icons::cloudOff},
                                         {500, u("تعذر التحميل"), icons::errorOutline}}) {
        AsyncView<int> view([s = r.status] { return failWith(s); }, pageOf);
        ASSERT_TRUE(waitUntil([&] { return !view.loading(); }));
        ASSERT_EQ(view.shown(), AsyncViewBase::Shown::failure);
        auto *empty = qobject_cast<EmptyState *>(view.content());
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
    AsyncView<int> view(
        [&]() -> QCoro::Task<int> {
            ++calls;
            if (fail)
                throw ApiException(500, QStringLiteral("x"));
            co_return calls;
        },
        pageOf);
    ASSERT_TRUE(waitUntil([&] { return view.shown() == AsyncViewBase::Shown::page; }));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("page"))->text(), QStringLiteral("1"));
    fail = true;
    testing_support::runTask(view.reload());
    EXPECT_EQ(view.shown(), AsyncViewBase::Shown::page);
    EXPECT_TRUE(view.error());
    EXPECT_EQ(*view.data(), 1);

    // A first failure offers a retry that loads again.
    int attempts = 0;
    AsyncView<int> second(
        [&]() -> QCoro::Task<int> {
            if (++attempts == 1)
                throw ApiException(0, QStringLiteral("x"));
            co_return 7;
        },
        pageOf);
    ASSERT_TRUE(waitUntil([&] { return second.shown() == AsyncViewBase::Shown::failure; }));
    auto *retry = second.content()->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), u("إعادة المحاولة"));
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return second.shown() == AsyncViewBase::Shown::page; }));
    EXPECT_EQ(*second.data(), 7);
}
