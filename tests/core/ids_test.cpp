#include "core/ids.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Ids, UuidV4HasVersionAndVariantBitsAndDiffers)
{
    static const QRegularExpression form(
        u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = uuidV4();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(Ids, RandomTokenLengthAndAlphabet)
{
    static const QRegularExpression form(u"^[A-Za-z0-9_-]*$"_s);
    for (auto [n, length] : {std::pair{18, 24}, {24, 32}, {1, 1}, {0, 0}}) {
        const QString t = randomToken(n);
        EXPECT_EQ(t.size(), length);
        EXPECT_TRUE(form.match(t).hasMatch()) << t.toStdString();
    }
    // Every one of the 64 characters turns up in a long enough draw.
    QSet<QChar> chars;
    for (int i = 0; i < 50; ++i)
        for (QChar c : randomToken(48))
            chars.insert(c);
    EXPECT_EQ(chars.size(), 64);
}

} // namespace
