/*
 * Lays out the inside of an equipment alarm card and implements its acknowledge button.
 * buildBody() gathers theme and state in an Env, picks the stacked or the split arrangement, and
 * composes blocks for header, value, limit, trend, metrics and actions into one block. Buttons are
 * not painted in that block: keyed gaps reserve their places. Paint steps run long after the
 * layout, so they hold copies of what they draw. The button keeps its action, busy and off states
 * apart, and sync() derives handler, accessibility and spinner from all three.
 */
#include "app/design_system/components/alarm_cards/equipment_alarm_body.h"

#include "app/design_system/art/blur.h"
#include "app/design_system/art/glow.h"
#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/color/contrast.h"
#include "app/design_system/components/alarm_cards/breach_sparkline.h"
#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/ui_context.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace vo {

// Joins the card's key and a part's name; both the blocks and the acknowledge button's object name
// use it.
QString equipment_alarm::partKey(const char *name)
{
    return kCardKey.toString() + u'-' + QLatin1String(name);
}

using equipment_alarm::partKey;

// ---------------------------------------------------------------- body

namespace {

constexpr double kArtLarge = 128;
constexpr double kArtSmall = 48;
// Compared with the width inside padding and stripe, not with the card's own width.
constexpr double kBodyWideFrom = 480;
constexpr double kAckMinHeightFactor = 2; // the button is at least twice its height wide
// Shared by the outlined chip on the banner and the border of the acknowledge button.
constexpr double kChipBorder = 1.5;

// What each block builder needs to know about the theme and the alarm's state. The references are
// bound through theme, so theme has to stay the first member: members are initialised in the order
// of declaration.
struct Env {
    ThemePtr theme;
    const VorantisColors &c;
    const VorantisTypography &t;
    const VorantisSpacing &s;
    const VorantisElevation &e;
    const VorantisEffects &fx;
    double scale;
    bool banner; // high contrast: the header stands on a solid red banner
    bool acked;
    bool breathing;

    explicit Env(ThemePtr th, double textScale, bool isAcked, bool isBreathing)
        : theme(std::move(th)), c(*theme->colors), t(*theme->typography), s(*theme->spacing),
          e(*theme->elevation), fx(*theme->effects), scale(textScale), banner(hasFlatEffects(fx)),
          acked(isAcked), breathing(isBreathing)
    {}

    // Foreground for text on the alarm fill, worked out from onAccent and ink against that fill.
    QColor onAlarm() const { return readableForeground(c.alarm, c.onAccent, c.ink); }
};

StyledRun run(const QString &text, const TextStyle &style, const QColor &color)
{
    return {text, style, color};
}

// The paint step captures by value, because it runs after this call has returned.
CardBlock glyphBlock(double size, SafetySeverity severity, bool filled, const QColor &color)
{
    return paintBlock(QSizeF(size, size),
                      [=](QPainter &p, const QRectF &r) { paintSafetyGlyph(p, r, severity, filled, color); });
}

CardBlock iconBlock(char16_t code, double size, const QColor &color)
{
    return paintBlock(QSizeF(size, size),
                      [=](QPainter &p, const QRectF &r) { icons::paintIcon(p, r, code, size, color); });
}

// A word in a box: filled and/or outlined, in the chip radius.
CardBlock boxedText(const Env &env, CardBlock text, double padX, double padY, const QColor &fill,
                    const QColor &border, double borderWidth)
{
    // Padding counts on both sides: a 40 by 16 text with padX 8 and padY 3 makes a 56 by 22 box.
    const QSizeF size(text.size.width() + 2 * padX, text.size.height() + 2 * padY);
    const double radius = env.e.radiusChip;
    CardBlock box = paintBlock(size, [=](QPainter &p, const QRectF &r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, r, radius, fill, border, borderWidth);
        p.restore();
    });
    // Added after the box, since pieces paint in order and the word has to land on top of the
    // fill.
    box.add(text, QPointF(padX, padY));
    return box;
}

CardBlock alarmChip(const Env &env, const QString &label, bool board)
{
    // A fixed size has to be multiplied by the theme's own scale here; the user's text scale is
    // applied separately when the text is laid out.
    const TextStyle style = board ? env.t.labelStrong.withSize(18 * env.t.scale) : env.t.labelStrong;
    const QColor fg = env.banner ? env.c.onAccent : env.onAlarm();
    // The huge width stands for no limit, so the chip is as wide as its label.
    CardBlock text = textBlock({run(label, style, fg)}, env.scale, 1, 1e9);
    CardBlock chip =
        env.banner ? boxedText(env, std::move(text), 2 * env.s.xs, 0.75 * env.s.xs, QColor(), env.c.onAccent,
                               kChipBorder)
                   : boxedText(env, std::move(text), 2 * env.s.xs, 0.75 * env.s.xs, env.c.alarm, QColor(), 0);
    return chip.keyed(partKey("chip"));
}

