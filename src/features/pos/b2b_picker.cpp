/*
 * Lets the cashier pick a company as the buyer of a tax invoice. CompanyListModel keeps the
 * companies out of all customers, CompanyFilter narrows them by the search text, and
 * CompanyDelegate paints each one as a card from the model's roles. A click goes to choose(),
 * which takes the row as shown, checks choosableRole, stores a copy of the customer and accepts.
 * pickBuyer wraps this for coroutines and reads the stored customer only after an accepted close.
 * Rows of the list are rows of the filter and have to be mapped before the model is asked.
 */
#include "features/pos/b2b_picker.h"

#include "app/app_services.h"
#include "core/format.h"
#include "ui/theme.h"
#include "services/business_profile.h"
#include "services/customer_directory.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/text.h"
#include "ui/laid_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

bool contains(const std::optional<QString> &value, const QString &query)
{
    // An absent value is searched as empty text. It cannot match, because companyMatches deals
    // with an empty query before it calls this.
    return value.value_or(QString()).contains(query, Qt::CaseSensitive);
}

// One company as a flat card: the name, its number left to right, what is missing in amber, and a green
// check when it can be the buyer.
class CompanyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The taller card has room for the third line, the amber one. paint() decides by the same
        // role, so the two must stay in step.
        return {400, index.data(CompanyListModel::missingRole).toString().isEmpty() ? 72 : 94};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ThemeColors &c = currentTheme().colors;
        // The view paints its items with one painter, so the pen, font and hints changed here are
        // put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Four pixels off the top and bottom leave a gap of eight between two cards.
        const QRectF card = QRectF(option.rect).adjusted(1, 4, -1, -4);
        QPainterPath path;
        path.addRoundedRect(card, 18, 18);
        p->fillPath(path, c.surface);
        p->setPen(QPen(c.outline, 1));
        p->drawPath(path);

        const QRect inner = card.toRect().adjusted(16, 10, -16, -10);
        const bool rtl = option.direction == Qt::RightToLeft;
        const QString missing = index.data(CompanyListModel::missingRole).toString();
        QRect text = inner;
        if (missing.isEmpty()) {
            const QPixmap check = icons::pixmap(icons::checkCircle, 22, tone::green, p->device()->devicePixelRatioF());
            // The check sits at the end edge, which is the left one in right to left. The text
            // gives up 30 pixels on that same side to stay clear of the 22 pixel icon.
            const QRect at(rtl ? inner.left() : inner.right() - 22, inner.center().y() - 11, 22, 22);
            p->drawPixmap(at, check);
            text.adjust(rtl ? 30 : 0, 0, rtl ? 0 : -30, 0);
        }
        // Sides as seen: the painter would mirror a relative side again in right to left.
        const Qt::Alignment start = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(c.onSurface);
        // The bold line height is the step for all the lines, so the name, the number and the
        // amber text keep even distances.
        const int line = QFontMetrics(bold).height();
        QRect row(text.left(), text.top(), text.width(), line);
        ui::drawElidedText(p, row, start, index.data(Qt::DisplayRole).toString());
        p->setFont(option.font);
        p->setPen(c.muted);
        row.translate(0, line + 2);
        ui::drawText(p, row, start, index.data(CompanyListModel::subtitleRole).toString());
        if (!missing.isEmpty()) {
            row.translate(0, line + 2);
            p->setPen(tone::amber);
            ui::drawElidedText(p, row, start, missing);
        }
        p->restore();
    }
};

} // namespace

bool companyMatches(const Customer &c, const QString &query)
{
    if (query.isEmpty())
        return true;
    return c.name.contains(query, Qt::CaseSensitive) || contains(c.legalName, query) || contains(c.vatNumber, query) ||
           contains(c.crNumber, query) || contains(c.phone, query);
}

CompanyListModel::CompanyListModel(bool branchAllowsCompanies, QObject *parent)
    : QAbstractListModel(parent), _allowed(branchAllowsCompanies)
{
}

// Customers who are not companies are left out, so a row here is not a position in the list passed
// in.
void CompanyListModel::setCustomers(const QList<Customer> &all)
{
    beginResetModel();
    _rows.clear();
    for (const Customer &c : all)
        if (c.isCompany())
            _rows.append(c);
    endResetModel();
}

int CompanyListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant CompanyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Customer &c = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.displayName();
    // Without a VAT number the line reads "CR " and the registration number, or just "CR " when
    // that is absent too.
    case subtitleRole:
        // An empty VAT number still counts as present here; the missing line says what the invoice lacks.
        return ltr(c.vatNumber ? *c.vatNumber : u"CR "_s + c.crNumber.value_or(QString()));
    case missingRole: {
        const QStringList missing = c.b2bMissing();
        return missing.isEmpty() ? QString() : u"ناقص: "_s + missing.join(u"، "_s);
    }
    // When the branch does not take company invoices this is false for every row: the companies
    // are still listed, but none can be chosen.
    case choosableRole:
        return _allowed && c.b2bMissing().isEmpty();
    default:
        return {};
    }
}

