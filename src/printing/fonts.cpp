#include "printing/fonts.h"
#include "printing/system_font_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPromise>
#include <QResource>
#include <QtConcurrent>
#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace fonts {
namespace {

bool &riyalRegistered()
{
    static bool registered = false;
    return registered;
}

// One of the program's faces as registered: its id and its bytes.
struct Face {
    int id = -1;
    QByteArray data;
};

Face &lastFace()
{
    static Face face;
    return face;
}

// The newest registration started, which the application object waits for as it goes: it takes down the
// font database the registration writes to, and the toolkit's data for the thread that ran it.
struct Registration {
    QFuture<bool> future;
    bool awaited = false;
};

Registration &registration()
{
    static Registration r;
    return r;
}

void awaitRegistration()
{
    Registration &r = registration();
    r.awaited = false;
    r.future.waitForFinished();
    endSystemFontConfigThread();
}

} // namespace

// A face's bytes: the resource where it lies when it is stored as it is, else a copy unpacked from it.
// Registered from its bytes, a face is read there by every thread that draws with it, instead of
// being copied from the resource at registration and again by each of those threads.
QByteArray faceData(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    return resource.uncompressedData();
}

bool registerAppFonts()
{
    static std::once_flag once;
    // Asked once: every page drawn asks again, and the family lookup goes through fontconfig each time.
    static bool cairoAvailable = false;
    std::call_once(once, [] {
        awaitSystemFontConfig();
        // The resource folder's names as they are: a listing filtered by patterns compiles its patterns first,
        // which took up to a few milliseconds of the start while the first page waited for the faces.
        const QDir dir(u":/assets/fonts"_s);
        QStringList files = dir.entryList(QDir::Files, QDir::Name);
        files.removeIf([](const QString &f) { return !f.endsWith(u".ttf"_s) && !f.endsWith(u".otf"_s); });
        for (const QString &f : files) {
            const QByteArray data = faceData(dir.filePath(f));
            const int id = QFontDatabase::addApplicationFontFromData(data);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            riyalRegistered() = riyalRegistered() || families.contains(riyal);
            if (!families.isEmpty())
                lastFace() = Face{id, data};
            cairoAvailable = cairoAvailable || families.contains(cairo);
        }
        // The system's own faces are asked only when the program's did not register: listing every family
        // takes a few milliseconds of the start, before the first page can be made.
        cairoAvailable = cairoAvailable || QFontDatabase::hasFamily(cairo);
    });
    return cairoAvailable;
}

QFuture<bool> startRegisteringAppFonts()
{
    // Right after the system's configuration, on the thread reading it, while it is still being read;
    // else on a worker of the pool.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> registered = promise->future();
    const bool handedOn = continueAfterSystemFontConfig([promise] {
        try {
            promise->addResult(registerAppFonts());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    if (!handedOn)
        registered = QtConcurrent::run(&registerAppFonts);
    Registration &r = registration();
    r.future = registered;
    if (!std::exchange(r.awaited, true))
        qAddPostRoutine(&awaitRegistration);
    return registered;
}

QString riyalFamily()
{
    registerAppFonts();
    return riyalRegistered() ? riyal : QString();
}

void reloadSystemFonts()
{
    registerAppFonts();
    // The toolkit reads the system's faces again whenever an application face goes, and keeps the
    // others: one of the program's own is taken out and put straight back.
    Face &face = lastFace();
    if (face.id < 0)
        return;
    QFontDatabase::removeApplicationFont(face.id);
    face.id = QFontDatabase::addApplicationFontFromData(face.data);
}

} // namespace fonts