CardBlock lifecycleBadge(const Env &env, const QString &label, bool white)
{
    // The caller asks for white when the badge stands on the alarm-coloured banner, where
    // alarmText would not stand out.
    const QColor fg = white ? env.c.onAccent : env.c.alarmText;
    CardBlock text = textBlock({run(label, env.t.pill, fg)}, env.scale, 1, 1e9);
    return boxedText(env, std::move(text), 1.5 * env.s.xs, 0.5 * env.s.xs, QColor(), fg, env.e.hairlineWidth)
        .keyed(partKey("lifecycle-badge"));
}

// On the high-contrast banner the art is white and has no halo: red on red would vanish.
CardBlock artLayer(const Env &env, const EquipmentAlarmCardContent &content, bool large,
                   bool onBanner = false)
{
    const double side = large ? kArtLarge : kArtSmall;
    const QColor alarm = onBanner ? env.c.onAccent : env.c.alarm;
    const bool halo = !onBanner;
    const EquipmentType type = content.art;
    std::optional<QImage> ornament;
    // Faded here, once per layout, so that the paint step only draws the finished image. The small
    // art gets no ornament, and neither does a theme without an alarm glow.
    if (large && content.ornament && !content.ornament->isNull() && env.fx.alarmEmphasis.glow)
        ornament = rimFadedImage(*content.ornament, side, env.c.ink);
    CardBlock b = paintBlock(QSizeF(side, side), [=](QPainter &p, const QRectF &r) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (halo) {
            // The halo ends exactly at the middle of each edge: for the large art of 128 the
            // radius is 64.
            QRadialGradient glow(r.center(), r.width() / 2);
            glow.setColorAt(0, withAlpha(alarm, 0.18));
            glow.setColorAt(1, Qt::transparent);
            p.fillRect(r, glow);
        }
        if (ornament)
            p.drawImage(r, *ornament);
        p.restore();
        // Painted last, on top of halo and ornament.
        EquipmentArt::paint(p, r, type, alarm);
    });
    return b.keyed(partKey("art"));
}

// The value's soft glow, blurred once when laid out.
QImage valueGlow(const StyledText &text, const GlowSpec &glow, double &margin)
{
    constexpr qreal kDpr = 2;
    const double sigma = art::blurSigma(glow.blur);
    // A Gaussian blur has all but faded out three sigma away, so this margin keeps the glow from
    // being cut: sigma 2.5 gives ceil(7.5) = 8.
    margin = std::ceil(3 * sigma);
    // Twice the logical size for sharp screens: a text of 100 by 40 with margin 8 needs 232 by 112
    // pixels.
    QImage coverage(QSize(int(std::ceil((text.width() + 2 * margin) * kDpr)),
                          int(std::ceil((text.height() + 2 * margin) * kDpr))),
                    QImage::Format_Alpha8);
    // A new QImage holds undefined pixels, which the blur would pick up as coverage.
    coverage.fill(0);
    {
        // The braces end this painter before the image is read by the blur.
        QPainter p(&coverage);
        p.scale(kDpr, kDpr);
        text.paint(p, QPointF(margin, margin));
    }
    // The blur works on image pixels, so sigma is doubled along with the image.
    const QImage out = art::blurredInColor(coverage, sigma * kDpr, withAlpha(glow.color, 0.6 * glow.opacity));
    QImage result = out;
    result.setDevicePixelRatio(kDpr);
    return result;
}

// How long the alarm has stood, and how old its reading is when it no longer arrives.
QString sinceWords(const EquipmentAlarmCardContent &c)
{
    // With "5 min" and "09:40" the result is "5 min · 09:40"; with one of them, just that one.
    // Without either it is empty, which callers test to leave the words out.
    const bool since = isPresentText(c.sinceText);
    if (!c.staleText)
        return since ? c.sinceText : QString();
    return since ? c.sinceText + QStringLiteral(" \u00B7 ") + *c.staleText : *c.staleText;
}

CardBlock valueBadge(const Env &env, const EquipmentAlarmCardContent &c, const TextStyle &style)
{
    const QString &value = c.valueText;
    // A reading that no longer arrives is not drawn as a live alarm value.
    const bool stale = c.staleText.has_value();
    // Shared, so that the glow is made from the very layout that is painted later.
    auto text = std::make_shared<StyledText>(
        std::vector<StyledRun>{run(value, style, stale ? env.c.textPrimary : env.onAlarm())}, env.scale, 1);
    text->layout(1e9);
    CardBlock inner = textBlock(text);
    // The glow marks a live alarm nobody has acknowledged yet. An empty value has nothing to blur.
    if (!stale && !env.acked && env.fx.alarmTextGlow && !value.isEmpty()) {
        double margin = 0;
        const QImage glow = valueGlow(*text, *env.fx.alarmTextGlow, margin);
        CardBlock withGlow;
        // The size stays that of the text, so the glow spills over its edges without making the
        // badge larger.
        withGlow.size = inner.size;
        withGlow.pieces.push_back({QRectF(QPointF(), inner.size),
                                   [glow, margin](QPainter &p, const QRectF &r) {
                                       // Moved back by the margin, so the blurred shape lies
                                       // exactly under the text.
                                       p.drawImage(r.topLeft() - QPointF(margin, margin), glow);
                                   },
                                   QString()});
        // The text goes in after the glow and so is painted over it.
        withGlow.add(inner, QPointF());
        inner = std::move(withGlow);
    }
    // The inactive fill goes with the plain text colour chosen above, so a stale value differs
    // from a live one in both.
    return boxedText(env, std::move(inner), 2 * env.s.xs, env.s.xs, stale ? env.c.inactive : env.c.alarm,
                     QColor(), 0)
        .keyed(partKey("value"));
}

