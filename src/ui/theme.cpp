#include "ui/theme.h"

#include "printing/fonts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QColor argb(quint32 v)
{
    return QColor::fromRgba(v);
}

QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// The style sheet of every shared control. Sizes are logical pixels scaled by the text scale; colours
// come from the theme only, so light and dark differ in nothing but these values.
QString styleSheetOf(const Theme &t)
{
    const ThemeColors &c = t.colors;
    const auto px = [&](double v) { return QString::number(t.px(v)) + u"px"_s; };
    QString s;
    const auto rule = [&s](const QString &text) { s += text + QLatin1Char('\n'); };

    // Text styles.
    rule(u"*[textRole=\"display\"] { font-size: %1; font-weight: 900; }"_s.arg(px(32)));
    rule(u"*[textRole=\"headline\"] { font-size: %1; font-weight: 900; }"_s.arg(px(24)));
    rule(u"*[textRole=\"titleLarge\"] { font-size: %1; font-weight: 900; }"_s.arg(px(22)));
    rule(u"*[textRole=\"titleMedium\"] { font-size: %1; font-weight: 700; }"_s.arg(px(16)));
    rule(u"*[textRole=\"titleSmall\"] { font-size: %1; font-weight: 700; }"_s.arg(px(14)));
    rule(u"*[textRole=\"body\"] { font-size: %1; }"_s.arg(px(14)));
    rule(u"*[textRole=\"bodySmall\"] { font-size: %1; }"_s.arg(px(12)));
    rule(u"*[textRole=\"labelLarge\"] { font-size: %1; font-weight: 700; }"_s.arg(px(14)));
    rule(u"*[textRole=\"labelSmall\"] { font-size: %1; font-weight: 700; }"_s.arg(px(11)));
    rule(u"*[muted=\"true\"] { color: %1; }"_s.arg(css(c.muted)));
    rule(u"QLabel[errorText=\"true\"] { color: %1; font-weight: 700; }"_s.arg(css(tone::red)));
    rule(u"QToolTip { color: %1; background-color: %2; border: none; padding: 6px 8px; "
                        "border-radius: 6px; }"_s
             .arg(css(c.surface), css(withAlpha(c.onSurface, 0.92))));

    // Cards: radius 18, one-pixel outline, no shadow. A class in a namespace is named with "--" for "::".
    rule(u"ui--Card { background-color: %1; border: 1px solid %2; border-radius: 18px; }"_s
             .arg(css(c.surface), css(c.outline)));

    // Buttons: filled (default), outlined, text, danger; icon buttons are tool buttons. An icon and its
    // label are laid out as one group: the icon at the reading start, the label right after it. Without a
    // text-align the style places the label at the far side of the icon in right-to-left buttons. No
    // min-width: it would let a layout squeeze a button below its label and icon (the label then runs under
    // the icon); a button is as wide as its content and padding.
    rule(u"QPushButton { background-color: %1; color: %2; border: none; border-radius: 14px; "
                        "min-height: 50px; padding: 0px 20px; font-size: %3; font-weight: 700; text-align: center; }"_s
             .arg(css(c.primary), css(c.onPrimary), px(16)));
    rule(u"QPushButton:hover { background-color: %1; }"_s.arg(css(c.primaryHover)));
    rule(u"QPushButton:pressed { background-color: %1; }"_s.arg(css(c.primaryPressed)));
    rule(u"QPushButton:disabled { background-color: %1; color: %2; }"_s
             .arg(css(withAlpha(c.onSurface, 0.12)), css(withAlpha(c.onSurface, 0.45))));
    rule(u"QPushButton[busy=\"true\"], QPushButton[busy=\"true\"]:disabled { background-color: %1; }"_s.arg(css(withAlpha(c.primary, 0.7))));
    rule(u"QPushButton[danger=\"true\"] { background-color: %1; color: white; }"_s.arg(css(tone::red)));
    rule(u"QPushButton[danger=\"true\"]:hover { background-color: %1; }"_s.arg(css(c.errorHover)));
    rule(u"QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1; "
                        "border: 1px solid %2; min-height: 48px; font-size: %3; }"_s
             .arg(css(c.primary), css(c.outline), px(14)));
    rule(u"QPushButton[variant=\"outlined\"]:hover { background-color: %1; }"_s
             .arg(css(withAlpha(c.primary, 0.08))));
    rule(u"QPushButton[variant=\"text\"] { background-color: transparent; color: %1; "
                        "min-height: 40px; padding: 0px 12px; font-size: %2; }"_s
             .arg(css(c.primary), px(14)));
    rule(u"QPushButton[variant=\"text\"]:hover { background-color: %1; }"_s
             .arg(css(withAlpha(c.primary, 0.08))));
    rule(u"QPushButton[variant=\"outlined\"]:disabled, QPushButton[variant=\"text\"]:disabled "
                        "{ background-color: transparent; color: %1; }"_s
             .arg(css(withAlpha(c.onSurface, 0.38))));
    rule(u"QToolButton { background-color: transparent; border: none; border-radius: 20px; "
                        "padding: 6px; color: %1; }"_s
             .arg(css(c.onSurface)));
    rule(u"QToolButton:hover { background-color: %1; }"_s.arg(css(withAlpha(c.onSurface, 0.08))));
    rule(u"QToolButton:pressed { background-color: %1; }"_s.arg(css(withAlpha(c.onSurface, 0.14))));

    // Text fields: filled, inner spacing 14, outline border, primary when focused, red on error.
    rule(u"QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit "
                        "{ background-color: %1; color: %2; border: 1px solid %3; border-radius: 14px; "
                        "padding: 14px; font-size: %4; selection-background-color: %5; selection-color: %6; }"_s
             .arg(css(c.fieldFill), css(c.onSurface), css(c.outline), px(15), css(c.primary), css(c.onPrimary)));
    rule(u"QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, "
                        "QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus { border: 2px solid %1; }"_s
             .arg(css(c.primary)));
    rule(u"QLineEdit[error=\"true\"] { border: 1px solid %1; }"_s.arg(css(tone::red)));
    // The marks drawn for this theme: the check on the primary colour, the drop-down's chevron in muted ink.
    const QString marks = t.brightness == Brightness::dark ? u"dark"_s : u"light"_s;
    // Drop-downs open as a list of their own (not a menu), on a rounded card with rows of the theme's ink.
    rule(u"QComboBox { combobox-popup: 0; }"_s);
    rule(u"QComboBox::drop-down { border: none; width: 28px; }"_s);
    rule(u"QComboBox::down-arrow { image: url(:/assets/images/chevron-%1.png); width: 16px; height: 16px; }"_s.arg(marks));
    rule(u"QComboBoxPrivateContainer { background: transparent; border: none; }"_s);
    rule(u"QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3; border-radius: 12px; "
                        "padding: 6px; outline: none; selection-background-color: %4; selection-color: %2; }"_s
             .arg(css(c.surface), css(c.onSurface), css(c.outline), css(c.primaryContainer)));
    rule(u"QComboBox QAbstractItemView::item { min-height: 40px; padding: 0px 12px; border-radius: 8px; color: %1; }"_s
             .arg(css(c.onSurface)));
    rule(u"QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover "
                        "{ background-color: %1; color: %2; }"_s
             .arg(css(c.primaryContainer), css(c.onSurface)));

    // Dividers: outline colour, one pixel.
    rule(u"QFrame[divider=\"true\"] { background-color: %1; border: none; min-height: 1px; "
                        "max-height: 1px; }"_s
             .arg(css(c.outline)));

    // Scrolling areas show what is under them.
    rule(u"QScrollArea { background: transparent; border: none; }"_s);
    rule(u"QScrollArea > QWidget > QWidget[transparent=\"true\"] { background: transparent; }"_s);
    rule(u"QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"_s);
    rule(u"QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"_s);
    rule(u"QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; min-width: 24px; }"_s
             .arg(css(withAlpha(c.onSurface, 0.25))));
    rule(u"QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"_s);
    rule(u"QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s);

    // Dialogs (radius 22), bottom sheets (top corners 24), floating messages (radius 14).
    rule(u"#dialogSurface { background-color: %1; border-radius: 22px; }"_s.arg(css(c.surface)));
    rule(u"#sheetSurface { background-color: %1; border-top-left-radius: 24px; "
                        "border-top-right-radius: 24px; }"_s
             .arg(css(c.surface)));
    rule(u"#sheetHandle { background-color: %1; border-radius: 2px; }"_s
             .arg(css(withAlpha(c.muted, 0.4))));
    rule(u"#snack { background-color: %1; color: %2; border-radius: 14px; padding: 14px 18px; "
                        "font-size: %3; font-weight: 600; }"_s
             .arg(css(c.snack), css(c.onSnack), px(14)));
    rule(u"#snack[error=\"true\"] { background-color: %1; color: white; }"_s.arg(css(tone::red)));

    // Title bars of the pages: page colour, on-surface text, 20 at the heaviest weight.
    rule(u"#appBar { background-color: %1; }"_s.arg(css(c.background)));
    rule(u"#appBarTitle { font-size: %1; font-weight: 900; color: %2; }"_s.arg(px(20), css(c.onSurface)));

    // Progress bars: thin, primary.
    rule(u"QProgressBar { background-color: %1; border: none; max-height: 3px; min-height: 3px; }"_s
             .arg(css(c.primaryContainer)));
    rule(u"QProgressBar::chunk { background-color: %1; }"_s.arg(css(c.primary)));

    // Tab bars of the section pages.
    rule(u"QTabBar::tab { background: transparent; color: %1; padding: 10px 16px; font-weight: 700; "
                        "border: none; border-bottom: 2px solid transparent; }"_s
             .arg(css(c.muted)));
    rule(u"QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }"_s.arg(css(c.primary)));
    // Check boxes: a rounded box in muted ink, filled with the primary colour and a check when on.
    rule(u"QCheckBox, QRadioButton { spacing: 8px; color: %1; }"_s.arg(css(c.onSurface)));
    rule(u"QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid %1; border-radius: 6px; "
                        "background-color: %2; }"_s
             .arg(css(c.muted), css(c.surface)));
    rule(u"QCheckBox::indicator:hover { border-color: %1; }"_s.arg(css(c.primary)));
    rule(u"QCheckBox::indicator:checked { border-color: %1; background-color: %1; "
                        "image: url(:/assets/images/check-%2.png); }"_s
             .arg(css(c.primary), marks));
    rule(u"QCheckBox::indicator:disabled { border-color: %1; background-color: transparent; }"_s
             .arg(css(withAlpha(c.onSurface, 0.3))));
    rule(u"QCheckBox::indicator:checked:disabled { background-color: %1; }"_s.arg(css(withAlpha(c.onSurface, 0.3))));
    return s;
}

QPalette paletteOf(const ThemeColors &c)
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        const QColor text = off ? withAlpha(c.onSurface, 0.38) : c.onSurface;
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, c.fieldFill);
        p.setColor(group, QPalette::AlternateBase, c.surfaceContainer);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, tone::red);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::LinkVisited, c.primary);
        p.setColor(group, QPalette::PlaceholderText, withAlpha(c.muted, 0.7));
        p.setColor(group, QPalette::ToolTipBase, c.onSurface);
        p.setColor(group, QPalette::ToolTipText, c.surface);
        p.setColor(group, QPalette::Light, c.surface);
        p.setColor(group, QPalette::Midlight, c.surfaceContainer);
        p.setColor(group, QPalette::Mid, c.outline);
        p.setColor(group, QPalette::Dark, c.outlineVariant);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    return p;
}

