#include "printing/receipt_labels.h"

const LabelTable paymentMethodLabels{
    {"cash", "نقدي"},         {"card", "بطاقة"},       {"mada", "مدى"},
    {"applepay", "Apple Pay"}, {"stcpay", "STC Pay"},  {"transfer", "تحويل"},
    {"mixed", "مختلط"},       {"online", "أونلاين"},   {"credit", "آجل"},
};

const LabelTable vatCategoryShortLabels{
    {"S", "15%"},
    {"Z", "صفري"},
    {"E", "معفى"},
    {"O", "خارج النطاق"},
};

const LabelTable orderTypeLabels{
    {"dine_in", "محلي"},  {"takeaway", "سفري"},  {"delivery", "توصيل"},      {"retail", "بيع مباشر"},
    {"service", "خدمة"},  {"car_wash", "غسيل سيارة"}, {"online", "أونلاين"},
};
