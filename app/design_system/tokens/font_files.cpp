#include "app/design_system/tokens/font_files.h"

#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

// Q_INIT_RESOURCE declares a global function: it must be used outside any namespace.
static void initFontResources()
{
    Q_INIT_RESOURCE(fonts);
}

namespace vo {
namespace {

const QString kFontDir = QStringLiteral(":/fonts");
const QString kIconFontFile = QStringLiteral(":/icons/lucide.ttf");

int addFont(const QString &path)
{
    // Handed over as the resource's own bytes, in the program's read-only
    // data: added by its path, Qt reads a font file into memory once for the
    // database and again for each face it opens (the icon font is 1 MB).
    const QResource resource(path);
    const int id = QFontDatabase::addApplicationFontFromData(
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
            : resource.uncompressedData());
    if (id < 0)
        qWarning("Could not load the bundled font %s", qPrintable(path));
    return id;
}

struct BundledFonts {
    QString iconFamily;
};

const BundledFonts &bundledFonts()
{
    static const BundledFonts fonts = [] {
        initFontResources();
        const QStringList files =
            QDir(kFontDir).entryList({QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
        for (const QString &file : files)
            addFont(kFontDir + QLatin1Char('/') + file);

        BundledFonts result;
        const int iconId = addFont(kIconFontFile);
        if (iconId >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(iconId);
            if (!families.isEmpty())
                result.iconFamily = families.constFirst();
        }
        return result;
    }();
    return fonts;
}

} // namespace

void loadBundledFonts()
{
    bundledFonts();
}

QString iconFontFamily()
{
    return bundledFonts().iconFamily;
}

} // namespace vo