CardBlock sparklineBlock(const Env &env, const EquipmentAlarmCardContent &c, double width, double height)
{
    BreachSparklinePainter painter;
    painter.values = c.series;
    painter.limit = c.limit;
    painter.color = env.c.alarm;
    // An index outside the series is dropped: with 5 values only 0 to 4 pass. The size is cast to
    // int so that the comparison stays signed.
    if (c.breachIndex && *c.breachIndex >= 0 && *c.breachIndex < int(c.series.size()))
        painter.breachIndex = c.breachIndex;
    return paintBlock(QSizeF(width, height),
                      [painter](QPainter &p, const QRectF &r) {
                          p.save();
                          // The sparkline painter is given only a size and draws from the origin,
                          // so the origin is moved to the block's place.
                          p.translate(r.topLeft());
                          painter.paint(p, r.size());
                          p.restore();
                      })
        .keyed(partKey("sparkline"));
}

CardBlock metricsFooter(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    std::vector<CardBlock> columns;
    for (const SupportingMetric &m : c.supportingMetrics) {
        std::vector<CardBlock> top;
        top.push_back(textBlock({run(m.label, env.t.caption, env.c.textSecondary)}, env.scale, 1, width));
        if (m.inAlarm) {
            // The footer stands on the card even when the header has a banner, so the copy turns
            // the banner off and the chip gets its fill.
            Env chipEnv = env;
            chipEnv.banner = false;
            top.push_back(alarmChip(chipEnv, QStringLiteral("ALARM"), false));
        }
        CardBlock label = rowOf(top, env.s.xs, CrossAlign::center);
        // Beside a reading that no longer arrives, the equipment's others do not either.
        CardBlock value = textBlock({run(m.value, env.t.bodyFigure, c.staleText ? env.c.inactive : m.color)},
                                    env.scale, 1, width);
        columns.push_back(columnOf({{0, label}, {env.s.xs / 2, value}}));
    }
    // Columns that do not fit beside each other move to a further run; a single text is cut at the
    // full width.
    return wrapOf(columns, width, 5 * env.s.xs, env.s.sm).keyed(partKey("metrics"));
}

CardBlock ackLine(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    const double icon = 4 * env.s.xs;
    CardBlock text = textBlock({run(c.ackAttribution.value_or(QString()), env.t.meta, env.c.textSecondary)},
                               env.scale, 1, std::max(0.0, width - icon - env.s.xs));
    if (text.isEmpty())
        text = gapBlock(0, textHeight(env.t.meta, env.scale));
    return rowOf({iconBlock(icons::check, icon, env.c.textSecondary), text}, env.s.xs, CrossAlign::center)
        .keyed(partKey("ack-attribution"));
}

// Also used by AlarmAckButton::sizeHint(), so the reserved gap and the real button agree. With a
// height of 44 the width is at least 88; a label of 90 with xs at 4 needs 90 + 32 = 122.
QSizeF ackButtonSize(const Env &env)
{
    const double h = env.s.controlHeight;
    const double w =
        std::max(kAckMinHeightFactor * h,
                 measureTextWidth(env.t.label, QStringLiteral("Acknowledge"), env.scale) + 8 * env.s.xs);
    return {w, h};
}

