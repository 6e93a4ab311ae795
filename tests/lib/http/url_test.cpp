/*
 * Checks that text put into a URL stays data: the encoders escape reserved characters, the
 * builders keep a segment whole through joining, and the query reader gives back the original
 * text.
 */
#include "lib/http/url.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpUrl, SegmentAndQueryEncodersKeepOutsideTextAsData)
{
    struct Case {
        QString in;
        QString segment;
        QString query;
    };
    // Both encoders give the same output here. A space becomes %20 and a literal plus %2B, so no
    // plus is left to be read as a space; the accented e becomes its two UTF-8 bytes, %C3%A9.
    const Case cases[] = {
        {QStringLiteral("north-plant_1.a~"), QStringLiteral("north-plant_1.a~"), QStringLiteral("north-plant_1.a~")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb"), QStringLiteral("a%2Fb")},
        {QStringLiteral("a?b#c"), QStringLiteral("a%3Fb%23c"), QStringLiteral("a%3Fb%23c")},
        {QStringLiteral("1+1 =2&x"), QStringLiteral("1%2B1%20%3D2%26x"), QStringLiteral("1%2B1%20%3D2%26x")},
        {QStringLiteral("100%"), QStringLiteral("100%25"), QStringLiteral("100%25")},
        {QStringLiteral("Kessel\u00e9"), QStringLiteral("Kessel%C3%A9"), QStringLiteral("Kessel%C3%A9")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(http::encodePathSegment(c.in), c.segment) << qPrintable(c.in);
        EXPECT_EQ(http::encodeQueryComponent(c.in), c.query) << qPrintable(c.in);
    }
}

TEST(HttpUrl, RelativeUrlsJoinTheBasePathAndKeepEncodedSeparators)
{
    const QUrl rel = http::relativeUrl({QStringLiteral("clients"), QStringLiteral("a/b"), QStringLiteral("oncall")},
                                       {{QStringLiteral("q"), QStringLiteral("x+y")}});
    EXPECT_EQ(rel.toString(QUrl::FullyEncoded), QStringLiteral("/clients/a%2Fb/oncall?q=x%2By"));

    // The base's trailing slash and the leading slash of rel merge into one, and /v1 survives,
    // whereas QUrl::resolved() would replace the base path.
    const QUrl joined = http::joinUrl(QUrl(QStringLiteral("https://api.example.com/v1/")), rel);
    EXPECT_EQ(joined.toString(QUrl::FullyEncoded),
              QStringLiteral("https://api.example.com/v1/clients/a%2Fb/oncall?q=x%2By"));
    const auto items = http::queryItems(joined);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].second, QStringLiteral("x+y"));

    const QUrl site = http::appendPath(QUrl(QStringLiteral("https://api.example.com")),
                                       {QStringLiteral("grafana"), QStringLiteral("../admin")});
    EXPECT_EQ(site.toString(QUrl::FullyEncoded), QStringLiteral("https://api.example.com/grafana/..%2Fadmin"));
    EXPECT_FALSE(http::hasDotSegment(site));
    // Percent-encoding leaves dots alone, so a bare ".." is still a dot segment, while "../admin"
    // above became the ordinary segment ..%2Fadmin.
    EXPECT_TRUE(http::hasDotSegment(http::appendPath(site, {QStringLiteral("..")})));
}

} // namespace
