#include "features/settings/privacy_card.h"

#include "build_config.h"
#include "ui/theme.h"
#include "core/background.h"
#include "features/settings/licences_dialog.h"
#include "features/settings/site_links.h"
#include "ui/icons.h"
#include "ui/section_title.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

PrivacyCard::PrivacyCard(QWidget *parent) : TCard({}, parent)
{
    setObjectName(QStringLiteral("privacyCard"));
    const Theme &th = currentTheme();
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(new SectionTitle({.title = t("الخصوصية والدعم"), .icon = icons::privacy}, content));
    const QStringList lines = {t("• بياناتك تنحفظ في خوادم تارفو وفي جهازك فقط — ما نبيعها ولا نشاركها مع معلنين."),
                               t("• ما فيه تتبّع ولا إعلانات ولا أدوات تحليلات داخل التطبيق."),
                               t("• بيانات الدخول في الخزنة الآمنة للجهاز، والاتصال مشفّر (HTTPS)."),
                               t("• الفواتير تُرسل لهيئة الزكاة والضريبة والجمارك فقط كما يلزم النظام.")};
    QStringList escaped;
    for (const QString &l : lines)
        escaped << l.toHtmlEscaped();
    auto *text = new QLabel(QStringLiteral("<div style=\"line-height: 170%;\">") + escaped.join(QStringLiteral("<br>")) +
                                QStringLiteral("</div>"),
                            content);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setStyleSheet(QStringLiteral("font-size: %1px;").arg(th.px(13)));
    col->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const auto add = [&](const QString &label, icons::Glyph g, const char *name, std::function<void()> run) {
        auto *b = new QPushButton(label, content);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("variant", QStringLiteral("outlined"));
        b->setIcon(icons::icon(g, th.colors.primary, 18));
        connect(b, &QPushButton::clicked, this, std::move(run));
        buttons->addWidget(b);
    };
    add(t("سياسة الخصوصية"), icons::privacy, "privacyPage", [this] { settings::openSite(this, QStringLiteral("/privacy")); });
    add(t("الشروط والأحكام"), icons::article, "termsPage", [this] { settings::openSite(this, QStringLiteral("/terms")); });
    add(t("الدعم الفني"), icons::mail, "supportMail", [this] { settings::mailSupport(this, t("دعم تطبيق تارفو")); });
    add(t("التراخيص"), icons::gavel, "licences", [this] {
        background::spawn(QStringLiteral("licences"), [this] { return settings::showLicences(this); });
    });
    buttons->addStretch(1);
    col->addLayout(buttons);
    auto *version = ui::label(t("تارفو ") + QString::fromUtf8(build::version), textRole::bodySmall, content);
    version->setObjectName(QStringLiteral("version"));
    ui::setMuted(version);
    col->addWidget(version);
    setChild(content);
}
