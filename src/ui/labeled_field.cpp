/*
 * Paints a line edit with a floating label and wraps it in a form field with a validator and an
 * error line. The label is drawn over what QLineEdit has painted, its place and colour taken from
 * the focus, the text and the "error" property. validate() sets that property and the error line
 * together, and once the error line shows, each edit by the user validates again.
 */
#include "ui/labeled_field.h"

#include "ui/theme.h"
#include "ui/text.h"
#include "ui/theme_watch.h"
#include "ui/laid_text.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

FloatingLineEdit::FloatingLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // Room above the text for the floated label.
    setTextMargins(0, 14, 0, 0);
}

void FloatingLineEdit::setLabel(const QString &label)
{
    _label = label;
    setAccessibleName(label);
    update();
}

void FloatingLineEdit::setHint(const QString &hint)
{
    _hint = hint;
    // The placeholder is set only while the field has the focus; without it an empty field shows
    // its label in the same place, and the two would overlap.
    if (hasFocus())
        setPlaceholderText(hint);
}

QSize FloatingLineEdit::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    s.setHeight(std::max(s.height(), currentTheme().px(58)));
    return s;
}

QSize FloatingLineEdit::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    s.setHeight(std::max(s.height(), currentTheme().px(58)));
    return s;
}

void FloatingLineEdit::focusInEvent(QFocusEvent *e)
{
    setPlaceholderText(_hint);
    QLineEdit::focusInEvent(e);
}

void FloatingLineEdit::focusOutEvent(QFocusEvent *e)
{
    setPlaceholderText(QString());
    QLineEdit::focusOutEvent(e);
}

void FloatingLineEdit::paintEvent(QPaintEvent *e)
{
    // The base class paints the frame and text first, so the label lands on top.
    QLineEdit::paintEvent(e);
    if (_label.isEmpty())
        return;
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The icons of the field's actions sit at its edges; the label keeps clear of them.
    int startInset = 15, endInset = 15;
    const bool rtlUi = QApplication::layoutDirection() == Qt::RightToLeft;
    for (QAction *a : actions()) {
        (void)a;
        // One action or several reserve the same 45 pixels on both sides.
        startInset = endInset = 15 + 30;
    }
    const QRect area = rect().adjusted(rtlUi ? endInset : startInset, 0, rtlUi ? -startInset : -endInset, 0);
    // Qt draws no placeholder in a centred field that has the focus; the hint is drawn here in its place.
    if (text().isEmpty() && hasFocus() && (alignment() & Qt::AlignHCenter) && !_hint.isEmpty()) {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this) - textMargins();
        p.setFont(font());
        p.setPen(palette().color(QPalette::PlaceholderText));
        ui::drawText(&p, contents, Qt::AlignCenter, _hint);
    }
    // The label is a caption: the spacing of the field's own text (a code's spaced digits) is not its.
    QFont f = font();
    f.setLetterSpacing(QFont::PercentageSpacing, 100);
    f.setWordSpacing(0);
    QColor ink = hasFocus() ? t.colors.primary : t.colors.muted;
    if (property("error").toBool())
        ink = tone::red;
    QRect box;
    if (floated()) {
        f.setPixelSize(t.px(12));
        box = QRect(area.left(), 7, area.width(), t.px(16));
    } else {
        // A resting label is always muted: this overrides both the focus colour and the error red
        // chosen above, which show only on a floated label.
        ink = t.colors.muted;
        f.setPixelSize(t.px(15));
        box = area;
    }
    p.setFont(f);
    p.setPen(ink);
    // AlignAbsolute keeps the side as chosen; without it a right-to-left text direction would swap
    // AlignRight back to the left.
    const Qt::Alignment side = Qt::AlignAbsolute | (rtlUi ? Qt::AlignRight : Qt::AlignLeft);
    QTextOption opt(side | Qt::AlignVCenter);
    opt.setTextDirection(QApplication::layoutDirection());
    p.drawText(box, p.fontMetrics().elidedText(_label, Qt::ElideRight, box.width()), opt);
}

} // namespace ui