void CompanyFilter::setQuery(const QString &query)
{
    _query = query;
    // Makes the proxy ask filterAcceptsRow again; without it the list would keep the rows of the
    // previous query.
    invalidateFilter();
}

bool CompanyFilter::filterAcceptsRow(int row, const QModelIndex &) const
{
    // The cast is not checked at run time, so this filter may only be set on a CompanyListModel.
    const auto *model = static_cast<const CompanyListModel *>(sourceModel());
    return companyMatches(model->at(row), _query);
}

B2BPicker::B2BPicker(QWidget *context, AppServices &services) : ui::ModalDialog(context, Placement::center, 508)
{
    setObjectName(u"b2bPicker"_s);
    QVBoxLayout *b = body();
    b->addWidget(ui::label(u"فاتورة ضريبية لمنشأة (B2B)"_s, textRole::titleLarge, surface()));

    auto *content = new QWidget(surface());
    // The size is fixed so that the dialog does not jump when the list and the empty state change
    // places.
    content->setFixedSize(460, 460);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // Only a branch without company invoices gets the notice; otherwise _notice stays null and
    // notice() returns null.
    if (!services.business().supportsB2B()) {
        _notice = ui::label(u"الفرع مربوط بالهيئة للفواتير المبسطة فقط — فعّل \"فواتير الشركات\" من الموقع وأعد الربط."_s,
                            textRole::bodySmall, content);
        _notice->setObjectName(u"b2bNotice"_s);
        QColor tint = tone::amber;
        tint.setAlphaF(0.12);
        _notice->setStyleSheet(u"background: %1; color: %2; border-radius: 10px; padding: 8px;"_s
                                   .arg(tint.name(QColor::HexArgb), tone::amber.name()));
        col->addWidget(_notice);
    }
    auto *info = ui::label(u"تصدر باسم المنشأة المشترية وعنوانها الوطني، وتُعتمد من الهيئة قبل تسليمها (تحتاج إنترنت)."_s,
                           textRole::bodySmall, content);
    ui::setMuted(info);
    col->addWidget(info);
    _search = new LabeledField({.label = u"اسم المنشأة أو الرقم الضريبي"_s, .icon = icons::search}, content);
    _search->setObjectName(u"b2bSearch"_s);
    col->addWidget(_search);

    _model = new CompanyListModel(services.business().supportsB2B(), this);
    // The customers are read once, as the picker opens. A customer added while it is open does not
    // appear until it is opened again.
    _model->setCustomers(services.customers().customers());
    _filter = new CompanyFilter(this);
    _filter->setSourceModel(_model);
    _list = new QListView(content);
    _list->setObjectName(u"b2bList"_s);
    _list->setModel(_filter);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    _list->setItemDelegate(new CompanyDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A click chooses and closes at once, so there is no selected state to show.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setStyleSheet(u"QListView { background: transparent; }"_s);
    col->addWidget(_list, 1);
    _empty = new ui::EmptyState({.icon = icons::business,
                             .title = u"لا يوجد عملاء منشآت"_s,
                             .message = u"أضف العميل برقمه الضريبي وعنوانه من قسم العملاء"_s},
                            content);
    _empty->setObjectName(u"b2bEmpty"_s);
    col->addWidget(_empty, 1);
    b->addWidget(content, 0, Qt::AlignHCenter);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *close = new QPushButton(u"إغلاق"_s, surface());
    close->setObjectName(u"b2bClose"_s);
    close->setProperty("variant", u"text"_s);
    actions->addWidget(close);
    b->addLayout(actions);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(_search->edit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        // Spaces around a typed or pasted number would prevent a match, so they are cut off. The
        // filter has to run before _refresh, which counts the rows left.
        _filter->setQuery(text.trimmed());
        _refresh();
    });
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    _refresh();
}

void B2BPicker::_refresh()
{
    // Counts the filtered rows, so the empty state also stands in for a search that matches
    // nothing, not only for a shop without companies.
    const bool any = _filter->rowCount() > 0;
    _list->setVisible(any);
    _empty->setVisible(!any);
}

void B2BPicker::choose(int row)
{
    // A row outside the list, such as -1, gives an invalid index and is ignored like a company
    // that cannot be chosen.
    const QModelIndex index = _filter->index(row, 0);
    if (!index.isValid() || !index.data(CompanyListModel::choosableRole).toBool())
        return;
    // The row is mapped first: when the query hides the model's rows 0 and 1, shown row 0 is row 2
    // of the model. The copy is stored before accept(), so it is there when the waiting coroutine
    // goes on.
    _chosen = _model->at(_filter->mapToSource(index).row());
    accept();
}

QCoro::Task<std::optional<Customer>> pickBuyer(QWidget *context, AppServices &services)
{
    QPointer<B2BPicker> picker = new B2BPicker(context, services);
    const int result = co_await ui::showModal(picker);
    std::optional<Customer> chosen;
    if (picker) {
        // The picker may have been destroyed during the wait; that counts as no choice, like a
        // rejected close. The customer is copied out before the picker is deleted.
        if (result == QDialog::Accepted)
            chosen = picker->chosen();
        picker->deleteLater();
    }
    co_return chosen;
}
