/*
 * Builds the page that links one branch to the e-invoicing service: a status card, the tax profile
 * form, the linking controls and the latest sent documents. The constructor builds the form and
 * the linking controls once, while setData takes a new snapshot and redraws the parts that depend
 * on it. Saving, linking, testing and resending share _busy, so a second action returns at once
 * while one runs. Each checks its input and the connection, then hands a work coroutine to
 * ui::finishAction with a callback that sets and clears _busy. The work coroutines check that the
 * widget still exists after waiting, before they touch it.
 */
#include "features/zatca/zatca_body.h"

#include "app/app_services.h"
#include "build_config.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "data/einvoice_request.h"
#include "data/einvoice_status.h"
#include "ui/theme.h"
#include "features/zatca/zatca_doc_card.h"
#include "features/zatca/zatca_fields.h"
#include "services/connectivity_service.h"
#include "ui/action_finish.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/confirm.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/layout.h"
#include "ui/section_title.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/stat_tile.h"
#include "ui/card.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fixed colours, not taken from the theme: green for linked, passed and reported, amber for not
// linked or not yet saved, red for failed, rejected and overdue, blue for pending.
const QColor kGreen(0x2E, 0x8B, 0x57);
const QColor kAmber(0xC7, 0x7C, 0x0E);
const QColor kRed(0xC0, 0x39, 0x2B);
const QColor kBlue(0x2E, 0x86, 0xC1);

// Width of a profile field when several share a row; _layoutFields also divides by it to find how
// many fit.
constexpr int kFieldWidth = 300;

// With no saved profile, or one without the value, the types count as 0100, the same string
// invoiceTypes() gives for an unticked box.
QString savedTypes(const std::optional<QJsonObject> &config)
{
    return config ? textOrNone(config->value("invoice_types"_L1)).value_or(u"0100"_s) : u"0100"_s;
}

// QColor::name() gives #rrggbb, so an alpha in the colour would be lost here.
QLabel *colored(const QString &text, const QColor &color, bool bold, QWidget *parent)
{
    auto *l = ui::label(text, textRole::body, parent);
    l->setStyleSheet(u"color: %1;%2"_s.arg(color.name(), bold ? u" font-weight: 700;"_s : QString()));
    return l;
}

// The one source for the address: the instructions show only its host, and the copy button puts
// the whole of it on the clipboard.
QString portalUrl()
{
    return QString::fromUtf8(build::portalUrl);
}

} // namespace

// The order matters: _b2b is set before _profileCard() reads it for the checkbox, and both cards
// exist before setData() fills the holders and buttons they create.
ZatcaBody::ZatcaBody(AppServices &services, QString branchId, ZatcaData data, Reload reload, QWidget *parent)
    : QWidget(parent), _services(services), _branchId(std::move(branchId)), _data(std::move(data)), _reload(std::move(reload))
{
    setObjectName(u"zatcaBody"_s);
    _b2b = savedTypes(_data.config) == "1100"_L1;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(14);
    auto *statusHolder = new QWidget(this);
    _statusBox = new QVBoxLayout(statusHolder);
    _statusBox->setContentsMargins(0, 0, 0, 0);
    col->addWidget(statusHolder);
    col->addWidget(_profileCard());
    col->addWidget(_onboardCard());
    auto *docsHolder = new QWidget(this);
    _docsBox = new QVBoxLayout(docsHolder);
    _docsBox->setContentsMargins(0, 0, 0, 0);
    _docsBox->setSpacing(8);
    col->addWidget(docsHolder);
    col->addStretch(1);
    // The argument is a copy, so setData() moves that copy back into _data instead of moving _data
    // onto itself.
    setData(_data);
}

// Redraws from the new snapshot but leaves the profile fields, the checkbox and the steps of the
// last run alone, so text being typed and a run's result outlive a reload.
void ZatcaBody::setData(ZatcaData data)
{
    _data = std::move(data);
    _renderStatus();
    _renderLinkButton();
    _renderNotes();
    _renderDocuments();
    _updateB2bNote();
    // Must come last: the link button and the document cards have just been created again and need
    // the current busy state.
    _refreshActions();
}

// Follows the checkbox, not the saved profile; _updateB2bNote() compares the two to find an
// unsaved or not yet linked change.
QString ZatcaBody::invoiceTypes() const
{
    return _b2b ? u"1100"_s : u"0100"_s;
}

