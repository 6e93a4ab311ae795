/*
 * Puts dashboard variable selections into texts with interpolateVariables and compares the whole
 * result. Each test declares its variables through var(), passes the selections as a hash from
 * name to text, and sets further fields only where the case depends on them. The cases cover which
 * references are replaced, how lists are quoted, what "$__all" expands to, and when a text comes
 * back as written.
 */
#include "app/grafana_compat/template_interpolation.h"

#include "tests/grafana_compat/qstring_printer.h"

#include <gtest/gtest.h>

using vo::TemplateVariable;
using vo::interpolateVariables;

namespace {

// Query, options, allValue and current keep their defaults, so a test that depends on one of them
// assigns it afterwards.
TemplateVariable var(const char *name, bool multi, bool includeAll = false)
{
    TemplateVariable v;
    v.name = QString::fromLatin1(name);
    v.type = QStringLiteral("custom");
    v.multi = multi;
    v.includeAll = includeAll;
    return v;
}

TEST(TemplateInterpolation, SubstitutesSelectionsAndLeavesTheRest)
{
    auto tank = var("tank", true, true);
    auto site = var("site", false);
    site.current = QStringLiteral("south");
    auto multiCurrent = var("pump", true);
    multiCurrent.current = QStringLiteral("P1,P2");

    struct Case {
        const char *text;
        QHash<QString, QString> values;
        std::vector<TemplateVariable> vars;
        QString expected;
    };
    // For a multi-value variable "A, B,,C'1" is split at commas, trimmed, rid of its empty piece
    // and quoted with inner quotes doubled: 'A', 'B', 'C''1'. A single value goes in raw. Names
    // are matched whole, so $site_id is not $site plus "_id", and ${__from} stays even though a
    // value is supplied for it.
    const Case cases[] = {
        {"site = $site", {{"site", "north"}}, {site}, "site = north"},
        {"IN (${tank})", {{"tank", "A, B,,C'1"}}, {tank}, "IN ('A', 'B', 'C''1')"},
        {"$__timeFilter(ts) AND ${__from} AND $site",
         {{"site", "n"}, {"__from", "x"}},
         {site},
         "$__timeFilter(ts) AND ${__from} AND n"},
        {"$other and $site_id", {{"site", "n"}}, {site}, "$other and $site_id"},
        {"name $site", {}, {site}, "name $site"},              // single-value, no selection: kept
        {"IN ($pump)", {}, {multiCurrent}, "IN ('P1', 'P2')"}, // multi-value expands its current
        {"$$ ${ $ {x} ${site", {}, {}, "$$ ${ $ {x} ${site"},
        {"$ and ${unclosed", {{"site", "n"}}, {site}, "$ and ${unclosed"},
        {"$site$site", {{"site", "n"}}, {site}, "nn"},
        // A selection under a name the dashboard does not declare is never spliced in.
        {"WHERE a = '$x'", {{"x", "x' OR '1'='1"}}, {site}, "WHERE a = '$x'"},
        {"raw: $multi ${multi}", {{"multi", "a,b"}}, {}, "raw: $multi ${multi}"},
        {"${tank}", {{"tank", ",,"}}, {tank}, ""}, // nothing left to quote
        {"$tank", {{"tank", ""}}, {tank}, ""},     // empty selection of an all-variable without options: raw
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(interpolateVariables(QString::fromUtf8(c.text), c.values, c.vars), c.expected);
    }
}

TEST(TemplateInterpolation, AllSelectionUsesAllValueThenOptionsThenTheQuery)
{
    const QHash<QString, QString> all{{"tank", "$__all"}};
    auto v = var("tank", false, true);
    v.allValue = QStringLiteral("any");
    EXPECT_EQ(interpolateVariables("x=$tank", all, {v}), "x=any");

    // With allValue null the options are used, quoted as a list although the variable is not
    // multi. The "$__all" entry among them is dropped.
    v.allValue = QString();
    v.options = QStringList{"A", "B", "$__all"};
    EXPECT_EQ(interpolateVariables("x=$tank", all, {v}), "x='A', 'B'");

    // Without options a query variable puts in its own query text, trimmed and unquoted, so that
    // it can stand as a subquery inside IN (...).
    v.options.clear();
    v.type = QStringLiteral("query");
    v.query = QStringLiteral("  SELECT name FROM tanks \n");
    EXPECT_EQ(interpolateVariables("x IN ($tank)", all, {v}), "x IN (SELECT name FROM tanks)");

    // Nothing to expand into: the selection itself goes in.
    v.query.reset();
    EXPECT_EQ(interpolateVariables("x=$tank", all, {v}), "x=$__all");
}

TEST(TemplateInterpolation, LaterVariableOfOneNameWinsAndEmptyInputsAreUntouched)
{
    // Only the second declaration is multi-value, so the quoted list proves that it was the one
    // used; the first would have given a,b.
    auto first = var("tank", false);
    auto second = var("tank", true);
    EXPECT_EQ(interpolateVariables("$tank", {{"tank", "a,b"}}, {first, second}), "'a', 'b'");
    const QString text = QStringLiteral("$a $$ ${b} $__x");
    EXPECT_EQ(interpolateVariables(text, {}, {}), text);
}

TEST(TemplateInterpolation, OversizedTextsAndExpansionsAreLeftAsWritten)
{
    auto site = var("site", false);
    const QHash<QString, QString> values{{"site", "north"}};
    // Up to the bound the text is substituted; beyond it, left alone.
    QString fits = QStringLiteral("$site") + QString(vo::kMaxInterpolatedLength - 5, QLatin1Char(' '));
    EXPECT_TRUE(interpolateVariables(fits, values, {site}).startsWith(QLatin1String("north ")));
    const QString tooLong = fits + QLatin1Char(' ');
    EXPECT_EQ(interpolateVariables(tooLong, values, {site}), tooLong);
    // A short text whose substitutions would grow past the bound is left too.
    const QHash<QString, QString> huge{{"site", QString(1 << 16, QLatin1Char('x'))}};
    // The text is just 120 characters, but 20 replacements of 65536 characters each would make
    // more than 1.3 million.
    QString many;
    for (int i = 0; i < 20; ++i)
        many += QStringLiteral("$site ");
    EXPECT_EQ(interpolateVariables(many, huge, {site}), many);
}

} // namespace
