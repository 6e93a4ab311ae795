/*
 * Looks up each table row twice with grafanaColorByName, passing true for the dark column and
 * false for the light one. The rows cover palette names that differ by theme, CSS names that turn
 * into hex, and unknown text that comes back unchanged.
 */
#include "app/grafana_compat/named_colors.h"

#include "tests/grafana_compat/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TEST(NamedColors, ResolvesPaletteCssAndLiterals)
{
    struct Row {
        std::optional<QString> name;
        const char *dark;
        const char *light;
    };
    // Spelling decides the path: "red" is a palette name with two shades, while "Red" misses the
    // palette and resolves as CSS #ff0000. "indianred" stays as written, yet with a trailing space
    // it becomes #cd5c5c. Absent and empty names both give #808080.
    const Row rows[] = {
        {"red", "#F2495C", "#E02F44"},
        {"dark-purple", "#8F3BB8", "#7C2EA3"},
        {"super-light-yellow", "#FFF899", "#FFEE52"},
        {"Red", "#ff0000", "#ff0000"},
        {"#abc", "#abc", "#abc"},
        {"#Nonsense", "#Nonsense", "#Nonsense"},
        {"rgba(1,2,3,0.5)", "rgba(1,2,3,0.5)", "rgba(1,2,3,0.5)"},
        {"notrgb", "notrgb", "notrgb"},
        {"indianred", "indianred", "indianred"},
        {"indianred ", "#cd5c5c", "#cd5c5c"},
        {"chartreuse", "#7fff00", "#7fff00"},
        {"CHARTREUSE", "#7fff00", "#7fff00"},
        {"grey", "grey", "grey"},
        {"gray", "#808080", "#808080"},
        {"mediumpurple", "#9370d8", "#9370d8"},
        {"rebeccapurple", "#663399", "#663399"},
        {std::nullopt, "#808080", "#808080"},
        {"", "#808080", "#808080"},
        {"transparent", "rgba(0,0,0,0)", "rgba(255, 255, 255, 0)"},
        {"text", "rgb(204, 204, 220)", "rgba(36, 41, 46, 1)"},
        {"no-such-colour", "no-such-colour", "no-such-colour"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name.value_or("<absent>").toStdString());
        EXPECT_EQ(vo::grafanaColorByName(r.name, true), QString::fromLatin1(r.dark));
        EXPECT_EQ(vo::grafanaColorByName(r.name, false), QString::fromLatin1(r.light));
    }
}

} // namespace
