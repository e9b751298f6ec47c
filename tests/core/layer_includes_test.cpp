// The layers as the include lines see them. The linker refuses a call into a higher layer, but a header-only
// or inline piece of one (a template, an inline function) would build and link from below: every layer
// has all of src/ on its include path. Each folder may name only its own and the lower layers' folders.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Layer {
    QString folder;
    QStringList mayInclude; // besides its own folder
};

// src/README.md draws the same arrows.
const QList<Layer> kLayers{
    {u"core"_s, {}},
    {u"data"_s, {u"core"_s}},
    {u"services"_s, {u"core"_s, u"data"_s}},
    {u"printing"_s, {u"core"_s, u"data"_s}},
    {u"app"_s, {u"core"_s, u"data"_s, u"services"_s, u"printing"_s}},
    {u"ui"_s, {u"core"_s, u"data"_s, u"services"_s, u"printing"_s}},
    {u"features"_s, {u"core"_s, u"data"_s, u"services"_s, u"printing"_s, u"app"_s, u"ui"_s}},
    {u"root"_s, {u"core"_s, u"data"_s, u"services"_s, u"printing"_s, u"app"_s, u"ui"_s, u"features"_s}},
};

// "file: include" for every include line of the folder's files that names a layer folder it may not use.
QStringList upwardIncludes(const QString &src, const Layer &layer)
{
    QSet<QString> folders;
    for (const Layer &l : kLayers)
        folders.insert(l.folder);
    static const QRegularExpression include(uR"(^\s*#\s*include\s*"([a-z_]+)/[^"]+")"_s,
                                            QRegularExpression::MultilineOption);
    QStringList found;
    QDirIterator it(src + u'/' + layer.folder, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {u"unreadable: "_s + path};
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const QString folder = match.captured(1);
            if (folders.contains(folder) && folder != layer.folder && !layer.mayInclude.contains(folder))
                found << path.mid(src.size() + 1) + u": "_s + match.captured(0).trimmed();
        }
    }
    return found;
}

TEST(LayerIncludes, NoFolderIncludesAHigherLayer)
{
    const QString src = QStringLiteral(TARVO_SOURCE_DIR) + u"/src"_s;
    for (const Layer &layer : kLayers) {
        ASSERT_TRUE(QDir(src + u'/' + layer.folder).exists()) << layer.folder.toStdString();
        const QStringList upward = upwardIncludes(src, layer);
        EXPECT_TRUE(upward.isEmpty()) << upward.join(u'\n').toStdString();
    }
}

} // namespace
