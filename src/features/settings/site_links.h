#pragma once
#include <QCoroTask>
#include <QString>

class QWidget;

namespace settings {
// Opens the vendor's site base followed by `path` (starting with "/") in the browser; when that fails,
// copies the address and says so.
void openSite(QWidget *context, const QString &path);
// A mail to the support address with the subject and, when not empty, the body; when no mail handler
// opens it, copies the support address and says so.
void mailSupport(QWidget *context, const QString &subject, const QString &body = {});
} // namespace settings
