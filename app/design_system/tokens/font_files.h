#pragma once

#include <QString>

namespace vo {

// Families of the bundled Inter files. Qt 6.4 cannot switch OpenType features,
// so each feature set the type scale uses is a family of its own.
inline constexpr QLatin1String kInterFamily{"Inter"};
inline constexpr QLatin1String kInterTabularFamily{"Inter Tabular"}; // tnum
inline constexpr QLatin1String kInterDataFamily{"Inter Data"};       // tnum, zero, cv05
// The display optical size, with tnum.
inline constexpr QLatin1String kInterDisplayTabularFamily{"Inter Display Tabular"};

// Registers the bundled fonts (Inter families and the icon font) with
// QFontDatabase. Safe to call more than once; needs a QGuiApplication.
void loadBundledFonts();

// Family name of the icon font, whose glyphs are addressed by code point.
// Loads the bundled fonts first if needed.
QString iconFontFamily();

} // namespace vo
