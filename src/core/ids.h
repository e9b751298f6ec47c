#pragma once
#include <QString>
#include <QStringView>

// Random identifiers, all from the operating system's cryptographically secure source.

// A version-4 UUID of RFC 4122 in lowercase 8-4-4-4-12 form.
QString uuidV4();
// n + n/3 characters drawn uniformly from the URL-safe Base64 alphabet (n = 18 gives 24 characters).
QString randomToken(int n);
// True when the text is of the URL-safe alphabet above only (ASCII letters, digits, "-" and "_"), from
// minLength to maxLength characters long.
bool isUrlSafeText(QStringView text, qsizetype minLength, qsizetype maxLength);