// An acknowledged alarm shows who acknowledged it. Otherwise the row holds the lifecycle badge,
// left out while breathing, and room for the button if there is an action, so it has two items at
// most. It may also be empty, which stackedColumn() relies on.
CardBlock lifecycleRow(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    if (env.acked)
        return ackLine(env, c, width);
    std::vector<CardBlock> items;
    if (!env.breathing)
        items.push_back(lifecycleBadge(env, c.lifecycleLabel, false));
    if (c.onAcknowledge)
        items.push_back(
            gapBlock(ackButtonSize(env).width(), ackButtonSize(env).height()).keyed(partKey("acknowledge")));
    CardBlock row;
    if (items.empty())
        return row;
    const double gap = env.s.sm;
    double total = 0;
    double h = 0;
    for (const CardBlock &b : items) {
        total += b.size.width();
        h = std::max(h, b.size.height());
    }
    // The list is not empty at this point, so size() - 1 cannot wrap around.
    total += gap * double(items.size() - 1);
    if (total <= width) {
        if (env.breathing || items.size() == 1) {
            // Breathing pushes to the end; a lone item spread apart stays at the start.
            double x = env.breathing ? width - total : 0;
            for (const CardBlock &b : items) {
                row.add(b, QPointF(x, (h - b.size.height()) / 2));
                x += b.size.width() + gap;
            }
        } else {
            // Two items are pushed apart: the badge to the start, the button to the end.
            row.add(items.front(), QPointF(0, (h - items.front().size.height()) / 2));
            row.add(items.back(),
                    QPointF(width - items.back().size.width(), (h - items.back().size.height()) / 2));
        }
        // Takes the full width whatever the items need, so the row's marker spans the column.
        row.size = QSizeF(width, h);
        return row;
    }
    // Too narrow for one line: the items go below each other, at the end while breathing and at
    // the start otherwise. An item wider than the row starts at 0 instead of sticking out on the
    // left.
    double y = 0;
    for (const CardBlock &b : items) {
        row.add(b, QPointF(env.breathing ? std::max(0.0, width - b.size.width()) : 0, y));
        y += b.size.height() + gap;
    }
    // The loop adds a gap after the last item too, which is taken off again: heights 20 and 44
    // with gap 8 leave y at 80 and the row 72 high.
    row.size = QSizeF(width, y - gap);
    return row;
}

// Says in words what the badge shows: an arrow for the direction, then the limit and the time. A
// reading note is used only without a limit, and the time can stand alone. With nothing to say the
// block is empty and the row drops it along with its gap.
CardBlock limitLine(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    std::vector<StyledRun> runs;
    const bool limit = isPresentText(c.limitText);
    const QString sinceText = sinceWords(c);
    const bool since = !sinceText.isEmpty();
    // A value exactly at the limit has no direction, so it gets no arrow.
    if (limit && c.direction != BreachDirection::at)
        runs.push_back(
            run(c.direction == BreachDirection::above ? QStringLiteral("\u25B2 ") : QStringLiteral("\u25BC "),
                env.t.bodyFigure, env.c.alarmText));
    QString words;
    if (limit) {
        // At the limit the words replace the number; otherwise a limit of "80 °C" standing for "5
        // min" reads "80 °C · 5 min".
        words = c.direction == BreachDirection::at ? QStringLiteral("at limit") : c.limitText;
        if (since)
            words += QStringLiteral(" \u00B7 ") + sinceText;
    } else if (c.readingNote) {
        words = *c.readingNote;
        if (since)
            words += QStringLiteral(" \u00B7 ") + sinceText;
    } else if (since) {
        words = sinceText;
    }
    if (!words.isEmpty())
        runs.push_back(run(words, env.t.bodySmall, env.c.textSecondary));
    if (runs.empty())
        return {};
    CardBlock text = textBlock(runs, env.scale, 2, width).keyed(partKey("limit"));
    return columnOf({{0, text}, {0, gapBlock(0, env.s.xs)}});
}

CardBlock stackedHeader(const Env &env, const EquipmentAlarmCardContent &c, bool narrow, double width)
{
    const bool board = c.scale == AlarmCardScale::board;
    // boxedText() adds this padding again on both sides, so the finished banner is exactly as wide
    // as the column.
    const double inset = env.banner ? 2 * env.s.sm : 0;
    const double inner = std::max(0.0, width - inset);
    const QColor glyphColor = env.banner ? env.c.onAccent : env.c.alarmText;
    TextStyle titleStyle = board ? env.t.title.withSize(40 * env.t.scale) : env.t.title;
    // White text on a solid fill is kept at 18 or more; the board title is already set to its own
    // size.
    if (env.banner && !board)
        titleStyle = titleStyle.withSize(std::max(titleStyle.size, 18.0));
    const QColor titleColor = env.banner ? env.c.onAccent : env.c.textPrimary;
    // The wide form has its large art beside the column, so here the art is empty and the row
    // skips it and its gap.
    CardBlock art = narrow ? artLayer(env, c, false, env.banner) : CardBlock{};
    CardBlock glyph =
        glyphBlock(board ? 8 * env.s.xs : 5 * env.s.xs, SafetySeverity::critical, !env.acked, glyphColor);
    CardBlock chip = alarmChip(env, c.chipLabel, board);
    // Everything in the row except the name. A glyph of 20, a chip of 70 and sm at 8 make 106; the
    // small art of 48 and its gap bring it to 162, so 300 leaves 138 for the name.
    double fixed = glyph.size.width() + chip.size.width() + 2 * env.s.sm;
    if (narrow)
        fixed += art.size.width() + env.s.sm;
    CardBlock name =
        textBlock({run(c.equipmentName, titleStyle, titleColor)}, env.scale, 2, std::max(0.0, inner - fixed))
            .keyed(partKey("name"));
    // The name takes the free width, so the chip always sits at the end.
    CardBlock nameBox = gapBlock(std::max(0.0, inner - fixed), name.size.height());
    nameBox.add(name, QPointF());
    CardBlock row = rowOf({art, glyph, nameBox, chip}, env.s.sm, CrossAlign::center);
    if (!env.banner)
        return row.keyed(partKey("header"));
    const double padY = 1.5 * env.s.xs;
    CardBlock banner = boxedText(env, row, env.s.sm, padY, env.c.alarm, QColor(), 0);
    // Both keys mark the same rectangle, while without a banner only the first one exists.
    return banner.keyed(partKey("header")).keyed(partKey("banner"));
}