// Takes both replies and error bodies. A body without a steps array gives an empty list, and
// entries that are not objects are skipped, so callers need no check of their own.
QList<QJsonObject> ZatcaBody::stepsOf(const QJsonValue &body)
{
    QList<QJsonObject> out;
    const QJsonValue steps = objectOf(body).value("steps"_L1);
    if (steps.isArray())
        for (const QJsonValue &s : steps.toArray())
            if (s.isObject())
                out << s.toObject();
    return out;
}

QString ZatcaBody::linkedLine(const QJsonObject &status)
{
    // Only the exact text "production" reads as live; another value, or none, is shown as
    // simulation.
    QString line = u"البيئة: "_s +
                   (status.value("environment"_L1) == QJsonValue(u"production"_s) ? u"الإنتاج (فواتير حقيقية)"_s
                                                                                  : u"المحاكاة (تجريبية)"_s) +
                   u" • "_s + QString::number(intOf(status.value("counter"_L1))) + u" مستند في السلسلة"_s;
    // A date that does not read as a time is left out rather than shown as today's.
    const QDateTime expires =
        QDateTime::fromString(textOrNone(status.value("cert_expires_at"_L1)).value_or(QString()), Qt::ISODateWithMs);
    if (expires.isValid())
        line += u" • الشهادة حتى "_s + ltr(dateKsa(expires));
    return line;
}

