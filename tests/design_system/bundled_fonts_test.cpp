// The bundled fonts: the icon font draws its glyphs, and each frozen Inter
// family resolves by name and carries the features it was made for.

#include "app/design_system/tokens/font_files.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

#include <vector>

namespace vo {
namespace {

// The four weights that the resolve test and the digit advance test try on each family.
constexpr int kWeights[] = {400, 500, 600, 700};
// Advances and outlines scale with this size, so the one-pixel threshold in the digit advance test
// only makes sense together with it. Changing one means rethinking the other.
constexpr qreal kPixelSize = 64;

// NoFontMerging keeps Qt from borrowing a missing glyph from another font, which would hide a gap
// in the bundled file. The size is set in pixels rather than points so that measurements do not
// depend on the screen's resolution.
QFont fontOf(const QString &family, int weight = 400)
{
    QFont font(family);
    font.setPixelSize(int(kPixelSize));
    font.setWeight(QFont::Weight(weight));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// Outline of the glyph `ch` maps to in `family`, empty if it maps to none.
QPainterPath outline(const QString &family, QChar ch)
{
    const QRawFont raw = QRawFont::fromFont(fontOf(family));
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString(ch));
    // Glyph index 0 is the font's "missing glyph" box, so it counts as no glyph. The size check
    // comes first because constFirst() must not be called on an empty list.
    if (glyphs.size() != 1 || glyphs.constFirst() == 0)
        return {};
    return raw.pathForGlyph(glyphs.constFirst());
}

class BundledFonts : public ::testing::Test {
protected:
    // Runs before each test, since QFont looks families up by name and the bundled ones have to be
    // registered by then.
    void SetUp() override { loadBundledFonts(); }
};

TEST_F(BundledFonts, EachFamilyResolvesAtEveryWeight)
{
    for (const QString &family : {QString(kInterFamily), QString(kInterTabularFamily),
                                  QString(kInterDataFamily), QString(kInterDisplayTabularFamily)}) {
        for (const int weight : kWeights) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2").arg(family).arg(weight)));
            // QFontInfo describes the font Qt really matched, not the one requested, so a silent
            // fallback shows up here as a different family or weight.
            const QFontInfo info(fontOf(family, weight));
            EXPECT_EQ(info.family(), family);
            EXPECT_EQ(info.weight(), weight);
            EXPECT_FALSE(info.italic());
        }
    }
}

TEST_F(BundledFonts, IconGlyphsExistAndDrawInk)
{
    const QString family = iconFontFamily();
    // An empty family name would give Qt's default font, and the checks below would then describe
    // the wrong file.
    ASSERT_FALSE(family.isEmpty());
    QFont font(family);
    font.setPixelSize(32);
    font.setStyleStrategy(QFont::NoFontMerging);
    ASSERT_EQ(QFontInfo(font).family(), family);

    const QRawFont raw = QRawFont::fromFont(font);
    const QFontMetricsF metrics(font);
    // Check mark, chevrons down/right/up, clock, external link, bell off, offline.
    for (const char32_t code : {0xE06C, 0xE06D, 0xE06F, 0xE070, 0xE087, 0xE0B9, 0xE05A, 0xE1AF}) {
        SCOPED_TRACE(QString::number(uint(code), 16).toStdString());
        const QString text = QString::fromUcs4(&code, 1);
        EXPECT_TRUE(metrics.inFontUcs4(code));
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        // Stops the test on a mismatch, because the next two checks read the first element.
        ASSERT_EQ(glyphs.size(), 1);
        EXPECT_NE(glyphs.constFirst(), 0u);
        EXPECT_FALSE(raw.pathForGlyph(glyphs.constFirst()).isEmpty());

        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Clearing it to alpha 0 is what lets the count below
        // treat each non-zero alpha as ink.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixels are read back.
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(image.rect(), Qt::AlignCenter, text);
        }
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        // Counts pixels with any coverage, antialiased edges included, out of 48 × 48 = 2304. A
        // blank glyph scores 0.
        EXPECT_GT(inked, 20);
    }
}

TEST_F(BundledFonts, TabularFamiliesHaveEqualDigitAdvances)
{
    struct Case {
        QString family;
        bool tabular;
    };
    // The plain family is the control: its digits must differ in width, which shows that the
    // measurement can tell proportional digits from tabular ones.
    const std::vector<Case> cases = {
        {kInterFamily, false},
        {kInterTabularFamily, true},
        {kInterDataFamily, true},
        {kInterDisplayTabularFamily, true},
    };
    for (const Case &c : cases) {
        for (const int weight : kWeights) {
            SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2").arg(c.family).arg(weight)));
            const QFont font = fontOf(c.family, weight);
            // A fallback font may well have equal digit widths and pass as tabular, so the family
            // is confirmed before measuring.
            ASSERT_EQ(QFontInfo(font).family(), c.family);
            const QFontMetricsF metrics(font);
            // Both start values lie outside any real advance, so the first digit replaces them.
            qreal narrowest = 1e9;
            qreal widest = 0;
            for (char digit = '0'; digit <= '9'; ++digit) {
                const qreal advance = metrics.horizontalAdvance(QChar(digit));
                narrowest = std::min(narrowest, advance);
                widest = std::max(widest, advance);
            }
            if (c.tabular)
                EXPECT_DOUBLE_EQ(narrowest, widest);
            else
                EXPECT_GT(widest - narrowest, 1.0);
        }
    }
}

TEST_F(BundledFonts, FrozenFeaturesChangeOnlyTheirGlyphs)
{
    struct Case {
        QChar ch;
        QString family;
        QString reference;
        bool differs;
    };
    // The cases expecting no difference matter as much as the others: they show that freezing a
    // feature left unrelated glyphs alone, and that the data family shares its '1' with the
    // tabular one.
    const std::vector<Case> cases = {
        {u'0', kInterDataFamily, kInterFamily, true},        // slashed zero
        {u'0', kInterDataFamily, kInterTabularFamily, true}, // slashed, not just tabular
        {u'1', kInterTabularFamily, kInterFamily, true},     // tabular one
        {u'l', kInterDataFamily, kInterFamily, true},        // l with tail
        {u'l', kInterTabularFamily, kInterFamily, false},     {u'A', kInterDataFamily, kInterFamily, false},
        {u'1', kInterDataFamily, kInterTabularFamily, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("'%1' %2 vs %3").arg(c.ch).arg(c.family, c.reference)));
        const QPainterPath path = outline(c.family, c.ch);
        const QPainterPath reference = outline(c.reference, c.ch);
        // Two empty outlines compare equal, so without these checks a glyph missing from both
        // families would satisfy a case that expects no difference.
        ASSERT_FALSE(path.isEmpty());
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(path != reference, c.differs);
    }
}

} // namespace
} // namespace vo