CardBlock stackedColumn(const Env &env, const EquipmentAlarmCardContent &c, bool narrow, double width)
{
    CardBlock header = stackedHeader(env, c, narrow, width);
    const TextStyle valueStyle =
        c.scale == AlarmCardScale::board ? env.t.figureLarge.withSize(64 * env.t.scale) : env.t.figureLarge;
    CardBlock badge = valueBadge(env, c, valueStyle);
    // The badge is measured first and keeps its size; the limit text wraps in what is left.
    CardBlock limit = limitLine(env, c, std::max(0.0, width - badge.size.width() - env.s.sm));
    CardBlock breach = rowOf({badge, limit}, env.s.sm, CrossAlign::end);
    std::vector<std::pair<double, CardBlock>> items{{0, header}, {env.s.md, breach}};
    // A single value makes no line, so the trend needs at least two.
    if (c.series.size() > 1)
        items.push_back({env.s.md, sparklineBlock(env, c, width, 14 * env.s.xs)});
    if (!c.supportingMetrics.empty())
        items.push_back({env.s.md, metricsFooter(env, c, width)});
    // Marks everything above the lifecycle row as one part, which keeps the button outside the
    // summary.
    CardBlock summary = columnOf(items, width).keyed(partKey("summary"));
    // The row and its 12 px gap whenever it holds something (a lone badge too:
    // flush against the value it would read as part of it).
    CardBlock lifecycle = lifecycleRow(env, c, width);
    // Keyed only when filled: a marker would make the empty block count as content, and the column
    // would add its gap below the summary.
    if (!lifecycle.isEmpty())
        lifecycle.keyed(partKey("lifecycle"));
    return columnOf({{0, summary}, {env.s.md, lifecycle}}, width);
}

// ---- split

CardBlock splitHeader(const Env &env, const EquipmentAlarmCardContent &c, bool wide, double width)
{
    // As in stackedHeader(), room for the padding that boxedText() adds at the end.
    const double inset = env.banner ? 2 * env.s.sm : 0;
    const double inner = std::max(0.0, width - inset);
    const QColor fg = env.banner ? env.c.onAccent : env.c.textPrimary;
    const QColor secondary = env.banner ? env.c.onAccent : env.c.textSecondary;
    const QColor mark = env.banner ? env.c.onAccent : env.c.alarmText;
    const TextStyle nameStyle =
        env.banner ? env.t.title.withSize(std::max(env.t.title.size, 18.0)) : env.t.title;
    CardBlock since;
    if (const QString sinceText = sinceWords(c); !sinceText.isEmpty()) {
        const double clock = 3.5 * env.s.xs;
        CardBlock words = textBlock({run(sinceText, env.t.meta, secondary)}, env.scale, 1,
                                    std::max(0.0, inner - clock - env.s.xs));
        since = rowOf({iconBlock(icons::clock, clock, secondary), words}, env.s.xs, CrossAlign::center)
                    .keyed(partKey("since"));
    }
    // In the wide form the time stands beside the wrap and takes its width first; in the narrow
    // form it goes below, and the wrap has the whole width.
    const double wrapWidth =
        wide && !since.isEmpty() ? std::max(0.0, inner - env.s.sm - since.size.width()) : inner;
    std::vector<CardBlock> items{
        artLayer(env, c, false, env.banner),
        glyphBlock(5 * env.s.xs, SafetySeverity::critical, !env.acked, mark),
        textBlock({run(c.equipmentName, nameStyle, fg)}, env.scale, 2, wrapWidth).keyed(partKey("name")),
        alarmChip(env, c.chipLabel, false)};
    // Once acknowledged, the attribution among the actions tells the state, so the badge goes.
    if (!env.acked)
        items.push_back(lifecycleBadge(env, c.lifecycleLabel, env.banner));
    CardBlock wrap = wrapOf(items, wrapWidth, env.s.sm, env.s.xs);
    CardBlock header;
    if (since.isEmpty())
        header = wrap;
    else if (wide) {
        // Holds the full wrap width even when the items need less, which keeps the time at the
        // right edge.
        CardBlock wrapBox = gapBlock(wrapWidth, wrap.size.height());
        wrapBox.add(wrap, QPointF());
        header = rowOf({wrapBox, since}, env.s.sm, CrossAlign::center);
    } else
        header = columnOf({{0, wrap}, {env.s.xs, since}});
    if (!env.banner)
        return header.keyed(partKey("header"));
    // The banner spans the card, whatever the width of its wrap.
    header.size.setWidth(inner);
    return boxedText(env, header, env.s.sm, 1.5 * env.s.xs, env.c.alarm, QColor(), 0)
        .keyed(partKey("header"))
        .keyed(partKey("banner"));
}