// Rebuilds the whole card each time. The tiles and the overdue warning exist only while the branch
// is linked; otherwise the line tells the user to complete the two steps below.
void ZatcaBody::_renderStatus()
{
    ui::clearLayout(_statusBox);
    const bool linked = _data.active();
    const QColor tint = linked ? kGreen : kAmber;
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(icons::label(linked ? icons::verifiedUser : icons::warning, 30, tint, content), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *title = ui::label(linked ? u"الفرع مربوط بمنصة فاتورة"_s : u"الفرع غير مربوط بعد"_s, textRole::titleMedium, content);
    title->setObjectName(u"statusTitle"_s);
    texts->addWidget(title);
    auto *line = ui::label(linked ? linkedLine(_data.status)
                                  : u"كل فاتورة تُصدر الآن برمز QR (المرحلة الأولى). أكمل الخطوتين بالأسفل لتنرسل الفواتير للهيئة تلقائياً."_s,
                           textRole::body, content);
    line->setObjectName(u"statusLine"_s);
    texts->addWidget(line);
    head->addLayout(texts, 1);
    col->addLayout(head);
    if (linked) {
        const qint64 overdue = intOf(_data.status.value("overdue"_L1));
        const qint64 rejected = intOf(_data.status.value("rejected"_L1));
        struct Tile {
            const char *name;
            QString label;
            qint64 value;
            std::optional<QColor> color;
        };
        // The last two tiles take red only from a count of 1 upward; at 0 they get no colour, so a
        // clean day does not look like an alarm.
        const QList<Tile> tiles{
            {"reportedTile", u"مُبلّغة آخر 24 ساعة"_s, intOf(_data.status.value("reported_24h"_L1)), kGreen},
            {"pendingTile", u"بانتظار الإرسال"_s, intOf(_data.status.value("pending"_L1)), kBlue},
            {"overdueTile", u"متأخرة ("_s + ltr(u"+20"_s) + u" ساعة)"_s, overdue, overdue >= 1 ? std::optional<QColor>(kRed) : std::nullopt},
            {"rejectedTile", u"مرفوضة"_s, rejected, rejected >= 1 ? std::optional<QColor>(kRed) : std::nullopt},
        };
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        const int columns = ui::isWide(this) ? 4 : 2;
        // Fills row by row: with 2 columns, tile 3 goes to row 1, column 1; with 4 columns all the
        // tiles share row 0.
        for (int i = 0; i < tiles.size(); ++i) {
            auto *tile = new ui::StatTile({.label = tiles[i].label, .value = double(tiles[i].value), .color = tiles[i].color}, content);
            tile->setObjectName(QString::fromLatin1(tiles[i].name));
            // Keeps the tile's colour readable as a property, empty when it has none.
            tile->setProperty("accent", tiles[i].color ? tiles[i].color->name() : QString());
            grid->addWidget(tile, i / columns, i % columns);
        }
        col->addLayout(grid);
        if (overdue > 0) {
            auto *warn = colored(u"\u26A0\uFE0F "_s +
                                     u"فيه فواتير ما انرسلت للهيئة من أكثر من 20 ساعة — المهلة النظامية 24 ساعة. تأكد من الاتصال واضغط \"إعادة الإرسال\"."_s,
                                 kRed, true, content);
            warn->setObjectName(u"overdueNote"_s);
            col->addWidget(warn);
        }
    }
    // The same tint marks the state twice: at 40% opacity for the border and 5% for the fill, so
    // the text stays legible on it.
    QColor border = tint;
    border.setAlphaF(0.40);
    QColor fill = tint;
    fill.setAlphaF(0.05);
    auto *card = new ui::Card({.child = content, .color = fill, .borderColor = border});
    card->setObjectName(u"statusCard"_s);
    _statusBox->addWidget(card);
}

// Creates one field for each entry of zatcaFields() and keeps it in _c under its key, where
// _layoutFields() and saveProfile() look it up. Saved values are filled in here only, so a later
// setData() does not overwrite the form.
QWidget *ZatcaBody::_profileCard()
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new ui::SectionTitle({.title = u"١) البيانات الضريبية والعنوان الوطني"_s, .icon = icons::business}, content));
    auto *note = ui::label(u"تطبع في كل فاتورة وتُرسل للهيئة — لازم تطابق شهادة التسجيل والعنوان الوطني (سبل)."_s,
                           textRole::bodySmall, content);
    ui::setMuted(note);
    col->addWidget(note);
    for (const ZatcaField &f : zatcaFields()) {
        // Left-to-right fields get the number keyboard, except short_address, which keeps the text
        // one.
        const bool numeric = f.ltr && f.key != "short_address"_L1;
        // The validator captures its own copy of f, because it runs long after the loop's
        // reference has gone.
        auto *field = new LabeledField({.label = f.label,
                                        .hint = f.hint.value_or(QString()),
                                        .keyboard = numeric ? LabeledField::Keyboard::number : LabeledField::Keyboard::text,
                                        .ltr = f.ltr,
                                        .maxLength = f.maxLength,
                                        .validator = [f](const QString &v) { return validateZatcaField(f, v); }},
                                       content);
        field->setObjectName(u"field_"_s + f.key);
        if (_data.config)
            field->setText(textOrNone(_data.config->value(f.key)).value_or(QString()));
        _c.insert(f.key, field);
    }
    _fieldsGrid = new QGridLayout;
    // This spacing of 12 is the one _layoutFields() adds to kFieldWidth when it counts columns;
    // change both together.
    _fieldsGrid->setHorizontalSpacing(12);
    _fieldsGrid->setVerticalSpacing(6);
    col->addLayout(_fieldsGrid);
    // Needs the grid above and a filled _c, since it places every field through its key.
    _layoutFields();

    _b2bBox = new QCheckBox(u"أصدر فواتير ضريبية للشركات (B2B) إضافة للمبسطة"_s, content);
    _b2bBox->setObjectName(u"b2bBox"_s);
    // Set before the signal is connected: toggled would otherwise call _updateB2bNote() while
    // _b2bNote has not been created yet.
    _b2bBox->setChecked(_b2b);
    connect(_b2bBox, &QCheckBox::toggled, this, [this](bool on) {
        _b2b = on;
        _updateB2bNote();
    });
    col->addWidget(_b2bBox);
    _b2bNote = ui::label(QString(), textRole::bodySmall, content);
    _b2bNote->setObjectName(u"b2bNote"_s);
    ui::setMuted(_b2bNote);
    col->addWidget(_b2bNote);

    _save = new ui::BusyButton({.label = u"حفظ البيانات"_s,
                            .onPressed = [this] { background::spawn(u"zatca save"_s, this, [this] { return saveProfile(); }); },
                            .icon = icons::save},
                           content);
    _save->setObjectName(u"saveProfile"_s);
    col->addWidget(_save, 0, Qt::AlignLeading);
    auto *card = new ui::Card({.child = content}, this);
    card->setObjectName(u"profileCard"_s);
    return card;
}

