/*
 * Shows fixed statements on data handling, four buttons and the app version. Everything is built
 * once in the constructor and there is no state to refresh. The buttons hand over to the shared
 * site, mail and licence helpers, with this card as their context.
 */
#include "features/settings/privacy_card.h"

#include "build_config.h"
#include "ui/theme.h"
#include "core/background.h"
#include "features/settings/licences_dialog.h"
#include "features/settings/site_links.h"
#include "ui/icons.h"
#include "ui/section_title.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;


PrivacyCard::PrivacyCard(QWidget *parent) : ui::Card({}, parent)
{
    setObjectName(u"privacyCard"_s);
    const Theme &th = currentTheme();
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new ui::SectionTitle({.title = u"الخصوصية والدعم"_s, .icon = icons::privacy}, content));
    const QStringList lines = {u"• بياناتك تنحفظ في خوادم تارفو وفي جهازك فقط — ما نبيعها ولا نشاركها مع معلنين."_s,
                               u"• ما فيه تتبّع ولا إعلانات ولا أدوات تحليلات داخل التطبيق."_s,
                               u"• بيانات الدخول في الخزنة الآمنة للجهاز، والاتصال مشفّر (HTTPS)."_s,
                               u"• الفواتير تُرسل لهيئة الزكاة والضريبة والجمارك فقط كما يلزم النظام."_s};
    // The lines go into a rich-text label, so each is escaped before the <br> tags are added.
    // Escaping after the join would turn the tags themselves into visible text.
    QStringList escaped;
    for (const QString &l : lines)
        escaped << l.toHtmlEscaped();
    auto *text = new QLabel(u"<div style=\"line-height: 170%;\">"_s + escaped.join(u"<br>"_s) +
                                u"</div>"_s,
                            content);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setStyleSheet(u"font-size: %1px;"_s.arg(th.px(13)));
    col->addWidget(text);

    // Two buttons a row: four side by side do not fit the card in the two-column settings page.
    auto *buttons = new QGridLayout;
    buttons->setSpacing(8);
    int placed = 0;
    // The captures by reference are used only while the constructor runs. What outlives it is
    // `run`, which is moved into the connection and holds just the card.
    const auto add = [&](const QString &label, icons::Glyph g, const char *name, std::function<void()> run) {
        auto *b = new QPushButton(label, content);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("variant", u"outlined"_s);
        b->setIcon(icons::icon(g, th.colors.primary, 18));
        connect(b, &QPushButton::clicked, this, std::move(run));
        // Fills the grid row by row: buttons 0 and 1 go to row 0, and button 2 goes to row 2 / 2 =
        // 1, column 2 % 2 = 0.
        buttons->addWidget(b, placed / 2, placed % 2);
        ++placed;
    };
    add(u"سياسة الخصوصية"_s, icons::privacy, "privacyPage", [this] { settings::openSite(this, u"/privacy"_s); });
    add(u"الشروط والأحكام"_s, icons::article, "termsPage", [this] { settings::openSite(this, u"/terms"_s); });
    add(u"الدعم الفني"_s, icons::mail, "supportMail", [this] { settings::mailSupport(this, u"دعم تطبيق تارفو"_s); });
    // showLicences is a coroutine, so it is started as a background task; the other buttons make
    // plain calls.
    add(u"التراخيص"_s, icons::gavel, "licences", [this] {
        background::spawn(u"licences"_s, this, [this] { return settings::showLicences(this); });
    });
    // Column 2 holds no button. Its stretch takes the spare width, so the buttons keep to the
    // start of the row.
    buttons->setColumnStretch(2, 1);
    col->addLayout(buttons);
    auto *version = ui::label(u"تارفو "_s + QString::fromUtf8(build::version), textRole::bodySmall, content);
    version->setObjectName(u"version"_s);
    ui::setMuted(version);
    col->addWidget(version);
    setChild(content);
}