// Sets the value badge beside a column of words: the metric's label, then the limit or, without
// one, the reading note. The wide form uses the larger figure, which leaves less room for the
// words.
CardBlock splitBreach(const Env &env, const EquipmentAlarmCardContent &c, bool wide, double width)
{
    CardBlock badge = valueBadge(env, c, wide ? env.t.figureHero : env.t.figureLarge);
    const double free = std::max(0.0, width - badge.size.width() - env.s.md);
    std::vector<std::pair<double, CardBlock>> words;
    if (c.metricLabel && !c.metricLabel->isEmpty())
        words.push_back(
            {0, textBlock({run(*c.metricLabel, env.t.mono, env.c.textSecondary)}, env.scale, 2, free)
                    .keyed(partKey("metric-label"))});
    if (isPresentText(c.limitText)) {
        std::vector<StyledRun> runs;
        // At the limit the number is left out; otherwise the line reads like "▲ above limit 80
        // °C", with only the arrow and the number in the alarm text colour.
        if (c.direction == BreachDirection::at) {
            runs.push_back(run(QStringLiteral("at limit"), env.t.bodySmall, env.c.textSecondary));
        } else {
            const bool above = c.direction == BreachDirection::above;
            runs.push_back(run(above ? QStringLiteral("\u25B2 ") : QStringLiteral("\u25BC "),
                               env.t.bodyFigure, env.c.alarmText));
            runs.push_back(run(above ? QStringLiteral("above limit ") : QStringLiteral("below limit "),
                               env.t.bodySmall, env.c.textSecondary));
            runs.push_back(run(c.limitText, env.t.bodyFigure, env.c.alarmText));
        }
        words.push_back({0, textBlock(runs, env.scale, 2, free).keyed(partKey("limit"))});
    } else if (c.readingNote) {
        // Takes the same key as the limit, whose place it fills; only one of them can appear.
        words.push_back({0, textBlock({run(*c.readingNote, env.t.bodySmall, env.c.textSecondary)}, env.scale, 2,
                                      free)
                                .keyed(partKey("limit"))});
    }
    CardBlock column = columnOf(words);
    // Aligned at the bottom, so the words sit by the foot of the large figure.
    return rowOf({badge, column}, env.s.md, CrossAlign::end).keyed(partKey("breach"));
}

CardBlock splitEvidence(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    CardBlock caption =
        textBlock({run(QStringLiteral("EVIDENCE"), env.t.caption, env.c.textSecondary)}, env.scale, 1, width);
    CardBlock top = caption;
    if (c.onsetText && !c.onsetText->isEmpty()) {
        // The caption keeps its width, and the onset text is fitted into the rest.
        const double free = std::max(0.0, width - caption.size.width() - env.s.sm);
        CardBlock onset =
            textBlock({run(*c.onsetText, env.t.caption, env.c.textSecondary)}, env.scale, 1, free)
                .keyed(partKey("onset"));
        // A box over the full width lets the two texts stand at opposite ends: in 300, an onset
        // text 80 wide starts at 220.
        top = gapBlock(width, std::max(caption.size.height(), onset.size.height()));
        top.add(caption, QPointF());
        top.add(onset, QPointF(width - onset.size.width(), 0));
    }
    return columnOf({{0, top}, {env.s.xs, sparklineBlock(env, c, width, 16 * env.s.xs)}}, width)
        .keyed(partKey("evidence"));
}

// The width comes from the button class itself, so that the reserved gap suits the label. The main
// action gets the control height, the other one the smallest tap target.
QSizeF splitButtonSize(const Env &env, const QString &label, bool tall)
{
    return {SolvaneButton::measuredWidth(env.s, env.t, env.scale, label, true),
            tall ? env.s.controlHeight : env.s.minTapTarget};
}

// Has to list the same cases as splitActions(). That block is keyed and so does not count as empty
// even without items; the caller asks here first to avoid a bare gap under the card.
bool splitActionsHaveContent(const EquipmentAlarmCardContent &c, bool acked)
{
    return (!acked && c.onAcknowledge) || acked || c.onOpenPanel;
}

