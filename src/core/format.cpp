#include "core/format.h"

#include <charconv>
#include <cmath>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Locale-free fixed-point text of v, rounding the exact stored value. to_chars settles an exact tie
// (v = odd / 2^(decimals+1), such as 0.125 at two decimals) to even; like every rounding of this
// system it goes away from zero instead. A tie has exactly one more decimal than asked, a 5: it is
// written exactly and rounded up in the text, since nudging the value would jump a whole rounding step
// where one unit of its last place is larger than the step.
std::string fixed(double v, int decimals)
{
    char buf[400];
    const double scaled = std::ldexp(v, decimals + 1);
    if (!std::isfinite(scaled) || scaled != std::trunc(scaled) || std::fmod(scaled, 2.0) == 0.0) {
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        return std::string(buf, res.ptr);
    }
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals + 1);
    std::string text(buf, res.ptr - 1); // without the final 5
    if (decimals == 0)
        text.pop_back(); // the point
    // One unit up in the last kept place, carrying leftwards over nines.
    size_t i = text.size();
    while (i > 0) {
        char &c = text[--i];
        if (c == '.' || c == '-')
            continue;
        if (c != '9') {
            ++c;
            return text;
        }
        c = '0';
    }
    text.insert(text.front() == '-' ? 1 : 0, 1, '1');
    return text;
}

QString _p(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

QString datePart(const QDate &d)
{
    return QString::number(d.year()) + u'-' + _p(d.month()) + u'-' + _p(d.day());
}

} // namespace

QString money(double v, bool symbol)
{
    const bool negative = v < 0;
    const std::string text = fixed(std::fabs(v), 2);
    const size_t point = text.find('.');
    if (point == std::string::npos) // "inf" or "nan"
        return QString::fromStdString(text);
    const std::string whole = text.substr(0, point);
    std::string out;
    if (negative)
        out += '-';
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    out += text.substr(point);
    QString result = QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
    if (symbol)
        result += u" \u20C1"_s;
    return result;
}

QString qty(double x)
{
    if (x == std::round(x))
        return QString::fromStdString(fixed(x + 0.0, 0)); // + 0.0 turns -0 into 0
    std::string text = fixed(x, 3);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return QString::fromStdString(text);
}

QDateTime ksa(const QDateTime &t)
{
    return t.toUTC().addSecs(3 * 3600);
}

QString dateKsa(const QDateTime &t)
{
    return datePart(ksa(t).date());
}

QString dateTimeKsa(const QDateTime &t)
{
    const QDateTime u = ksa(t);
    return datePart(u.date()) + u"  "_s + _p(u.time().hour()) + u':' + _p(u.time().minute());
}

QString isoDate(const QDate &d)
{
    return datePart(d);
}

QString ago(const QDateTime &t, const QDateTime &now)
{
    const qint64 d = t.msecsTo(now) * 1000; // microseconds
    if (d / 1000000 < 60)
        return u"الآن"_s;
    const qint64 m = d / 60000000;
    if (m < 60)
        return u"قبل "_s + QString::number(m) + u" د"_s;
    const qint64 h = d / 3600000000LL;
    if (h < 24)
        return u"قبل "_s + QString::number(h) + u" س"_s;
    return u"قبل "_s + QString::number(d / 86400000000LL) + u" يوم"_s;
}

QString ltr(const QString &run)
{
    if (run.isEmpty())
        return run;
    return QChar(0x2066) + run + QChar(0x2069);
}