LabeledField::LabeledField(Args args, QWidget *parent)
    : QWidget(parent), _validator(std::move(args.validator)), _autofocus(args.autofocus)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    _edit = new ui::FloatingLineEdit(this);
    _edit->setLabel(args.label);
    _edit->setHint(args.hint);
    // E-mail addresses, numbers and phone numbers read left to right even in the Arabic interface.
    const bool latin = args.keyboard == Keyboard::email || args.keyboard == Keyboard::number ||
                       args.keyboard == Keyboard::decimal || args.keyboard == Keyboard::phone;
    if (args.ltr || latin)
        _edit->setLayoutDirection(Qt::LeftToRight);
    if (args.maxLength)
        _edit->setMaxLength(*args.maxLength);
    if (args.obscure)
        _edit->setEchoMode(QLineEdit::Password);
    // These are hints for input methods such as on-screen keyboards and do not filter typed text;
    // rejecting a wrong value is the validator's job.
    switch (args.keyboard) {
    case Keyboard::email:
        _edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        break;
    case Keyboard::number:
        _edit->setInputMethodHints(Qt::ImhDigitsOnly);
        break;
    case Keyboard::decimal:
        _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        break;
    case Keyboard::phone:
        _edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        break;
    case Keyboard::password:
        _edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        break;
    case Keyboard::text:
        break;
    }
    if (args.icon) {
        // "Before" the field is its reading start in the interface's direction.
        const bool sameDirection = _edit->layoutDirection() == QApplication::layoutDirection();
        // Leading and trailing follow the field's own direction. A left-to-right e-mail field in
        // an Arabic interface needs TrailingPosition to put the icon on the right, where reading
        // starts.
        QAction *a = _edit->addAction(QIcon(), sameDirection ? QLineEdit::LeadingPosition : QLineEdit::TrailingPosition);
        ui::themed(a, [a, g = *args.icon] { a->setIcon(icons::icon(g, currentTheme().colors.muted, 20)); });
    }
    // Enter passes on the text as it stands; validate() is not called first.
    if (args.onSubmitted)
        connect(_edit, &QLineEdit::returnPressed, this, [this, f = std::move(args.onSubmitted)] { f(_edit->text()); });
    col->addWidget(_edit);
    _error = new QLabel(this);
    _error->setProperty("errorText", true);
    _error->setWordWrap(true);
    _error->hide();
    col->addWidget(_error);
    // textEdited fires for the user's edits, not for setText, so a text set from code leaves an
    // old error showing until the next edit or validate(). A field with no error yet is not
    // checked while it is being typed into.
    connect(_edit, &QLineEdit::textEdited, this, [this] {
        if (!_error->isHidden())
            validate();
    });
}

QAction *LabeledField::addEndAction(const QIcon &icon)
{
    const bool sameDirection = _edit->layoutDirection() == QApplication::layoutDirection();
    return _edit->addAction(icon, sameDirection ? QLineEdit::TrailingPosition : QLineEdit::LeadingPosition);
}

bool LabeledField::validate()
{
    // Without a validator every text is valid. An empty string returned by the validator still
    // counts as an error, since only nullopt means valid.
    const std::optional<QString> error = _validator ? _validator(_edit->text()) : std::nullopt;
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    _edit->setProperty("error", error.has_value());
    // Style sheet rules that depend on a property are not evaluated again when it changes, so the
    // field is repolished.
    ui::repolish(_edit);
    return !error;
}

QString LabeledField::errorText() const
{
    // isHidden() tells whether the label itself was hidden, so the error can be read even while
    // the form is not on screen.
    return _error->isHidden() ? QString() : _error->text();
}

void LabeledField::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (_autofocus && !_focusedOnce) {
        _focusedOnce = true;
        // Focus waits for the event loop, after the show event is done, and is taken only at the
        // first show. With _edit as context, the call is dropped if the field is deleted first.
        QTimer::singleShot(0, _edit, [e = _edit] { e->setFocus(Qt::OtherFocusReason); });
    }
}
