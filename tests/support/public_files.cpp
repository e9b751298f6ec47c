/*
 * Stores files in a running back office and reads how often they were fetched, through one test
 * path: POST puts a file, GET asks for its count. Both calls carry the fault token and throw on a
 * status other than 200, with the raw reply in the message.
 */
#include "support/public_files.h"

#include <QUrl>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {
std::string query(const QString &path, bool chunked)
{
    // Encoding keeps the path a single query value: "logos/a b.png" becomes "logos%2Fa%20b.png".
    QString q = u"?path="_s + QString::fromLatin1(QUrl::toPercentEncoding(path));
    if (chunked)
        q += u"&chunked=1"_s;
    return q.toStdString();
}
} // namespace

QString publicFileUrl(const BackOfficeProcess &bo, const QString &path)
{
    return bo.base() + u"/storage/v1/object/public/"_s + path;
}

QString putPublicFile(const BackOfficeProcess &bo, const QString &path, const QByteArray &bytes, const QString &type,
                      bool chunked)
{
    const Reply r = bo.requestRaw("POST", "/__test/files" + query(path, chunked), bytes,
                                  {{"X-Fault-Token", bo.faultToken().toStdString()}, {"Content-Type", type.toStdString()}});
    if (r.status != 200)
        throw std::runtime_error("public file not put: " + r.raw.toStdString());
    return publicFileUrl(bo, path);
}

int publicFileHits(const BackOfficeProcess &bo, const QString &path)
{
    const Reply r = bo.requestRaw("GET", "/__test/files" + query(path, false), {},
                                  {{"X-Fault-Token", bo.faultToken().toStdString()}});
    if (r.status != 200)
        throw std::runtime_error("public file hits not read: " + r.raw.toStdString());
    // -1 means the reply held no whole number under hits, which a test can tell from a file
    // fetched 0 times.
    return r.body.toObject().value(u"hits"_s).toInt(-1);
}

} // namespace testing_support