// Empty until the root puts a theme in force, so that the start builds one theme, not a light one first.
std::optional<Theme> &current()
{
    static std::optional<Theme> t;
    return t;
}

} // namespace

int Theme::px(double logical) const
{
    return int(std::lround(logical * textScale));
}

ThemeColors themeColors(Brightness b)
{
    const bool light = b == Brightness::light;
    ThemeColors c;
    c.primary = argb(light ? 0xFF4F7360 : 0xFF8DB59B);
    // White on the light dark-theme green reads at 2.3:1; the deep page green reads at 8:1.
    c.onPrimary = light ? QColor(Qt::white) : argb(0xFF0E1513);
    c.secondary = argb(0xFF3CBEA4);
    c.error = argb(0xFFC0392B);
    c.tertiary = argb(0xFFD98880);
    c.surface = light ? QColor(Qt::white) : argb(0xFF151F1C);
    c.onSurface = argb(light ? 0xFF2C3E50 : 0xFFE7ECEF);
    c.muted = argb(light ? 0xFF6B7785 : 0xFF9AA6AE);
    c.primaryContainer = argb(light ? 0xFFE6EFE9 : 0xFF233A2F);
    c.outline = argb(light ? 0xFFE4DED2 : 0xFF26332F);
    c.background = argb(light ? 0xFFF4F1EA : 0xFF0E1513);
    c.fieldFill = argb(light ? 0xFFF9F7F2 : 0xFF1A2622);
    // The dark rail a step lighter than the page and the cards, so that it stands apart from them.
    c.rail = argb(light ? 0xFF2C3E50 : 0xFF213530);
    // The further tones keep to the warm light and the deep green-black dark palette.
    c.secondaryContainer = argb(light ? 0xFFD8F3EC : 0xFF1D3A33);
    c.surfaceContainer = argb(light ? 0xFFF1EDE4 : 0xFF18241F);
    c.surfaceContainerHigh = argb(light ? 0xFFEAE5DA : 0xFF1E2B27);
    c.outlineVariant = argb(light ? 0xFFD2CBBD : 0xFF33423D);
    c.primaryHover = c.primary.lighter(110);
    c.primaryPressed = c.primary.darker(110);
    c.errorHover = c.error.lighter(108);
    c.snack = light ? QColor(0x2F, 0x33, 0x36) : c.onSurface;
    c.onSnack = light ? QColor(0xF2, 0xF1, 0xEE) : c.surface;
    return c;
}

Theme buildTheme(Brightness brightness, double textScale)
{
    Theme t;
    t.brightness = brightness;
    t.textScale = textScale;
    t.colors = themeColors(brightness);
    t.font = QFont(fonts::cairo);
    t.font.setFamilies({fonts::cairo, fonts::riyal});
    t.font.setPixelSize(t.px(14));
    t.font.setStyleStrategy(QFont::PreferAntialias);
    t.palette = paletteOf(t.colors);
    t.styleSheet = styleSheetOf(t);
    return t;
}

double clampTextScale(std::optional<double> scale)
{
    if (!scale || !std::isfinite(*scale))
        return 1.0;
    return std::clamp(*scale, 0.9, 1.25);
}

const Theme &currentTheme()
{
    std::optional<Theme> &t = current();
    if (!t)
        t = buildTheme(Brightness::light);
    return *t;
}

void setCurrentTheme(const Theme &theme)
{
    current() = theme;
}