// Picks the number of columns from the width and places the fields again. On a wide window of
// width 1000, room is 936 and 936 / 312 gives 3 columns. A narrow window gets 1.
void ZatcaBody::_layoutFields()
{
    // The floor of one field width keeps room positive on a very small widget; 300 / 312 is then
    // 0, which the next line raises to 1.
    const int room = std::max(kFieldWidth, width() - 64);
    const int columns = ui::isWide(this) ? std::max(1, room / (kFieldWidth + 12)) : 1;
    // Resize events come in a stream while a window is dragged; the fields are moved only when the
    // column count changes.
    if (columns == _fieldColumns)
        return;
    _fieldColumns = columns;
    while (QLayoutItem *item = _fieldsGrid->takeAt(0))
        delete item; // the fields stay: they are laid out again below
    // Stretch set on a column outlives its items. Going from 3 columns to 2, column 3 would keep
    // its old stretch and go on taking space unless it is cleared here.
    for (int c = 0; c <= 8; ++c)
        _fieldsGrid->setColumnStretch(c, 0);
    // On a wide window the fields are 300 wide and flow in rows from the reading start; the name takes a
    // whole row. Narrow, every field takes a whole row.
    if (columns > 1)
        _fieldsGrid->setColumnStretch(columns, 1);
    // row and column point at the next free cell. The stretch column after the last field column
    // takes the spare width, which keeps the fixed-width fields together at the reading start.
    int row = 0, column = 0;
    for (const ZatcaField &f : zatcaFields()) {
        LabeledField *field = _c.value(f.key);
        const bool wholeRow = columns == 1 || f.key == "business_name"_L1;
        if (wholeRow) {
            // Undoes setFixedWidth() from an earlier wide layout, which pins both the minimum and
            // the maximum; without this the field could not grow to fill the row.
            field->setMinimumWidth(0);
            field->setMaximumWidth(QWIDGETSIZE_MAX);
            // A row already begun is closed first, so a whole-row field does not land on top of
            // its fields. With column at 2 in row 1, the field goes to row 2 and the next one
            // starts in row 3.
            if (column > 0) {
                ++row;
                column = 0;
            }
            // On a wide window the span includes the stretch column, so the field reaches the far
            // edge: with 3 columns it covers 4.
            _fieldsGrid->addWidget(field, row++, 0, 1, columns > 1 ? columns + 1 : 1);
            continue;
        }
        field->setFixedWidth(kFieldWidth);
        _fieldsGrid->addWidget(field, row, column);
        if (++column == columns) {
            column = 0;
            ++row;
        }
    }
}

void ZatcaBody::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _layoutFields();
}

