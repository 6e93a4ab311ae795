#!/usr/bin/python3
"""Make the static Inter files the client ships under assets/fonts/.

Qt 6.4 cannot switch OpenType features at run time, so each feature set the
design system needs becomes a family of its own: the feature's single
substitutions are applied to the cmap, which makes the substituted glyph the
default one for each character, and the family is renamed so that it sits
beside plain Inter in the font database. Every file is subset to the
characters the client shows, keeping the layout features.

Developer need only (the build uses the committed results):
    apt-get install python3-fonttools fonts-inter

Run from the repository root:
    tools/freeze_fonts.py [--source /usr/share/fonts/opentype/inter] [--out assets/fonts]
"""

import argparse
import os
import sys

from fontTools import subset
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

WEIGHTS = ["Regular", "Medium", "SemiBold", "Bold"]

# (family name, upstream file prefix, features to freeze, in this order).
# Order matters: "zero" maps the tabular zero to its slashed form, so "tnum"
# has to run first.
FAMILIES = [
    ("Inter", "Inter", []),
    ("Inter Tabular", "Inter", ["tnum"]),
    ("Inter Data", "Inter", ["tnum", "zero", "cv05"]),
    ("Inter Display Tabular", "InterDisplay", ["tnum"]),
]

# Latin text, the signs of units and readings, and the symbols of labels.
UNICODE_RANGES = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x00FF),  # Latin-1 supplement (degree, micro, plus-minus, ...)
    (0x0100, 0x017F),  # Latin Extended-A
    (0x0218, 0x021B),  # Romanian comma-below letters
    (0x0394, 0x0394),  # Greek capital delta
    (0x03A9, 0x03A9),  # Greek capital omega
    (0x03BC, 0x03BC),  # Greek small mu
    (0x03C0, 0x03C0),  # Greek small pi
    (0x2000, 0x206F),  # General punctuation
    (0x2070, 0x209F),  # Superscripts and subscripts
    (0x20A0, 0x20CF),  # Currency symbols
    (0x2100, 0x214F),  # Letterlike symbols (degree Celsius, numero, ohm, ...)
    (0x2190, 0x21FF),  # Arrows
    (0x2200, 0x22FF),  # Mathematical operators
    (0x2500, 0x257F),  # Box drawing
    (0x25A0, 0x25FF),  # Geometric shapes
    (0xFFFD, 0xFFFD),  # Replacement character
]


def unicodes():
    out = []
    for first, last in UNICODE_RANGES:
        out.extend(range(first, last + 1))
    return out


def default_lookup_indices(gsub, tag):
    """Lookups of feature `tag` in the default language of the default script
    (DFLT, else latn)."""
    table = gsub.table
    scripts = {rec.ScriptTag: rec.Script for rec in table.ScriptList.ScriptRecord}
    script = scripts.get("DFLT") or scripts.get("latn")
    if script is None or script.DefaultLangSys is None:
        return []
    records = table.FeatureList.FeatureRecord
    indices = []
    for fi in script.DefaultLangSys.FeatureIndex:
        if records[fi].FeatureTag == tag:
            indices.extend(records[fi].Feature.LookupListIndex)
    return sorted(set(indices))


def single_substitutions(gsub, lookup_index):
    lookup = gsub.table.LookupList.Lookup[lookup_index]
    mapping = {}
    for sub in lookup.SubTable:
        kind = lookup.LookupType
        if kind == 7:  # extension: unwrap
            kind = sub.ExtensionLookupType
            sub = sub.ExtSubTable
        if kind != 1:
            continue
        for source, target in sub.mapping.items():
            mapping.setdefault(source, target)
    return mapping


def freeze_feature(font, tag):
    gsub = font["GSUB"] if "GSUB" in font else None
    lookups = default_lookup_indices(gsub, tag) if gsub else []
    if not lookups:
        sys.exit(f"feature {tag} has no lookups in the default script")
    for index in lookups:
        mapping = single_substitutions(gsub, index)
        for table in font["cmap"].tables:
            for code, glyph in list(table.cmap.items()):
                if glyph in mapping:
                    table.cmap[code] = mapping[glyph]


def equalise_figures(font):
    """Give the default digits one advance width, centring the narrower ones.

    Upstream's tabular figures are not all equal: in the heavier text weights
    the four is a few units narrower, and the display cut's "tabular" digits
    are proportional. Columns of readings only line up if they are exact."""
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    names = sorted({cmap[code] for code in range(ord("0"), ord("9") + 1)})
    target = max(hmtx[name][0] for name in names)
    charstrings = font["CFF "].cff.topDictIndex[0].CharStrings
    glyph_set = font.getGlyphSet()
    for name in names:
        advance, lsb = hmtx[name]
        if advance == target:
            continue
        dx = round((target - advance) / 2)
        old = charstrings[name]
        pen = T2CharStringPen(target - old.private.nominalWidthX, glyph_set)
        old.draw(TransformPen(pen, (1, 0, 0, 1, dx, 0)))
        charstrings[name] = pen.getCharString(private=old.private, globalSubrs=old.globalSubrs)
        hmtx[name] = (target, lsb + dx)


def set_name(font, name_id, value):
    name = font["name"]
    platforms = {(r.platformID, r.platEncID, r.langID) for r in name.names}
    name.removeNames(nameID=name_id)
    for platform_id, enc_id, lang_id in sorted(platforms):
        if (platform_id, enc_id) in ((3, 1), (1, 0)) and lang_id in (0x409, 0):
            name.setName(value, name_id, platform_id, enc_id, lang_id)


def rename(font, family, style):
    ps_family = family.replace(" ", "")
    full = family if style == "Regular" else f"{family} {style}"
    ribbi = style in ("Regular", "Bold")
    set_name(font, 1, family if ribbi else full)
    set_name(font, 2, style if ribbi else "Regular")
    set_name(font, 3, f"{ps_family}-{style};frozen")
    set_name(font, 4, full)
    set_name(font, 6, f"{ps_family}-{style}")
    set_name(font, 16, family)
    set_name(font, 17, style)
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff.topDictIndex[0]
        top.FamilyName = family
        top.FullName = full
        cff.fontNames[0] = f"{ps_family}-{style}"


def make(source_dir, out_dir, family, prefix, features, style):
    source = os.path.join(source_dir, f"{prefix}-{style}.otf")
    font = TTFont(source, recalcTimestamp=False)
    for tag in features:
        freeze_feature(font, tag)
    if "tnum" in features:
        equalise_figures(font)
    if features:
        rename(font, family, style)

    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes())
    subsetter.subset(font)

    target = os.path.join(out_dir, f"{family.replace(' ', '')}-{style}.otf")
    font.save(target)
    return target


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default="/usr/share/fonts/opentype/inter")
    parser.add_argument("--out", default="assets/fonts")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for family, prefix, features in FAMILIES:
        for style in WEIGHTS:
            target = make(args.source, args.out, family, prefix, features, style)
            print(f"{target}: {os.path.getsize(target)} bytes")


if __name__ == "__main__":
    main()