// Acknowledging and the attribution exclude each other; the way to the panel is offered in both
// states.
CardBlock splitActions(const Env &env, const EquipmentAlarmCardContent &c, double width)
{
    std::vector<CardBlock> items;
    if (!env.acked && c.onAcknowledge) {
        const QSizeF s = splitButtonSize(env, QStringLiteral("Acknowledge"), true);
        items.push_back(gapBlock(s.width(), s.height()).keyed(partKey("split-acknowledge")));
    }
    if (env.acked)
        items.push_back(ackLine(env, c, width));
    if (c.onOpenPanel) {
        const QSizeF s = splitButtonSize(env, QStringLiteral("Open panel"), false);
        items.push_back(gapBlock(s.width(), s.height()).keyed(partKey("open-panel")));
    }
    CardBlock wrap = wrapOf(items, width, env.s.sm, env.s.sm);
    // Widened before keying, since the marker takes the size of that moment.
    wrap.size.setWidth(width);
    return wrap.keyed(partKey("actions"));
}

} // namespace

// Builds the whole body for one card width. The block is laid out from its own origin; contentLeft
// and contentTop say where it goes in the card, and the height covers the padding at top and
// bottom.
std::shared_ptr<const EquipmentAlarmCard::Body> EquipmentAlarmCard::buildBody(double width) const
{
    const ThemePtr theme = themeOf(this);
    const Env env(theme, TextScale::of(this), m_content.lifecycle == AlarmLifecycle::acked,
                  m_breathingLaidOut);
    const auto &s = env.s;
    const double rail = env.fx.alarmEmphasis.stripe ? env.fx.alarmEmphasis.stripe->width : 0;
    // The padding counts twice, the stripe once: a width of 400 with padding 16 and a stripe of 4
    // leaves 364.
    const double inner = std::max(0.0, width - 2 * s.cardPadding - rail);
    auto body = std::make_shared<Body>();
    body->width = width;
    body->contentLeft = s.cardPadding + rail;
    body->contentTop = s.cardPadding;
    const EquipmentAlarmCardContent &c = m_content;
    if (c.layout == AlarmCardLayout::stacked) {
        body->wide = inner >= kBodyWideFrom;
        if (body->wide) {
            // The column gets what the large art and the gap leave: 600 - 128 - 24 = 448.
            const double rest = std::max(0.0, inner - kArtLarge - s.lg);
            CardBlock column = stackedColumn(env, c, false, rest);
            CardBlock art = artLayer(env, c, true);
            body->block = rowOf({art, column}, s.lg, CrossAlign::start);
        } else {
            body->block = stackedColumn(env, c, true, inner);
        }
    } else {
        const bool evidence = c.series.size() > 1;
        // A value selects the wide form and gives the width of the evidence. Without evidence the
        // number goes unused, but being wide still decides the header's arrangement and the size
        // of the figure.
        const std::optional<double> ew =
            wideEvidenceWidth(inner, splitBreachNeed(c, env.t, s, env.scale), evidence);
        body->wide = ew.has_value();
        CardBlock header = splitHeader(env, c, body->wide, inner);
        CardBlock middle;
        if (!evidence)
            middle = splitBreach(env, c, body->wide, inner);
        else if (body->wide) {
            const double breachWidth = std::max(0.0, inner - *ew - s.lg);
            CardBlock breach = splitBreach(env, c, true, breachWidth);
            // Fills its share of the width even if the words are short, so the evidence ends at
            // the right edge.
            CardBlock breachBox = gapBlock(breachWidth, breach.size.height());
            breachBox.add(breach, QPointF());
            middle = rowOf({breachBox, splitEvidence(env, c, *ew)}, s.lg, CrossAlign::start);
        } else
            middle = columnOf({{0, splitBreach(env, c, false, inner)}, {s.md, splitEvidence(env, c, inner)}});
        std::vector<std::pair<double, CardBlock>> items{{0, header}, {s.md, middle}};
        if (!c.supportingMetrics.empty()) {
            // A theme may leave out the faint hairline; the ordinary one is used then.
            const QColor rule = env.c.hairlineFaint.value_or(env.c.hairline);
            items.push_back(
                {s.md, paintBlock(QSizeF(inner, env.e.hairlineWidth), [rule](QPainter &p, const QRectF &r) {
                           p.fillRect(r, rule);
                       }).keyed(partKey("rule"))});
            items.push_back({s.sm, metricsFooter(env, c, inner)});
        }
        // Ends before the actions, so the summary's marker does not cover the buttons.
        CardBlock summary = columnOf(items, inner).keyed(partKey("summary"));
        std::vector<std::pair<double, CardBlock>> all{{0, summary}};
        if (splitActionsHaveContent(c, env.acked))
            all.push_back({s.md, splitActions(env, c, inner)});
        body->block = columnOf(all, inner);
    }
    body->height = body->block.size.height() + 2 * s.cardPadding;
    return body;
}

// ---------------------------------------------------------------- acknowledge button