// Builds the fixed controls once and leaves three empty holders: _linkSlot for the link button,
// _notesBox for warnings and _stepsBox for the results of a run. The _render methods fill them
// later.
QWidget *ZatcaBody::_onboardCard()
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new ui::SectionTitle({.title = u"٢) الربط مع منصة فاتورة"_s, .icon = icons::link}, content));
    const QString host = QUrl(portalUrl()).host();
    auto *how = ui::label(u"1. ادخل بوابة فاتورة"_s + u" "_s + ltr(host) + u" "_s + u"بحساب المنشأة (نفاذ)."_s + u"\n"_s +
                              u"2. اختر \"تسجيل وحدة حلول جديدة\" واطلب رمز OTP (صالح لساعة)."_s + u"\n"_s +
                              u"3. اكتب الرمز هنا واضغط \"ربط الفرع\" — تارفو يصدر الشهادة ويجتاز فحوصات الامتثال تلقائياً."_s,
                          textRole::body, content);
    how->setObjectName(u"onboardSteps"_s);
    col->addWidget(how);
    auto *copy = new QPushButton(u"نسخ رابط البوابة"_s, content);
    copy->setObjectName(u"copyPortal"_s);
    copy->setProperty("variant", u"text"_s);
    ui::themed(copy, [copy] { copy->setIcon(icons::icon(icons::contentCopy, currentTheme().colors.primary, 18)); });
    connect(copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(portalUrl());
        showSnack(this, u"تم نسخ رابط بوابة فاتورة"_s);
    });
    col->addWidget(copy, 0, Qt::AlignLeading);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    _otp = new LabeledField({.label = u"رمز OTP"_s, .hint = u"123456"_s, .keyboard = LabeledField::Keyboard::number,
                             .ltr = true, .maxLength = 6},
                            content);
    _otp->setObjectName(u"otpField"_s);
    _otp->setFixedWidth(150);
    // Accepts unfinished input of up to six digits while typing; onboard() does the check of the
    // complete code with isZatcaOtp().
    _otp->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), _otp->edit()));
    _otp->edit()->setAlignment(Qt::AlignCenter);
    QFont big = _otp->edit()->font();
    // A font sized in points reports a pixel size of -1, so the unit in use is the one enlarged.
    // In pixels the result is cut to a whole number: 15 becomes 19.
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() * 13 / 10);
    else
        big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    _otp->edit()->setFont(big);
    controls->addWidget(_otp, 0, Qt::AlignTop);
    auto *environment = new QVBoxLayout;
    environment->setSpacing(2);
    auto *environmentLabel = ui::label(u"البيئة"_s, textRole::bodySmall, content);
    ui::setMuted(environmentLabel);
    environment->addWidget(environmentLabel);
    _environment = new QComboBox(content);
    _environment->setObjectName(u"environmentBox"_s);
    _environment->setFixedWidth(250);
    _environment->setAccessibleName(u"البيئة"_s);
    // The second argument is the value onboard() sends; the first is only display text and can be
    // reworded freely. The first item, production, is selected by default.
    _environment->addItem(u"الإنتاج — فواتير حقيقية"_s, u"production"_s);
    _environment->addItem(u"المحاكاة — للتجربة"_s, u"simulation"_s);
    _environment->setCurrentIndex(0);
    environment->addWidget(_environment);
    controls->addLayout(environment);
    _linkSlot = new QWidget(content);
    auto *slotBox = new QHBoxLayout(_linkSlot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(_linkSlot, 0, Qt::AlignTop);
    _selftest = new QPushButton(u"اختبار على بيئة الهيئة"_s, content);
    _selftest->setObjectName(u"selftest"_s);
    _selftest->setProperty("variant", u"outlined"_s);
    // Leaves the icon off while the test runs, as the spinner occupies its place;
    // _refreshActions() puts it back afterwards.
    ui::themed(_selftest, [this] {
        if (_busy != "selftest"_L1)
            _selftest->setIcon(icons::icon(icons::science, currentTheme().colors.primary, 18));
    });
    // A child of the button placed by hand, outside any layout, so showing or hiding it does not
    // move the button's text.
    _selftestSpinner = new ui::Spinner(16, std::nullopt, _selftest);
    _selftestSpinner->move(12, 10);
    _selftestSpinner->hide();
    connect(_selftest, &QPushButton::clicked, this,
            [this] { background::spawn(u"zatca selftest"_s, this, [this] { return selftest(); }); });
    controls->addWidget(_selftest, 0, Qt::AlignTop);
    controls->addStretch(1);
    col->addLayout(controls);

    auto *notes = new QWidget(content);
    _notesBox = new QVBoxLayout(notes);
    _notesBox->setContentsMargins(0, 0, 0, 0);
    col->addWidget(notes);
    auto *steps = new QWidget(content);
    _stepsBox = new QVBoxLayout(steps);
    _stepsBox->setContentsMargins(0, 0, 0, 0);
    _stepsBox->setSpacing(4);
    col->addWidget(steps);

    auto *lock = new QHBoxLayout;
    lock->addWidget(icons::label(icons::lock, 18, kGreen, content), 0, Qt::AlignTop);
    auto *lockText = ui::label(u"المفتاح الخاص والشهادة يُحفظان مشفّرين (AES-256) في السيرفر فقط — ما يوصل لهم التطبيق ولا أي موظف."_s,
                               textRole::bodySmall, content);
    ui::setMuted(lockText);
    lock->addWidget(lockText, 1);
    col->addLayout(lock);
    auto *card = new ui::Card({.child = content}, this);
    card->setObjectName(u"onboardCard"_s);
    return card;
}

// The button is made anew because its label depends on whether the branch is linked. _link then
// points at the new one, whose enabled and busy states are still to be set by _refreshActions().
void ZatcaBody::_renderLinkButton()
{
    ui::clearLayout(_linkSlot->layout());
    const bool linked = _data.active();
    _link = new ui::BusyButton({.label = linked ? u"إعادة الربط"_s : u"ربط الفرع"_s,
                            .onPressed = [this] { background::spawn(u"zatca onboard"_s, this, [this] { return onboard(); }); },
                            .icon = icons::link},
                           _linkSlot);
    _link->setObjectName(u"linkBranch"_s);
    _linkSlot->layout()->addWidget(_link);
}

// The two notes are independent and can appear together. The last error is shown only while the
// branch is not linked.
void ZatcaBody::_renderNotes()
{
    ui::clearLayout(_notesBox);
    if (!_data.config) {
        auto *l = colored(u"احفظ البيانات الضريبية أولاً."_s, kAmber, false, nullptr);
        l->setObjectName(u"saveFirstNote"_s);
        _notesBox->addWidget(l);
    }
    const std::optional<QString> error = textOrNone(_data.status.value("error"_L1));
    if (error && !_data.active()) {
        auto *l = colored(u"آخر خطأ: "_s + *error, kRed, false, nullptr);
        l->setObjectName(u"lastErrorNote"_s);
        _notesBox->addWidget(l);
    }
}

