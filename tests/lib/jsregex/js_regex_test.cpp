#include "lib/jsregex/js_regex.h"

#include <gtest/gtest.h>

using jsregex::RegExp;

namespace {

struct Case {
    const char *pattern;
    const char *flags;
    const char *subject;
    bool matches;
    const char *whole; // expected group 0 when it matches
};

TEST(JsRegex, FollowsJavaScriptSyntaxAndFlags)
{
    const Case cases[] = {
        {"^on$", "", "on", true, "on"},
        {"^on$", "", "online", false, ""},
        {"on", "", "ONLINE", false, ""},
        {"on", "i", "ONLINE", true, "ON"},
        {"^b", "", "a\nb", false, ""},
        {"^b", "m", "a\nb", true, "b"},
        {"a.b", "", "a\nb", false, ""},
        {"a.b", "s", "a\nb", true, "a\nb"},
        {"x$", "", "x\n", false, ""},                 // $ only at the very end, not before a final newline
        {"\\u00e9", "", "caf\u00e9", true, "\u00e9"}, // \u escapes
        {"\\x41", "", "A", true, "A"},
        {"[^]", "", "\n", true, "\n"},    // [^] is any character
        {"a[]", "", "a", false, ""},      // [] matches nothing
        {"(a)|\\1b", "", "b", true, "b"}, // an unset back-reference matches empty
        {"(?<n>\\d+)-\\k<n>", "", "12-12", true, "12-12"},
        {"\\w+", "", "\u00e9t\u00e9", true, "t"}, // \w is ASCII only
        {"\\d{2,}", "", "a1b234", true, "234"},
        {"(?=ab)a", "", "ab", true, "a"},
        {"(?<!x)y", "", "xy zy", true, "y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " /" + c.flags + " on " + c.subject);
        QString error;
        const auto re = RegExp::compile(QString::fromUtf8(c.pattern), QString::fromLatin1(c.flags), &error);
        ASSERT_TRUE(re) << error.toStdString();
        const QString subject = QString::fromUtf8(c.subject);
        const auto m = re->exec(subject);
        EXPECT_EQ(m.has_value(), c.matches);
        if (m && c.matches) {
            EXPECT_EQ(m->captured(subject, 0), QString::fromUtf8(c.whole));
        }
    }
}

TEST(JsRegex, OffsetsAreUtf16UnitsAndGroupsMayBeUnset)
{
    const auto re = RegExp::compile(QStringLiteral("(x)?(b)"));
    const QString subject = QStringLiteral("\U0001F600b");
    const auto m = re->exec(subject);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start(), 2);
    EXPECT_FALSE(m->groups[1].matched());
    EXPECT_EQ(m->captured(subject, 1), QString());
    EXPECT_EQ(m->captured(subject, 2), QStringLiteral("b"));
    EXPECT_EQ(re->captureCount(), 2);
    // Searching on from an offset finds the next match, none past the end.
    const auto g = RegExp::compile(QStringLiteral("o"));
    EXPECT_EQ(g->exec(QStringLiteral("foo"), 2)->start(), 2);
    EXPECT_FALSE(g->exec(QStringLiteral("foo"), 4));
}

TEST(JsRegex, BadPatternsAndFlagsAreRejectedWithAReason)
{
    for (const auto &[pattern, flags] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("(unclosed"), QString()},
             {QStringLiteral("a{2,1}"), QString()},
             {QStringLiteral("[z-a]"), QString()},
             {QStringLiteral("a"), QStringLiteral("x")},
             {QStringLiteral("a"), QStringLiteral("gg")},
         }) {
        QString error;
        EXPECT_EQ(RegExp::compile(pattern, flags, &error), nullptr) << pattern.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // A lone surrogate in the pattern is not a crash either way.
    QString lone(1, QChar(0xD800));
    RegExp::compile(lone);
}

TEST(JsRegex, LoneSurrogatesInTheSubjectAreOneCharacterEach)
{
    // As in JavaScript, a lone surrogate is one code unit that "." matches and
    // that does not shift the offsets after it.
    const QString subject = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b c") + QChar(0xDC00);
    const auto dot = RegExp::compile(QStringLiteral("a.b"));
    const auto m = dot->exec(subject);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start(), 0);
    EXPECT_EQ(m->end(), 3);
    const auto tail = RegExp::compile(QStringLiteral("c.$"));
    const jsregex::Subject prepared(subject);
    EXPECT_EQ(prepared.size(), subject.size());
    EXPECT_EQ(prepared.text()[1], QChar(QChar::ReplacementCharacter));
    ASSERT_TRUE(tail->exec(prepared, 2));
    EXPECT_EQ(tail->exec(prepared, 2)->start(), 4);
    // A well-formed pair stays one character; a text without faults is not copied.
    const QString pair = QStringLiteral("x\U0001F600y");
    EXPECT_TRUE(RegExp::compile(QStringLiteral("^x.y$"), QStringLiteral("u"))->test(pair));
    EXPECT_EQ(jsregex::wellFormedUtf16(pair).constData(), pair.constData());
    // A search that starts inside a pair (a global empty match steps one unit)
    // sees the low half alone, as JavaScript does, and stays within the text.
    const auto inside = RegExp::compile(QStringLiteral("."))->exec(pair, 2);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->start(), 2);
    EXPECT_EQ(inside->end(), 3);
    EXPECT_EQ(RegExp::compile(QStringLiteral("(?<=.)y"))->exec(pair, 2)->start(), 3);
}

TEST(JsRegex, RunawayBacktrackingStopsAtTheLimitAndCountsAsNoMatch)
{
    const auto re = RegExp::compile(QStringLiteral("^(\\w+\\s?)*$"));
    ASSERT_TRUE(re);
    const QString hostile = QString(40, QLatin1Char('a')) + QLatin1Char('!');
    EXPECT_FALSE(re->exec(hostile));
    EXPECT_TRUE(RegExp::lastHitLimit());
    // The same pattern still works on friendly input.
    EXPECT_TRUE(re->exec(QStringLiteral("ab cd")));
    EXPECT_FALSE(RegExp::lastHitLimit());
}

TEST(JsRegex, CompiledPatternsAreReused)
{
    jsregex::clearCache();
    const auto a = RegExp::compile(QStringLiteral("tank-(\\d+)"), QStringLiteral("i"));
    const auto b = RegExp::compile(QStringLiteral("tank-(\\d+)"), QStringLiteral("i"));
    const auto c = RegExp::compile(QStringLiteral("tank-(\\d+)"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    const auto stats = jsregex::cacheStats();
    EXPECT_EQ(stats.size, 2);
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.misses, 2u);
}

TEST(JsRegex, SlashFormSplitsBodyAndFlags)
{
    struct Row {
        const char *text;
        bool ok;
        const char *body;
        const char *flags;
    };
    const Row rows[] = {
        {"/on/", true, "on", ""},
        {"/o/gi", true, "o", "gi"},
        {"/a/b/", true, "a/b", ""}, // the body runs to the last slash that leaves valid flags
        {"/a/gimys", true, "a", "gimys"},
        {"/a/ig", false, "", ""},  // flags out of order
        {"/abc/x", false, "", ""}, // unknown flag
        {"/abc", false, "", ""},
        {"abc", false, "", ""},
        {"//", true, "", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        const auto p = jsregex::parseSlashPattern(QString::fromLatin1(r.text));
        ASSERT_EQ(p.has_value(), r.ok);
        if (p) {
            EXPECT_EQ(p->body, QString::fromLatin1(r.body));
            EXPECT_EQ(p->flags, QString::fromLatin1(r.flags));
        }
    }
}

} // namespace
