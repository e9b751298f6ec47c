#pragma once
// The seller profile of the e-invoicing screen: its ten fields in order and their checks.
#include <QList>
#include <QString>
#include <optional>

struct ZatcaField {
    QString key;
    QString label;
    std::optional<QString> hint;
    bool ltr = false;
    std::optional<int> maxLength;
    std::optional<int> digits; // exactly this many ASCII digits
};

const QList<ZatcaField> &zatcaFields();
const ZatcaField *findZatcaField(const QString &key);

// The message of the first rule the trimmed value breaks; none when it passes.
std::optional<QString> validateZatcaField(const ZatcaField &field, const QString &value);
// The portal's one-time code: exactly six ASCII digits.
bool isZatcaOtp(const QString &code);
