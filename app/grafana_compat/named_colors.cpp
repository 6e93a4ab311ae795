/*
 * Turns a colour name into colour text for dark or light mode. Two constant tables, one of palette
 * shades with a text per mode and one of CSS keywords, are copied on first use into three hashes
 * that live for the rest of the program. A lookup tries the mode's palette, lets literal colour
 * texts through, tries the CSS keywords and at last hands the name back as it came. The order
 * matters because names such as "red" and "green" stand in both tables with different colours.
 */
#include "app/grafana_compat/named_colors.h"

#include <QHash>

namespace vo {

namespace {

// One palette name with its colour text for each mode. The members point at string literals, so
// the table can be constexpr and nothing has to be freed.
struct Shade {
    // Matched exactly, case included: "Dark-Red" misses the palette, is no CSS keyword either, and
    // comes back as written.
    const char *name;
    const char *dark;
    // Within a hue this is the dark text of the next darker row: "red" in light mode is #E02F44,
    // which is "semi-dark-red" in dark mode. Changing one shade therefore usually means changing
    // two rows.
    const char *light;
};

// Light mode uses each hue one shade darker than dark mode, with a new darkest shade.
constexpr Shade kPalette[] = {
    {"super-light-red", "#FFA6B0", "#FF7383"},      {"light-red", "#FF7383", "#F2495C"},
    {"red", "#F2495C", "#E02F44"},                  {"semi-dark-red", "#E02F44", "#C4162A"},
    {"dark-red", "#C4162A", "#AD0317"},             {"super-light-orange", "#FFCB7D", "#FFB357"},
    {"light-orange", "#FFB357", "#FF9830"},         {"orange", "#FF9830", "#FF780A"},
    {"semi-dark-orange", "#FF780A", "#FA6400"},     {"dark-orange", "#FA6400", "#E55400"},
    {"super-light-yellow", "#FFF899", "#FFEE52"},   {"light-yellow", "#FFEE52", "#FADE2A"},
    {"yellow", "#FADE2A", "#F2CC0C"},               {"semi-dark-yellow", "#F2CC0C", "#E0B400"},
    {"dark-yellow", "#E0B400", "#CC9D00"},          {"super-light-green", "#C8F2C2", "#96D98D"},
    {"light-green", "#96D98D", "#73BF69"},          {"green", "#73BF69", "#56A64B"},
    {"semi-dark-green", "#56A64B", "#37872D"},      {"dark-green", "#37872D", "#19730E"},
    {"super-light-blue", "#C0D8FF", "#8AB8FF"},     {"light-blue", "#8AB8FF", "#5794F2"},
    {"blue", "#5794F2", "#3274D9"},                 {"semi-dark-blue", "#3274D9", "#1F60C4"},
    {"dark-blue", "#1F60C4", "#1250B0"},            {"super-light-purple", "#DEB6F2", "#CA95E5"},
    {"light-purple", "#CA95E5", "#B877D9"},         {"purple", "#B877D9", "#A352CC"},
    {"semi-dark-purple", "#A352CC", "#8F3BB8"},     {"dark-purple", "#8F3BB8", "#7C2EA3"},
    {"transparent", "rgba(0,0,0,0)", "rgba(255, 255, 255, 0)"},
    {"text", "rgb(204, 204, 220)", "rgba(36, 41, 46, 1)"},
};

// CSS keywords as Grafana's colour table holds them: only one spelling of most
// grey keywords, "indianred " with a trailing blank, and two values off by a few units.
constexpr std::pair<const char *, const char *> kCss[] = {
    {"aliceblue", "#f0f8ff"}, {"antiquewhite", "#faebd7"}, {"aqua", "#00ffff"},
    {"aquamarine", "#7fffd4"}, {"azure", "#f0ffff"}, {"beige", "#f5f5dc"},
    {"bisque", "#ffe4c4"}, {"black", "#000000"}, {"blanchedalmond", "#ffebcd"},
    {"blue", "#0000ff"}, {"blueviolet", "#8a2be2"}, {"brown", "#a52a2a"},
    {"burlywood", "#deb887"}, {"cadetblue", "#5f9ea0"}, {"chartreuse", "#7fff00"},
    {"chocolate", "#d2691e"}, {"coral", "#ff7f50"}, {"cornflowerblue", "#6495ed"},
    {"cornsilk", "#fff8dc"}, {"crimson", "#dc143c"}, {"cyan", "#00ffff"},
    {"darkblue", "#00008b"}, {"darkcyan", "#008b8b"}, {"darkgoldenrod", "#b8860b"},
    {"darkgray", "#a9a9a9"}, {"darkgreen", "#006400"}, {"darkkhaki", "#bdb76b"},
    {"darkmagenta", "#8b008b"}, {"darkolivegreen", "#556b2f"}, {"darkorange", "#ff8c00"},
    {"darkorchid", "#9932cc"}, {"darkred", "#8b0000"}, {"darksalmon", "#e9967a"},
    {"darkseagreen", "#8fbc8f"}, {"darkslateblue", "#483d8b"}, {"darkslategray", "#2f4f4f"},
    {"darkturquoise", "#00ced1"}, {"darkviolet", "#9400d3"}, {"deeppink", "#ff1493"},
    {"deepskyblue", "#00bfff"}, {"dimgray", "#696969"}, {"dodgerblue", "#1e90ff"},
    {"firebrick", "#b22222"}, {"floralwhite", "#fffaf0"}, {"forestgreen", "#228b22"},
    {"fuchsia", "#ff00ff"}, {"gainsboro", "#dcdcdc"}, {"ghostwhite", "#f8f8ff"},
    {"gold", "#ffd700"}, {"goldenrod", "#daa520"}, {"gray", "#808080"},
    {"green", "#008000"}, {"greenyellow", "#adff2f"}, {"honeydew", "#f0fff0"},
    {"hotpink", "#ff69b4"}, {"indianred ", "#cd5c5c"}, {"indigo", "#4b0082"},
    {"ivory", "#fffff0"}, {"khaki", "#f0e68c"}, {"lavender", "#e6e6fa"},
    {"lavenderblush", "#fff0f5"}, {"lawngreen", "#7cfc00"}, {"lemonchiffon", "#fffacd"},
    {"lightblue", "#add8e6"}, {"lightcoral", "#f08080"}, {"lightcyan", "#e0ffff"},
    {"lightgoldenrodyellow", "#fafad2"}, {"lightgrey", "#d3d3d3"}, {"lightgreen", "#90ee90"},
    {"lightpink", "#ffb6c1"}, {"lightsalmon", "#ffa07a"}, {"lightseagreen", "#20b2aa"},
    {"lightskyblue", "#87cefa"}, {"lightslategray", "#778899"}, {"lightsteelblue", "#b0c4de"},
    {"lightyellow", "#ffffe0"}, {"lime", "#00ff00"}, {"limegreen", "#32cd32"},
    {"linen", "#faf0e6"}, {"magenta", "#ff00ff"}, {"maroon", "#800000"},
    {"mediumaquamarine", "#66cdaa"}, {"mediumblue", "#0000cd"}, {"mediumorchid", "#ba55d3"},
    {"mediumpurple", "#9370d8"}, {"mediumseagreen", "#3cb371"}, {"mediumslateblue", "#7b68ee"},
    {"mediumspringgreen", "#00fa9a"}, {"mediumturquoise", "#48d1cc"}, {"mediumvioletred", "#c71585"},
    {"midnightblue", "#191970"}, {"mintcream", "#f5fffa"}, {"mistyrose", "#ffe4e1"},
    {"moccasin", "#ffe4b5"}, {"navajowhite", "#ffdead"}, {"navy", "#000080"},
    {"oldlace", "#fdf5e6"}, {"olive", "#808000"}, {"olivedrab", "#6b8e23"},
    {"orange", "#ffa500"}, {"orangered", "#ff4500"}, {"orchid", "#da70d6"},
    {"palegoldenrod", "#eee8aa"}, {"palegreen", "#98fb98"}, {"paleturquoise", "#afeeee"},
    {"palevioletred", "#d87093"}, {"papayawhip", "#ffefd5"}, {"peachpuff", "#ffdab9"},
    {"peru", "#cd853f"}, {"pink", "#ffc0cb"}, {"plum", "#dda0dd"},
    {"powderblue", "#b0e0e6"}, {"purple", "#800080"}, {"rebeccapurple", "#663399"},
    {"red", "#ff0000"}, {"rosybrown", "#bc8f8f"}, {"royalblue", "#4169e1"},
    {"saddlebrown", "#8b4513"}, {"salmon", "#fa8072"}, {"sandybrown", "#f4a460"},
    {"seagreen", "#2e8b57"}, {"seashell", "#fff5ee"}, {"sienna", "#a0522d"},
    {"silver", "#c0c0c0"}, {"skyblue", "#87ceeb"}, {"slateblue", "#6a5acd"},
    {"slategray", "#708090"}, {"snow", "#fffafa"}, {"springgreen", "#00ff7f"},
    {"steelblue", "#4682b4"}, {"tan", "#d2b48c"}, {"teal", "#008080"},
    {"thistle", "#d8bfd8"}, {"tomato", "#ff6347"}, {"turquoise", "#40e0d0"},
    {"violet", "#ee82ee"}, {"wheat", "#f5deb3"}, {"white", "#ffffff"},
    {"whitesmoke", "#f5f5f5"}, {"yellow", "#ffff00"}, {"yellowgreen", "#9acd32"},
};
// Adding or losing a row stops the build until the count is changed too. Only rows are counted: a
// repeated name would pass, and its later row would win when the hash is filled.
static_assert(std::size(kCss) == 141);
static_assert(std::size(kPalette) == 32);

// Lets `fill` work on an empty hash and returns the result, so that a static hash can be
// initialised in one expression and stay const afterwards.
template <typename F>
QHash<QString, QString> build(F &&fill)
{
    QHash<QString, QString> h;
    fill(h);
    return h;
}

} // namespace

QString grafanaColorByName(const std::optional<QString> &name, bool darkMode)
{
    // The lookups below dereference `name`, so an absent one has to leave here.
    if (!name || name->isEmpty())
        return QString::fromLatin1(kFallbackColor);
    // Each static is filled once, by the first call that gets this far, and the language makes
    // that initialisation thread-safe. Later calls only read the hashes, so they need no lock.
    static const auto dark = build([](auto &h) {
        for (const auto &s : kPalette)
            h.insert(QString::fromLatin1(s.name), QString::fromLatin1(s.dark));
    });
    // Filled from the same rows as the dark hash, so a name known in one mode is known in the
    // other.
    static const auto light = build([](auto &h) {
        for (const auto &s : kPalette)
            h.insert(QString::fromLatin1(s.name), QString::fromLatin1(s.light));
    });
    // Keys go in just as the table spells them: "indianred " is found only with its trailing
    // blank, while "indianred" falls through to the last return.
    static const auto css = build([](auto &h) {
        for (const auto &[k, v] : kCss)
            h.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    });
    const auto &palette = darkMode ? dark : light;
    // The palette has to come before the CSS keywords: "green" in dark mode must give #73BF69, not
    // the keyword's #008000.
    if (auto it = palette.constFind(*name); it != palette.constEnd())
        return *it;
    // "rgb" may stand anywhere in the text, so "rgba(...)" passes as well. Nothing is parsed here:
    // a malformed literal is returned as it is.
    if (name->startsWith(QLatin1Char('#')) || name->contains(QLatin1String("rgb")))
        return *name;
    // Only this lookup ignores case. "Red" misses the palette and gives the keyword's #ff0000,
    // whereas "red" in dark mode gives the palette's #F2495C.
    if (auto it = css.constFind(name->toLower()); it != css.constEnd())
        return *it;
    // The caller may thus receive text that is no colour at all.
    return *name;
}

} // namespace vo
