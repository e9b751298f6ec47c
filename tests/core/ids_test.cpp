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
    for (QChar c : chars)
        EXPECT_TRUE(isUrlSafeText(QString(c), 1, 1)) << QString(c).toStdString();
}

// Names that become file names and tokens that go to the server: a trailing line break, a dot, a slash,
// a letter beyond ASCII or a length out of bounds is never taken as one.
TEST(Ids, UrlSafeTextTakesTheAlphabetOnlyWithinItsLength)
{
    struct Case {
        QString text;
        bool safe;
    };
    const Case cases[] = {
        {u"s_6-f"_s, true}, {u"A9z"_s, true},    {u"ab"_s, false},   {u"abcdef"_s, false}, {u"abc\n"_s, false},
        {u"ab\n"_s, false}, {u"a.c"_s, false},   {u"a/c"_s, false},  {u"a c"_s, false},    {u"تاج"_s, false},
        {u"ａbc"_s, false}, {u"ab\u0000"_s, false}, {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isUrlSafeText(c.text, 3, 5), c.safe) << c.text.toStdString();
}

} // namespace
