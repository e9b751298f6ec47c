#include "features/accounting/vat_lines.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

QList<VatLine> vatLines(const QJsonObject &m)
{
    const auto d = [&m](const char *k) { return numberOf(m.value(QLatin1String(k))); };
    const double salesSum = d("sales_standard") + d("sales_zero_rated") + d("sales_exports") + d("sales_exempt");
    const double returnsSum = d("returns_standard") + d("returns_zero_rated") + d("returns_exports") + d("returns_exempt");
    const double inputAdjust = d("input_recovery_net") - d("input_reversal_net");
    // 0 - x rather than -x: a zero stays a plain zero, never a negative zero.
    const auto neg = [](double x) { return 0.0 - x; };
    return {
        {1, u"المبيعات الخاضعة للنسبة الأساسية 15%"_s, d("sales_standard"), neg(d("returns_standard")),
         d("sales_vat") - d("returns_vat"), false},
        {2, u"المبيعات للمواطنين (الصحة والتعليم الخاص)"_s, 0, 0, 0, false},
        {3, u"المبيعات المحلية الخاضعة للنسبة الصفرية"_s, d("sales_zero_rated"), neg(d("returns_zero_rated")), 0, false},
        {4, u"الصادرات"_s, d("sales_exports"), neg(d("returns_exports")), 0, false},
        {5, u"المبيعات المعفاة"_s, d("sales_exempt"), neg(d("returns_exempt")), 0, false},
        {6, u"إجمالي المبيعات"_s, salesSum, neg(returnsSum), d("output_vat"), true},
        {7, u"المشتريات الخاضعة للنسبة الأساسية 15%"_s, d("purchases_net") - d("imports_net"), inputAdjust,
         d("purchases_vat") - d("imports_vat") - d("input_reversal_vat") + d("input_recovery_vat"), false},
        {8, u"الاستيرادات الخاضعة للضريبة (المسددة في الجمارك)"_s, d("imports_net"), 0, d("imports_vat"), false},
        {9, u"الاستيرادات الخاضعة للاحتساب العكسي"_s, 0, 0, 0, false},
        {10, u"المشتريات الخاضعة للنسبة الصفرية"_s, 0, 0, 0, false},
        {11, u"المشتريات المعفاة"_s, 0, 0, 0, false},
        {12, u"إجمالي المشتريات"_s, d("purchases_net"), inputAdjust, d("input_vat"), true},
    };
}
