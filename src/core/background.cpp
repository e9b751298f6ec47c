/*
 * Keeps the text of the latest background failure in one process-wide string, each new failure
 * replacing the one before, and logs it.
 */
#include "core/background.h"

#include "core/api.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace background {
namespace {
QString &last()
{
    static QString s;
    return s;
}
} // namespace

void record(const QString &what, std::exception_ptr error)
{
    last() = what + u": "_s + friendlyError(error);
    qWarning().noquote() << "background step failed:" << last();
}

QString lastError()
{
    return last();
}

} // namespace background