// No run yet (no value) and a run that reported no steps (an empty list) both leave the box empty.
void ZatcaBody::_renderSteps()
{
    ui::clearLayout(_stepsBox);
    if (!_steps || _steps->isEmpty())
        return;
    for (const QJsonObject &s : *_steps) {
        auto *row = new QWidget;
        row->setObjectName(u"stepRow"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Only a JSON true passes; a missing value or the text "true" is marked as failed.
        const bool ok = s.value("ok"_L1) == QJsonValue(true);
        line->addWidget(icons::label(ok ? icons::checkCircle : icons::cancel, 18, ok ? kGreen : kRed, row), 0, Qt::AlignTop);
        QString text = textOrNone(s.value("step"_L1)).value_or(QString());
        if (const auto detail = textOrNone(s.value("detail"_L1)))
            text += u" — "_s + *detail;
        auto *label = ui::label(text, textRole::body, row);
        label->setObjectName(u"stepText"_s);
        line->addWidget(label, 1);
        row->setProperty("ok", ok);
        _stepsBox->addWidget(row);
    }
}

void ZatcaBody::_renderDocuments()
{
    ui::clearLayout(_docsBox);
    // Emptied together with the layout, because _refreshActions() walks this list and must not
    // reach cards that were just removed.
    _docs.clear();
    if (!_data.active())
        return;
    _docsBox->addWidget(new ui::SectionTitle({.title = u"آخر المستندات المرسلة"_s, .icon = icons::receiptLong}));
    if (_data.invoices.isEmpty()) {
        _docsBox->addWidget(new ui::EmptyState({.icon = icons::inbox, .title = u"ما فيه مستندات بعد"_s}));
        return;
    }
    for (const QJsonObject &row : _data.invoices) {
        // The row is captured by value, so a resend keeps its data even after _data is replaced.
        auto *card = new ZatcaDocCard(row, [this, row] {
            background::spawn(u"zatca resend"_s, this, [this, row] { return resend(row); });
        });
        _docs << card;
        _docsBox->addWidget(card);
    }
}

// The extra sentence appears only on a linked branch whose checkbox differs from the saved types,
// for example 0100 saved and the box now ticked, which gives 1100.
void ZatcaBody::_updateB2bNote()
{
    QString text = u"لعملائك من المنشآت بأرقامهم الضريبية — تُعتمد من الهيئة لحظياً قبل التسليم."_s;
    if (_data.active() && invoiceTypes() != savedTypes(_data.config))
        text += u" تغيير هذا الخيار يحتاج إعادة الربط برمز OTP جديد."_s;
    _b2bNote->setText(text);
}

// The string names the running action: "save", "onboard", "selftest" or, for a resend, the id of
// the document row. Empty means idle, so an action must not use an empty name.
void ZatcaBody::_setBusy(const QString &busy)
{
    _busy = busy;
    _refreshActions();
}

// Derives every button's state from _busy, so callers change the state and never a single button.
// It needs all the controls to exist already.
void ZatcaBody::_refreshActions()
{
    const bool idle = _busy.isEmpty();
    _save->setBusy(_busy == "save"_L1);
    _save->setEnabled(idle);
    _link->setBusy(_busy == "onboard"_L1);
    // Linking also needs a saved profile; _renderNotes() shows the matching hint when there is
    // none.
    _link->setEnabled(idle && _data.config.has_value());
    const bool testing = _busy == "selftest"_L1;
    _selftest->setEnabled(idle);
    _selftestSpinner->setVisible(testing);
    if (testing)
        _selftest->setIcon(QIcon());
    else
        _selftest->setIcon(icons::icon(icons::science, currentTheme().colors.primary, 18));
    // The cards receive the string itself rather than a flag, since during a resend it holds the
    // id of one row.
    for (ZatcaDocCard *card : std::as_const(_docs))
        card->setBusy(_busy);
}

// Validates before looking at the connection, so mistakes in the form come up offline too. A
// failed check ends the action before _busy is set.
QCoro::Task<> ZatcaBody::saveProfile()
{
    if (!_busy.isEmpty())
        co_return;
    bool valid = true;
    // validate() stands left of &&, so every field is checked even after one has failed; the other
    // way round the loop would stop validating at the first error.
    for (const ZatcaField &f : zatcaFields())
        valid = _c.value(f.key)->validate() && valid;
    if (!valid)
        co_return;
    if (!_services.connectivity().online()) {
        showSnack(this, u"يحتاج إنترنت"_s, true);
        co_return;
    }
    QJsonObject p;
    for (const ZatcaField &f : zatcaFields())
        p.insert(f.key, _c.value(f.key)->text().trimmed());
    // Sent along with the fields because the checkbox is not among zatcaFields().
    p.insert(u"invoice_types"_s, invoiceTypes());
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> work = _writeProfile(p);
    const std::function<void(bool)> busy = [this](bool on) { _setBusy(on ? u"save"_s : QString()); };
    co_await ui::finishAction(this, busy, std::move(work));
}

// Takes the profile by value, since a coroutine's reference parameter could dangle once it
// suspends. A failed call throws past the success message and the reload, and the exception goes
// to whoever awaits the task.
QCoro::Task<ActionResult> ZatcaBody::_writeProfile(QJsonObject profile)
{
    // Taken before the first wait: the page can be closed while the request runs, and afterwards
    // this is the only way to tell.
    auto alive = ui::alive(this);
    const QString procedure = u"zatca_save_profile"_s;
    const QJsonObject params{{u"p_branch"_s, _branchId}, {u"p"_s, profile}};
    co_await _services.api().rpc(procedure, params);
    if (alive) {
        showSnack(this, u"تم حفظ البيانات الضريبية"_s);
        co_await _reload();
    }
    co_return ActionResult();
}

// Checks run from cheapest to most intrusive: busy, code format, connection, and only then the
// question about linking again.
QCoro::Task<> ZatcaBody::onboard()
{
    if (!_busy.isEmpty())
        co_return;
    const QString code = _otp->text().trimmed();
    if (!isZatcaOtp(code)) {
        showSnack(this, u"رمز OTP: 6 أرقام من بوابة فاتورة"_s, true);
        co_return;
    }
    if (!_services.connectivity().online()) {
        showSnack(this, u"الربط يحتاج إنترنت"_s, true);
        co_return;
    }
    auto alive = ui::alive(this);
    // Read once, before the question, and reused for "force" below, so a forced link is sent
    // exactly when the user was asked and agreed.
    const bool linked = _data.active();
    if (linked) {
        const bool yes = co_await confirm(this, u"إعادة الربط"_s,
                                          u"الفرع مربوط مسبقاً. إعادة الربط تصدر شهادة جديدة وتبدأ سلسلة فواتير جديدة. متأكد؟"_s,
                                          u"إعادة الربط"_s, true);
        if (!yes || !alive)
            co_return;
    }
    // Clears the previous run's steps so that they cannot be taken for results of this one.
    _steps.reset();
    _renderSteps();
    // An empty choice falls back to production. The code is the one checked above, not what the
    // field holds after the question.
    const QJsonObject params{{u"action"_s, u"onboard"_s},
                             {u"branch_id"_s, _branchId},
                             {u"otp"_s, code},
                             {u"environment"_s, _environment->currentData().toString().isEmpty()
                                                    ? u"production"_s
                                                    : _environment->currentData().toString()},
                             {u"force"_s, linked}};
    // QCoro tasks start when called, so the work runs up to its first suspension here; everything
    // it depends on, such as the cleared steps, must be done before this line.
    QCoro::Task<ActionResult> work = _linkBranch(params);
    const std::function<void(bool)> busy = [this](bool on) { _setBusy(on ? u"onboard"_s : QString()); };
    co_await ui::finishAction(this, busy, std::move(work));
}

// Turns the reply into steps and a result. A reply whose "ok" is not true becomes a refusal, and
// so does an ApiException whose body has steps; one without steps is thrown on with its own text.
QCoro::Task<ActionResult> ZatcaBody::_linkBranch(QJsonObject params)
{
    auto alive = ui::alive(this);
    const QString failed = u"تعذر الربط — راجع الخطوات"_s;
    try {
        const QString function = u"zatca-einvoice"_s;
        const QJsonValue reply = co_await _services.api().callFunction(function, params, true, std::chrono::seconds(90));
        if (!alive)
            co_return ActionResult();
        // Drawn before "ok" is examined, so a refused link still shows how far it got.
        _steps = stepsOf(reply);
        _renderSteps();
        if (objectOf(reply).value("ok"_L1) != QJsonValue(true))
            co_return ActionResult::refused(failed);
        // The code is cleared only after success; after a refusal it stays in the field.
        _otp->setText(QString());
        showSnack(this, u"تم ربط الفرع بمنصة فاتورة ✓"_s);
        // The sync is awaited before the reload, and the widget is checked again between them
        // because it may have gone during the sync.
        co_await _services.syncNow();
        if (alive)
            co_await _reload();
        co_return ActionResult();
    } catch (const ApiException &e) {
        // A refusal that carries the steps says where it stopped; the steps tell it better than its text.
        if (!alive)
            co_return ActionResult();
        _steps = stepsOf(e.body);
        _renderSteps();
        if (!_steps->isEmpty())
            co_return ActionResult::refused(failed);
        throw;
    }
}

// Needs no code and no confirmation, as it sends neither the branch nor a code.
QCoro::Task<> ZatcaBody::selftest()
{
    if (!_busy.isEmpty())
        co_return;
    if (!_services.connectivity().online()) {
        showSnack(this, u"يحتاج إنترنت"_s, true);
        co_return;
    }
    _steps.reset();
    _renderSteps();
    QCoro::Task<ActionResult> work = _runSelftest();
    const std::function<void(bool)> busy = [this](bool on) { _setBusy(on ? u"selftest"_s : QString()); };
    co_await ui::finishAction(this, busy, std::move(work));
}

// Like _linkBranch() it shows the steps before judging the reply, but it has no handler of its
// own, so an ApiException goes straight to the awaiting caller. The branch data is not reloaded
// afterwards.
QCoro::Task<ActionResult> ZatcaBody::_runSelftest()
{
    auto alive = ui::alive(this);
    const QString function = u"zatca-einvoice"_s;
    const QJsonObject params{{u"action"_s, u"selftest"_s}};
    const QJsonValue reply = co_await _services.api().callFunction(function, params, true, std::chrono::seconds(90));
    if (!alive)
        co_return ActionResult();
    _steps = stepsOf(reply);
    _renderSteps();
    if (objectOf(reply).value("ok"_L1) != QJsonValue(true))
        co_return ActionResult::refused(u"فشل الاختبار — راجع الخطوات"_s);
    showSnack(this, u"نجح الاختبار على بيئة الهيئة ✓"_s);
    co_return ActionResult();
}

// Works on its own copy of the row, which stays valid across the waits.
QCoro::Task<> ZatcaBody::resend(QJsonObject row)
{
    if (!_busy.isEmpty())
        co_return;
    if (!_services.connectivity().online()) {
        showSnack(this, u"يحتاج إنترنت"_s, true);
        co_return;
    }
    // A credit note's id comes before the order's: a row with both "c1" and "o1" sends "c1". A row
    // with neither is left alone without a message.
    const std::optional<QString> id = textOrNone(row.value("credit_note_id"_L1)) ? textOrNone(row.value("credit_note_id"_L1))
                                                                           : textOrNone(row.value("order_id"_L1));
    if (!id)
        co_return;
    // The row's own id, not the one sent, marks which document is busy. The "?" stands in when it
    // is missing, because an empty string would mean idle.
    const QString busyId = textOrNone(row.value("id"_L1)).value_or(u"?"_s);
    // Only the exact text "credit" selects a credit note; a missing or different kind is issued as
    // an invoice.
    const EinvoiceDoc doc = row.value("doc_kind"_L1) == QJsonValue(u"credit"_s) ? EinvoiceDoc::credit : EinvoiceDoc::invoice;
    const QJsonObject params = einvoiceIssueParams(doc, *id);
    QCoro::Task<ActionResult> work = _issue(params);
    const std::function<void(bool)> busy = [this, busyId](bool on) { _setBusy(on ? busyId : QString()); };
    co_await ui::finishAction(this, busy, std::move(work));
}

// Shows the label of the status that came back, or a general "done" when it has none, then reloads
// so the list and the counters reflect the attempt.
QCoro::Task<ActionResult> ZatcaBody::_issue(QJsonObject params)
{
    auto alive = ui::alive(this);
    const QString function = u"zatca-einvoice"_s;
    const QJsonValue reply = co_await _services.api().callFunction(function, params);
    if (!alive)
        co_return ActionResult();
    const std::optional<QString> status = textOrNone(objectOf(reply).value("status"_L1));
    showSnack(this, einvoiceStatusLabel(status).value_or(u"تم"_s));
    co_await _reload();
    co_return ActionResult();
}
