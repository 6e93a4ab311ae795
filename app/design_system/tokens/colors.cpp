/*
 * Holds the colour tokens of the dark, light and high-contrast appearances and blends between two
 * sets. Each make function fills a complete set, and shared() builds all three on its first call
 * and hands out the one for a mode. The reference accessors go through shared(), so they see the
 * same instances as the themes do. lerp() makes a new set and leaves both inputs untouched.
 */
#include "app/design_system/tokens/colors.h"

#include "app/design_system/tokens/lerp.h"
#include "app/design_system/tokens/per_appearance.h"

namespace vo {

namespace {

// Reads 0xAARRGGBB and keeps the alpha byte. The QColor constructor taking a QRgb ignores alpha,
// so with it a tint such as 0x1AB71C1C would come out opaque.
QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
// Alpha is zero, so painting with it leaves what lies below unchanged.
constexpr QRgb kTransparent = 0x00000000;
// Shared by every appearance.
constexpr QRgb kScrim = 0x6E000000;
// Fixed across appearances. The dark set's info has the same value as the blue but is written out
// separately, so changing one does not change the other.
constexpr QRgb kIdentityBlue = 0xFF5B9BFF;
constexpr QRgb kIdentityViolet = 0xFF8B84D6;
constexpr QRgb kIdentityTeal = 0xFF3FB6C4;

// Designated initialisers must follow the declaration order of the fields, and a field left out
// takes its default without an error, so a new token needs a line in all three sets and in lerp().
VorantisColors makeDark()
{
    // Surfaces grow lighter from canvas through background, surface and surfaceVariant to
    // surfaceOverlay. Borders and hairlines are white with low alpha, so they adapt to the surface
    // below: 0x29 is 41 of 255, about 16%, and 0x14 is about 8%. alarmTint is alarmDeep at about
    // 10%, and accentTint is accent at about 12%; change each pair together.
    return VorantisColors{
        .brand = argb(0xFF1F9352),
        .accent = argb(0xFF14A5D8),
        .signal = argb(0xFF00CFF4),
        .signalPale = argb(0xFFC6EFFC),
        .info = argb(0xFF5B9BFF),
        .ok = argb(0xFF22C55E),
        .okDeep = argb(0xFF17834A),
        .warning = argb(0xFFFFC53D),
        .warningText = argb(0xFFFFC53D),
        .alarm = argb(0xFFD63528),
        .alarmText = argb(0xFFFF7A70),
        .alarmDeep = argb(0xFFB71C1C),
        .canvas = argb(0xFF04080B),
        .background = argb(0xFF070D12),
        .surface = argb(0xFF121A21),
        .surfaceVariant = argb(0xFF18232C),
        .surfaceOverlay = argb(0xFF202D38),
        .border = argb(0x29FFFFFF),
        .hairline = argb(0x14FFFFFF),
        .hairlineFaint = argb(0x0FFFFFFF),
        .textPrimary = argb(0xFFECF2F6),
        .textSecondary = argb(0xFF9DAAB6),
        .textTertiary = argb(0xFF6C7784),
        .alarmTint = argb(0x1AB71C1C),
        .accentTint = argb(0x1F14A5D8),
        .inactive = argb(0xFF66707A),
        .noData = argb(0xFF8A97A2),
        .track = argb(0xFF232E36),
        .bandNeutral = argb(0xFF2C3842),
        .scaleMark = argb(0xFF5E6C76),
        .neutralFillStrong = argb(0xFF202D38),
        .neutralFill = argb(0xFF121A21),
        .onAccent = argb(kWhite),
        .ink = argb(kBlack),
        .scrim = argb(kScrim),
        .identityBlue = argb(kIdentityBlue),
        .identityViolet = argb(kIdentityViolet),
        .identityTeal = argb(kIdentityTeal),
    };
}

// surface, surfaceOverlay and neutralFillStrong are all white here, so colour alone does not tell
// an overlay from the surface under it. Borders and hairlines are opaque, unlike the dark set's,
// and there is no faint hairline, so readers of hairlineFaint must handle its absence. warning
// keeps the dark set's amber, while warningText turns dark brown to be legible on light surfaces.
VorantisColors makeLight()
{
    return VorantisColors{
        .brand = argb(0xFF1F9352),
        .accent = argb(0xFF00719C),
        .signal = argb(0xFF0E7490),
        .signalPale = argb(0xFF0E7490),
        .info = argb(0xFF2563EB),
        .ok = argb(0xFF0F7A37),
        .okDeep = argb(0xFF2E9558),
        .warning = argb(0xFFFFC53D),
        .warningText = argb(0xFF6E4A00),
        .alarm = argb(0xFFDC2626),
        .alarmText = argb(0xFFC81E1E),
        .alarmDeep = argb(0xFFB91C1C),
        .canvas = argb(0xFFE8EDEB),
        .background = argb(0xFFF4F7F6),
        .surface = argb(kWhite),
        .surfaceVariant = argb(0xFFEDF2F0),
        .surfaceOverlay = argb(kWhite),
        .border = argb(0xFFC9D2CF),
        .hairline = argb(0xFFE2E8E6),
        .hairlineFaint = std::nullopt,
        .textPrimary = argb(0xFF17211F),
        .textSecondary = argb(0xFF4E5B58),
        .textTertiary = argb(0xFF657270),
        .alarmTint = argb(0xFFFEF2F2),
        .accentTint = argb(0x1A00719C),
        .inactive = argb(0xFF7E8890),
        .noData = argb(0xFF5B6664),
        .track = argb(0xFFE4E9E7),
        .bandNeutral = argb(0xFFD5DCD9),
        .scaleMark = argb(0xFF76817D),
        .neutralFillStrong = argb(kWhite),
        .neutralFill = argb(0xFFEDF2F0),
        .onAccent = argb(kWhite),
        .ink = argb(kBlack),
        .scrim = argb(kScrim),
        .identityBlue = argb(kIdentityBlue),
        .identityViolet = argb(kIdentityViolet),
        .identityTeal = argb(kIdentityTeal),
    };
}

// Text is black or dark grey on white, borders solid black, and no translucent tints.
VorantisColors makeHighContrast()
{
    // All five surface levels, canvas to surfaceOverlay, are white, so the black border and
    // hairline have to separate them. The two tints are switched off in different ways: accentTint
    // is optional and left empty, while alarmTint is a plain colour and becomes fully transparent.
    // Several tokens share a value, such as ok, okDeep and brand, so colour does not distinguish
    // them here.
    return VorantisColors{
        .brand = argb(0xFF0A5C2E),
        .accent = argb(0xFF005A7C),
        .signal = argb(0xFF0A1E26),
        .signalPale = argb(0xFF0A1E26),
        .info = argb(0xFF1E40AF),
        .ok = argb(0xFF0A5C2E),
        .okDeep = argb(0xFF0A5C2E),
        .warning = argb(0xFFFFC53D),
        .warningText = argb(0xFF6E4A00),
        .alarm = argb(0xFFC62828),
        .alarmText = argb(0xFF991B1B),
        .alarmDeep = argb(0xFF8E1A1A),
        .canvas = argb(kWhite),
        .background = argb(kWhite),
        .surface = argb(kWhite),
        .surfaceVariant = argb(kWhite),
        .surfaceOverlay = argb(kWhite),
        .border = argb(kBlack),
        .hairline = argb(kBlack),
        .hairlineFaint = std::nullopt,
        .textPrimary = argb(kBlack),
        .textSecondary = argb(0xFF333333),
        .textTertiary = argb(0xFF575757),
        .alarmTint = argb(kTransparent),
        .accentTint = std::nullopt,
        .inactive = argb(0xFF575757),
        .noData = argb(0xFF333333),
        .track = argb(0xFFE0E0E0),
        .bandNeutral = argb(0xFFE0E0E0),
        .scaleMark = argb(0xFF575757),
        .neutralFillStrong = argb(kWhite),
        .neutralFill = argb(kWhite),
        .onAccent = argb(kWhite),
        .ink = argb(kBlack),
        .scrim = argb(kScrim),
        .identityBlue = argb(kIdentityBlue),
        .identityViolet = argb(kIdentityViolet),
        .identityTeal = argb(kIdentityTeal),
    };
}

} // namespace

// Blends field by field, with t = 0 standing for this set and t = 1 for o. The two tokens that
// some appearances lack, hairlineFaint and accentTint, need the optional variant, since either
// side may be empty.
VorantisColors VorantisColors::lerp(const VorantisColors &o, double t) const
{
    using tokens::lerpColor;
    using tokens::lerpOptionalColor;
    return VorantisColors{
        .brand = lerpColor(brand, o.brand, t),
        .accent = lerpColor(accent, o.accent, t),
        .signal = lerpColor(signal, o.signal, t),
        .signalPale = lerpColor(signalPale, o.signalPale, t),
        .info = lerpColor(info, o.info, t),
        .ok = lerpColor(ok, o.ok, t),
        .okDeep = lerpColor(okDeep, o.okDeep, t),
        .warning = lerpColor(warning, o.warning, t),
        .warningText = lerpColor(warningText, o.warningText, t),
        .alarm = lerpColor(alarm, o.alarm, t),
        .alarmText = lerpColor(alarmText, o.alarmText, t),
        .alarmDeep = lerpColor(alarmDeep, o.alarmDeep, t),
        .canvas = lerpColor(canvas, o.canvas, t),
        .background = lerpColor(background, o.background, t),
        .surface = lerpColor(surface, o.surface, t),
        .surfaceVariant = lerpColor(surfaceVariant, o.surfaceVariant, t),
        .surfaceOverlay = lerpColor(surfaceOverlay, o.surfaceOverlay, t),
        .border = lerpColor(border, o.border, t),
        .hairline = lerpColor(hairline, o.hairline, t),
        .hairlineFaint = lerpOptionalColor(hairlineFaint, o.hairlineFaint, t),
        .textPrimary = lerpColor(textPrimary, o.textPrimary, t),
        .textSecondary = lerpColor(textSecondary, o.textSecondary, t),
        .textTertiary = lerpColor(textTertiary, o.textTertiary, t),
        .alarmTint = lerpColor(alarmTint, o.alarmTint, t),
        .accentTint = lerpOptionalColor(accentTint, o.accentTint, t),
        .inactive = lerpColor(inactive, o.inactive, t),
        .noData = lerpColor(noData, o.noData, t),
        .track = lerpColor(track, o.track, t),
        .bandNeutral = lerpColor(bandNeutral, o.bandNeutral, t),
        .scaleMark = lerpColor(scaleMark, o.scaleMark, t),
        .neutralFillStrong = lerpColor(neutralFillStrong, o.neutralFillStrong, t),
        .neutralFill = lerpColor(neutralFill, o.neutralFill, t),
        .onAccent = lerpColor(onAccent, o.onAccent, t),
        .ink = lerpColor(ink, o.ink, t),
        .scrim = lerpColor(scrim, o.scrim, t),
        .identityBlue = lerpColor(identityBlue, o.identityBlue, t),
        .identityViolet = lerpColor(identityViolet, o.identityViolet, t),
        .identityTeal = lerpColor(identityTeal, o.identityTeal, t),
    };
}

std::shared_ptr<const VorantisColors> VorantisColors::shared(AppearanceMode mode)
{
    // Built once, on the first call, with initialisation that C++ makes thread-safe. Handing out
    // the same instance each time lets lerpFamily() recognise equal families by comparing
    // pointers.
    static const tokens::PerAppearance<VorantisColors> instances(makeDark(), makeLight(), makeHighContrast());
    return instances.pick(mode);
}

const VorantisColors &VorantisColors::dark()
{
    // The pointer returned by shared() is a temporary; the reference stays valid because the
    // static table there keeps the colours alive. The three accessors below rely on the same
    // thing.
    return *shared(AppearanceMode::dark);
}
const VorantisColors &VorantisColors::light()
{
    return *shared(AppearanceMode::light);
}
const VorantisColors &VorantisColors::highContrast()
{
    return *shared(AppearanceMode::highContrast);
}
const VorantisColors &VorantisColors::forAppearance(AppearanceMode mode)
{
    return *shared(mode);
}

} // namespace vo
