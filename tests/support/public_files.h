#pragma once
// Public files (logos, pictures) served by the development back office, for tests that fetch by address.
#include "support/backoffice_fixture.h"

#include <QByteArray>
#include <QString>

namespace testing_support {

// Puts the file at path and gives its https address. chunked: sent without a declared length.
QString putPublicFile(const BackOfficeProcess &bo, const QString &path, const QByteArray &bytes,
                      const QString &type = QStringLiteral("image/png"), bool chunked = false);
// How often the file was asked for since it was put.
int publicFileHits(const BackOfficeProcess &bo, const QString &path);
// The address of path (a file there or not).
QString publicFileUrl(const BackOfficeProcess &bo, const QString &path);

} // namespace testing_support