AlarmAckButton::AlarmAckButton(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(partKey("acknowledge"));
    setAccessibleName(QStringLiteral("Acknowledge"));
    setAccessibleRole(this, QAccessible::Button);
    setRingRadius(6 * voSpacing(this).xs);
    // No action is set yet, so the button starts out disabled.
    sync();
}

// An empty function is allowed and takes the ability to activate away.
void AlarmAckButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    sync();
}

void AlarmAckButton::setBusy(bool busy)
{
    // Without a change there is nothing to do, and a running spinner keeps its subscription.
    if (busy == m_busy)
        return;
    m_busy = busy;
    sync();
}

// Any engaged value switches the button off, even an empty text; nullopt switches it on again. The
// reason appears as the tool tip and as the accessible description.
void AlarmAckButton::setOff(const std::optional<QString> &why)
{
    if (why == m_off)
        return;
    m_off = why;
    setToolTip(plainToolTip(why.value_or(QString())));
    setAccessibleDescription(why.value_or(QString()));
    sync();
}

void AlarmAckButton::mousePressEvent(QMouseEvent *e)
{
    SolvaneControl::mousePressEvent(e);
    // Qt passes an ignored mouse event on to the parent. Accepting it keeps a click on the
    // switched-off button from reaching the card behind it.
    if (m_off)
        e->accept();
}

void AlarmAckButton::mouseReleaseEvent(QMouseEvent *e)
{
    SolvaneControl::mouseReleaseEvent(e);
    // The release is held back like the press.
    if (m_off)
        e->accept();
}

// Brings handler, accessibility and spinner in line with the three states; each setter ends here,
// so none of them has to know about the others.
void AlarmAckButton::sync()
{
    if (m_action && !m_off)
        setOnActivate([this] {
            // Busy is tested at the moment of activation: the handler stays installed while busy
            // but does nothing, so a second press does not run the action again.
            if (m_action && !m_busy)
                m_action();
        });
    else
        setOnActivate({});
    setAccessibleDisabled(this, !m_action || m_busy || m_off);
    // Each clock tick asks for a repaint, so the subscription is held only while busy. With
    // animations disabled the arc is still drawn, but stands still.
    if (m_busy && !UiContext::current().animationsDisabled())
        m_spin = UiContext::current().animationClock().subscribe([this](auto) { update(); });
    else
        m_spin.cancel();
    update();
}

QSize AlarmAckButton::sizeHint() const
{
    // The two state flags do not enter into the button's size, so their values do not matter here.
    const Env env(themeOf(this), TextScale::of(this), false, false);
    const QSizeF s = ackButtonSize(env);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void AlarmAckButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    // Half the border on each side, 0.75, keeps the whole stroke inside the widget.
    const QRectF box =
        QRectF(rect()).adjusted(kChipBorder / 2, kChipBorder / 2, -kChipBorder / 2, -kChipBorder / 2);
    const double r = box.height() / 2;
    // Off is handled first and returns, so it wins over busy, hover and press.
    if (m_off) {
        paintRoundedBox(p, box, r, QColor(), withAlpha(c.textTertiary, 0.55), kChipBorder);
        paintTextLine(p, QRectF(rect()), typography().label, QStringLiteral("Acknowledge"), c.textTertiary,
                      Qt::AlignCenter, TextScale::of(this));
        return;
    }
    // A busy button shows no hover fill, as pressing it has no effect.
    const QColor hover = (isHovered() || isPressed()) && !m_busy ? withAlpha(c.alarm, 0.12) : QColor();
    paintRoundedBox(p, box, r, hover, m_busy ? withAlpha(c.alarm, 0.5) : c.alarm, kChipBorder);
    if (!m_busy) {
        paintTextLine(p, QRectF(rect()), typography().label, QStringLiteral("Acknowledge"), c.alarmText,
                      Qt::AlignCenter, TextScale::of(this));
        return;
    }
    const double side = 4 * spacing().xs;
    // Pulled in by 1 on each side, half the pen width of 2: with xs at 4 the side is 16 and the
    // arc's box 14, so the stroke stays within 16.
    const QRectF spin((width() - side) / 2 + 1, (height() - side) / 2 + 1, side - 2, side - 2);
    // A factor of 0.36 makes one full turn per 1000 clock counts, so 250 counts give 90 degrees.
    // fmod keeps the angle below 360 however long the clock has run.
    const double angle =
        m_spin.isActive()
            ? std::fmod(double(UiContext::current().animationClock().now().count()) * 0.36, 360.0)
            : 0;
    p.setPen(QPen(c.alarmText, 2, Qt::SolidLine, Qt::FlatCap));
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90 -
    // angle therefore begins at the top and turns clockwise, and the span of -270 leaves a quarter
    // of the ring open.
    p.drawArc(spin, int((90 - angle) * 16), -270 * 16);
}

} // namespace vo
