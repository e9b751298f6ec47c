#include "ui/number_text.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ui {

std::optional<int> digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0x0660 && u <= 0x0669) // ٠-٩
        return u - 0x0660;
    if (u >= 0x06F0 && u <= 0x06F9) // ۰-۹
        return u - 0x06F0;
    return std::nullopt;
}

std::optional<double> readNumber(const QString &text)
{
    const QString t = text.trimmed();
    QString latin;
    latin.reserve(t.size());
    bool digits = false, separator = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (const std::optional<int> d = digitValue(c)) {
            latin += QChar(u'0' + *d);
            digits = true;
        } else if (c == u'.' || c == u',' || c == QChar(0x066B)) { // ٫, the Arabic decimal separator
            if (separator)
                return std::nullopt;
            separator = true;
            latin += u'.';
        } else if (c == u'-' && i == 0) {
            latin += u'-';
        } else {
            return std::nullopt;
        }
    }
    // A lone "-" or "." gets this far without a digit and gives none.
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = latin.toDouble(&ok);
    // Enough digits to overflow a double give none rather than infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void limitToNumber(QLineEdit *edit)
{
    static const QRegularExpression allowed(u"[0-9٠-٩۰-۹.,٫]*"_s);
    edit->setValidator(new QRegularExpressionValidator(allowed, edit));
}

} // namespace ui
