/*
 * Derives the seven days from the board once, when the card is constructed, and shows them either
 * as a painted seven-column grid or as a list of day blocks. The card owns the derived week;
 * WeekBody points to it and builds each form when a width first calls for it. Both forms measure
 * their cells with cellHeight and draw them with paintCell, so those two must add up the same
 * lines, gaps and pills. Heights are answered from the inside out through heightForWidth, while
 * WeekBody's resizeEvent alone decides which form is visible. What screen readers get comes from
 * _dayName and _spokenCell in both forms.
 */
#include "app/features/team/oncall_week_card.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_disclose_row.h"
#include "app/design_system/components/controls/solvane_painted_label.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/team/oncall_marks.h"
#include "app/features/team/oncall_time.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

using Cell = std::optional<std::vector<WeekEntry>>;

// Pixel sizes shared by measuring and painting. A cell 118 px wide leaves 118 - 12 - 6 = 100 px
// for its text; the mark's column is kept free even for entries without a mark, so all names start
// at the same x.
constexpr double kWeekMark = 12;    // the leading mark's column
constexpr double kMarkGap = 6;  // between the mark and the name
constexpr double kEntryGap = 6; // between entries of a cell
constexpr double kWeekDot = 8;

// Converts to the same zone the week is derived in by default, so these clock times agree with the
// hours in each entry's timeText. Deriving the week in another zone would need this changed too.
QString clockOf(const QDateTime &t)
{
    return SolvaneFormats::wallClockFields(t.toTimeZone(SolvaneFormats::localZone()));
}

// Remembered per text, style and width, as every measurement of painted text is.
double wrappedHeight(const TextStyle &style, const QString &text, double width)
{
    // A narrow grid can leave a column of zero width, and taking off padding and the mark then
    // gives a negative text width; the floor of 1 keeps the measured width positive.
    return textBlockSize(style, text, std::max(width, 1.0), 0, false).height;
}

void drawWrapped(QPainter &p, const TextStyle &style, const QColor &color, const QRectF &box, const QString &text)
{
    // Font and pen stay set on the painter afterwards, so code that draws next must set its own,
    // as the dot in paintCell does.
    p.setFont(style.font());
    p.setPen(color);
    p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
}

// An entry's second line, and whether it is painted in the warning colour. Measuring needs only
// the text, painting needs both.
struct EntryText {
    QString time;
    bool warning = false;
};

EntryText timeLine(const WeekEntry &e)
{
    // The suffix belongs to the measured text, so it can wrap and make the row taller. States
    // without a suffix return the bare hours: reachable is told by the dot alone, and reachUnknown
    // looks the same as notNow.
    if (e.now == WeekEntryNow::unreachable)
        return {e.timeText + QStringLiteral(" \u00B7 can\u2019t be reached"), true};
    if (e.now == WeekEntryNow::notPaged)
        return {e.timeText + QStringLiteral(" \u00B7 demo account, not paged"), false};
    return {e.timeText, false};
}

// Gives the single line that stands for a whole cell, or an empty string when there are entries to
// draw one by one. Callers rely on that: after an empty result they dereference the cell, which
// holds at least one entry by then. An empty day with a read window ending at 3:00 PM gives
// "Nobody until 3:00 PM · not read after".
QString plainLine(const std::vector<WeekEntry> *entries, const std::optional<QDateTime> &notReadAfter,
                  bool notRead)
{
    // Tested first, because entries is null in exactly this case and the day lies wholly after the
    // read window.
    if (notRead)
        return QStringLiteral("Not read yet");
    if (entries && entries->empty())
        return notReadAfter ? QStringLiteral("Nobody until ") + clockOf(*notReadAfter) +
                                  QStringLiteral(" \u00B7 not read after")
                            : QStringLiteral("Nobody");
    return {};
}

double pillHeight(const QWidget *w)
{
    // Used for both the room kept and the pill drawn, so a change here moves both together.
    return textHeight(voType(w).pill) + 4;
}

// The height of a cell's content at a width.
double cellHeight(const QWidget *w, const Cell &cell, const std::optional<QDateTime> &notReadAfter, double width)
{
    // Adds up what paintCell draws, step for step; a line or gap added in one place and not in the
    // other would clip the cell or leave a hole in it.
    const VorantisTypography &t = voType(w);
    const QString plain = plainLine(cell ? &*cell : nullptr, notReadAfter, !cell);
    if (!plain.isEmpty())
        return wrappedHeight(t.caption, plain, width);
    const double textWidth = width - kWeekMark - kMarkGap;
    double h = 0;
    for (size_t i = 0; i < cell->size(); ++i) {
        const WeekEntry &e = (*cell)[i];
        if (i > 0)
            h += kEntryGap;
        h += wrappedHeight(t.label, e.label, textWidth);
        h += wrappedHeight(t.caption, timeLine(e).time, textWidth);
        if (e.isCover)
            h += 2 + pillHeight(w);
    }
    // This note runs over the full width, without the mark's indent, since it speaks of the day
    // and not of one person.
    if (notReadAfter)
        h += kEntryGap + wrappedHeight(t.caption, OnCallWeekCard::_notReadAfter(*notReadAfter), width);
    return h;
}

// Draws from the top of the box downwards, so in a row made tall by another cell the spare room
// stays at the bottom. Antialiasing is left to the caller's painter.
void paintCell(QPainter &p, const QWidget *w, const QRectF &box, const Cell &cell,
               const std::optional<QDateTime> &notReadAfter)
{
    const VorantisTypography &t = voType(w);
    const VorantisColors &c = voColors(w);
    const QString plain = plainLine(cell ? &*cell : nullptr, notReadAfter, !cell);
    if (!plain.isEmpty()) {
        drawWrapped(p, t.caption, c.textSecondary, box, plain);
        return;
    }
    const double textX = box.left() + kWeekMark + kMarkGap;
    const double textWidth = box.right() - textX;
    double y = box.top();
    for (size_t i = 0; i < cell->size(); ++i) {
        const WeekEntry &e = (*cell)[i];
        if (i > 0)
            y += kEntryGap;
        const double nameH = wrappedHeight(t.label, e.label, textWidth);
        // The height of one line, not of the wrapped name: the mark is centred on the first line.
        // With a 16 px line the 8 px dot sits 4 px down and 2 px into its 12 px column.
        const double lineH = textHeight(t.label);
        if (e.now == WeekEntryNow::reachable) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.ok);
            p.drawEllipse(QRectF(box.left() + (kWeekMark - kWeekDot) / 2, y + (lineH - kWeekDot) / 2, kWeekDot, kWeekDot));
        } else if (e.now == WeekEntryNow::unreachable) {
            icons::paintIcon(p, QRectF(box.left(), y + (lineH - kWeekMark) / 2, kWeekMark, kWeekMark), icons::attention, kWeekMark,
                             c.warningText);
        }
        // The rectangle has exactly the measured height, and y moves on by the same amount, which
        // keeps the drawing in step with cellHeight.
        drawWrapped(p, t.label, c.textPrimary, QRectF(textX, y, textWidth, nameH), e.label);
        y += nameH;
        const EntryText line = timeLine(e);
        const double timeH = wrappedHeight(t.caption, line.time, textWidth);
        drawWrapped(p, t.caption, line.warning ? c.warningText : c.textSecondary, QRectF(textX, y, textWidth, timeH),
                    line.time);
        y += timeH;
        if (e.isCover) {
            y += 2;
            const QString label = QStringLiteral("Cover");
            // Padding of one sm on either side of the word, but never wider than the text column,
            // so the pill stays inside its cell.
            const double width = std::min(textWidth, voSpacing(w).sm * 2 + vo::textWidth(t.pill, label));
            const QRectF pill(textX, y, width, pillHeight(w));
            paintRoundedBox(p, pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, c.neutralFill, c.hairline, voElevation(w).hairlineWidth);
            paintTextLine(p, pill, t.pill, label, c.textSecondary, Qt::AlignCenter);
            y += pill.height();
        }
    }
    if (notReadAfter) {
        y += kEntryGap;
        drawWrapped(p, t.caption, c.textSecondary, QRectF(box.left(), y, box.width(), box.bottom() - y),
                    OnCallWeekCard::_notReadAfter(*notReadAfter));
    }
}

// One cell's content, for the list form.
class CellView final : public ThemedWidget {
public:
    // Keeps its own copy of the cell and the read limit, so it does not depend on the week it was
    // taken from.
    CellView(Cell cell, std::optional<QDateTime> notReadAfter, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_cell(std::move(cell)), m_notReadAfter(std::move(notReadAfter))
    {
        useHeightForWidth(this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounded up, since text heights may be fractions of a pixel and rounding down would cut
        // the last line.
        return int(std::ceil(cellHeight(this, m_cell, m_notReadAfter, width)));
    }
    // The width hinted is fixed at 200, but the height is the one for the width the view has,
    // falling back to 200 while that is zero.
    QSize sizeHint() const override { return QSize(200, heightForWidth(width() > 0 ? width() : 200)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCell(p, this, rect(), m_cell, m_notReadAfter);
    }

private:
    Cell m_cell;
    std::optional<QDateTime> m_notReadAfter;
};

// The seven-column grid, painted in one piece; each cell and day heading is
// an element of its own for screen readers.
class WeekGrid final : public ThemedWidget {
public:
    // The child widgets draw nothing; they only carry names and places for screen readers and let
    // the mouse through. Their order in m_spoken is fixed, seven headings and then seven cells per
    // lane, and resizeEvent finds them by that order alone.
    WeekGrid(const OnCallWeek &week, QWidget *parent = nullptr) : ThemedWidget(parent), m_week(week)
    {
        setObjectName(QStringLiteral("oncall-week-grid"));
        useHeightForWidth(this);
        for (int d = 0; d < 7; ++d) {
            auto *h = new QWidget(this);
            h->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->setAccessibleName(OnCallWeekCard::_dayName(m_week, d));
            setAccessibleRole(h, QAccessible::Heading);
            m_spoken << h;
        }
        for (const WeekLane &lane : m_week.lanes)
            for (int d = 0; d < 7; ++d) {
                auto *cell = new QWidget(this);
                cell->setAttribute(Qt::WA_TransparentForMouseEvents);
                cell->setAccessibleName(OnCallWeekCard::_spokenCell(lane.schedule.name,
                                                                    OnCallWeekCard::_dayName(m_week, d),
                                                                    lane.cells[d], m_week.notReadAfter[d]));
                m_spoken << cell;
            }
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(geometryAt(width).total)); }
    QSize sizeHint() const override { return QSize(840, heightForWidth(840)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Puts the spoken widgets over the painted areas, using the same geometry as paintEvent,
        // so that a screen reader's focus frame matches what is seen.
        const Geometry g = geometryAt(width());
        for (int d = 0; d < 7; ++d)
            m_spoken[d]->setGeometry(QRectF(g.x(d + 1), 0, g.column, g.header).toRect());
        // Counts on from the headings in the order of the constructor: the cell of the second
        // lane, fourth day, is number 7 + 7 + 3 = 17.
        int at = 7;
        double y = g.header;
        for (size_t l = 0; l < m_week.lanes.size(); ++l) {
            for (int d = 0; d < 7; ++d)
                m_spoken[at++]->setGeometry(QRectF(g.x(d + 1), y, g.column, g.rows[l]).toRect());
            y += g.rows[l];
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        // Fills come first, then texts, and the outer and column hairlines last, because later
        // drawing covers earlier.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Geometry g = geometryAt(width());
        const VorantisColors &c = colors();
        const VorantisTypography &t = typography();
        const double pad = spacing().sm;
        // Today's column.
        const QRectF todayHead(g.x(1), 0, g.column, g.header);
        // A theme with a top highlight gets the whole heading cell filled; any other gets a thin
        // brand bar along its top edge. The column below is tinted in both cases.
        if (effects().topHighlight)
            p.fillRect(todayHead, *effects().topHighlight);
        else
            p.fillRect(QRectF(todayHead.left(), 0, todayHead.width(), spacing().xs * 0.75), c.brand);
        p.fillRect(QRectF(g.x(1), g.header, g.column, g.total - g.header), c.surfaceVariant);
        // Headings.
        paintTextLine(p, QRectF(pad, pad, g.first - 2 * pad, textHeight(t.overline)), t.overline,
                      QStringLiteral("SCHEDULE"), c.textSecondary);
        for (int d = 0; d < 7; ++d) {
            const QDate date = m_week.days[d].date();
            const QRectF box(g.x(d + 1) + pad, pad, g.column - 2 * pad, g.header - 2 * pad);
            const QString day = d == 0 ? QStringLiteral("TODAY") : weekdayShortOf(date).toUpper();
            paintTextLine(p, QRectF(box.left(), box.top(), box.width(), textHeight(t.overline)), t.overline, day,
                          d == 0 ? c.brand : c.textSecondary);
            paintTextLine(p, QRectF(box.left(), box.top() + textHeight(t.overline), box.width(), textHeight(t.caption)),
                          t.caption, formatDayMonth(date), d == 0 ? c.brand : c.textSecondary);
        }
        // Lanes.
        double y = g.header;
        for (size_t l = 0; l < m_week.lanes.size(); ++l) {
            const WeekLane &lane = m_week.lanes[l];
            p.fillRect(QRectF(0, y, width(), 1), c.hairline);
            const double inner = g.first - 2 * pad;
            const double nameH = wrappedHeight(t.labelStrong, lane.schedule.name, inner);
            drawWrapped(p, t.labelStrong, c.textPrimary, QRectF(pad, y + pad, inner, nameH), lane.schedule.name);
            const QString caption = lane.caption.isEmpty() ? QStringLiteral("Nobody on it") : lane.caption;
            drawWrapped(p, t.caption, c.textSecondary,
                        QRectF(pad, y + pad + nameH, inner, g.rows[l] - nameH - 2 * pad), caption);
            for (int d = 0; d < 7; ++d)
                paintCell(p, this, QRectF(g.x(d + 1) + pad, y + pad, g.column - 2 * pad, g.rows[l] - 2 * pad),
                          lane.cells[d], m_week.notReadAfter[d]);
            y += g.rows[l];
        }
        // Drawn over the column tint, which would hide them otherwise. x(1) to x(7) are the left
        // edges of the day columns, so the grid's right and bottom edges get no line here.
        p.fillRect(QRectF(0, 0, width(), 1), c.hairline);
        for (int d = 1; d <= 7; ++d)
            p.fillRect(QRectF(g.x(d), 0, 1, g.total), c.hairline);
    }

private:
    // Places for one width. Column 0 holds the schedule names and columns 1 to 7 the days, so day
    // d sits in column d + 1. With first 112 and column 104, x(3) is 112 + 2 × 104 = 320.
    struct Geometry {
        double first = 0;
        double column = 0;
        double header = 0;
        std::vector<double> rows;
        double total = 0;
        double x(int col) const { return col == 0 ? 0 : first + (col - 1) * column; }
    };
    // Remembers the result for the last width only, as painting, placing and measuring mostly ask
    // for the same one. The reference points into that single slot and the next call with another
    // width overwrites it, so resizeEvent and paintEvent take a copy.
    const Geometry &geometryAt(double width) const
    {
        if (m_geometry && m_geometryWidth == width)
            return *m_geometry;
        m_geometry = measure(width);
        m_geometryWidth = width;
        return *m_geometry;
    }
    Geometry measure(double width) const
    {
        const VorantisTypography &t = typography();
        const double pad = spacing().sm;
        Geometry g;
        // The names' column has a fixed width and the days share the rest equally. With a unit of
        // 4 px at 840 px: 28 × 4 = 112 for the names, (840 - 112) / 7 = 104 per day. Below 112 px
        // the days get zero, not a negative width.
        g.first = 28 * spacing().xs;
        g.column = std::max(0.0, (width - g.first) / 7);
        g.header = textHeight(t.overline) + textHeight(t.caption) + 2 * pad;
        g.total = g.header;
        for (const WeekLane &lane : m_week.lanes) {
            const double inner = g.first - 2 * pad;
            double h = wrappedHeight(t.labelStrong, lane.schedule.name, inner) +
                       wrappedHeight(t.caption, lane.caption.isEmpty() ? QStringLiteral("Nobody on it") : lane.caption,
                                     inner);
            // A row is as tall as its tallest part, be it the name with its caption or one of the
            // seven cells. With 40 px of name and caption, a tallest cell of 86 and padding of 8,
            // the row takes 86 + 16 = 102.
            for (int d = 0; d < 7; ++d)
                h = std::max(h, cellHeight(this, lane.cells[d], m_week.notReadAfter[d], g.column - 2 * pad));
            g.rows.push_back(h + 2 * pad);
            g.total += h + 2 * pad;
        }
        return g;
    }

    OnCallWeek m_week;
    QList<QWidget *> m_spoken;
    mutable std::optional<Geometry> m_geometry;
    mutable double m_geometryWidth = -1;
};

// One day of the list form: a heading, then each schedule's name with its cell. It is returned
// without a parent; the layout it is added to takes it over.
QWidget *dayBlock(const OnCallWeek &week, int d)
{
    auto *block = new QWidget();
    block->setObjectName(QStringLiteral("oncall-week-day-%1").arg(d));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(voSpacing(block).xs));
    const QDate date = week.days[d].date();
    const QString base = weekdayShortOf(date) + u' ' + formatDayMonth(date);
    auto *heading = new SolvanePaintedLabel(d == 0 ? (QStringLiteral("Today \u00B7 ") + base).toUpper() : base.toUpper(),
                                         QStringLiteral("oncall-week-day-heading"), &VorantisTypography::overline,
                                         d == 0 ? &VorantisColors::brand : &VorantisColors::textPrimary);
    setAccessibleRole(heading, QAccessible::Heading);
    column->addWidget(heading);
    for (const WeekLane &lane : week.lanes) {
        auto *part = new QWidget(block);
        // The spoken sentence sits on the widget around name and cell, because CellView sets no
        // accessible name for what it paints.
        part->setAccessibleName(OnCallWeekCard::_spokenCell(lane.schedule.name, OnCallWeekCard::_dayName(week, d),
                                                            lane.cells[d], week.notReadAfter[d]));
        auto *inner = new QVBoxLayout(part);
        inner->setContentsMargins(0, int(voSpacing(block).xs), 0, 0);
        inner->setSpacing(int(voSpacing(block).xs / 2));
        inner->addWidget(new SolvanePaintedLabel(lane.schedule.name.toUpper(), QStringLiteral("oncall-week-lane"),
                                                 &VorantisTypography::overline, &VorantisColors::textSecondary));
        inner->addWidget(new CellView(lane.cells[d], week.notReadAfter[d]));
        column->addWidget(part);
    }
    return block;
}

// Today, then the rest of the week behind a disclosure.
QWidget *weekList(const OnCallWeek &week, bool weekOpen, const std::function<void(bool)> &onWeekOpen)
{
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("oncall-week-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(voSpacing(list).sm));
    column->addWidget(dayBlock(week, 0));
    column->addWidget(new SolvaneRowDivider());
    auto *rest = new QWidget();
    auto *restColumn = new QVBoxLayout(rest);
    restColumn->setContentsMargins(0, 0, 0, 0);
    restColumn->setSpacing(int(voSpacing(list).sm));
    // Days 1 to 6, with a divider before each but the first: six blocks and five dividers.
    for (int d = 1; d < 7; ++d) {
        if (d > 1)
            restColumn->addWidget(new SolvaneRowDivider());
        restColumn->addWidget(dayBlock(week, d));
    }
    auto *disclose = new SolvaneDiscloseRow(QStringLiteral("The rest of the week"), rest);
    disclose->setObjectName(QStringLiteral("oncall-week-rest"));
    // Set before the handler is attached, so putting the row in its first state cannot reach
    // onWeekOpen.
    disclose->setExpanded(weekOpen);
    // A click only reports a wish. With weekOpen false, opening the row sets it back to closed and
    // calls onWeekOpen(true); the rest of the week opens once a card is made with weekOpen true.
    disclose->setOnChanged([onWeekOpen, disclose, weekOpen](bool open) {
        // The board view keeps the state; the row shows what it says.
        disclose->setExpanded(weekOpen);
        if (onWeekOpen)
            onWeekOpen(open);
    });
    column->addWidget(disclose);
    return list;
}

// Items that wrap onto further lines when narrow.
class LegendRow final : public ThemedWidget {
public:
    explicit LegendRow(QWidget *parent = nullptr) : ThemedWidget(parent) {}
    void add(QWidget *item)
    {
        // The row becomes the item's parent and places it itself in resizeEvent, there being no Qt
        // layout. Items keep the order they were added in, since rectangles are matched to them by
        // index.
        item->setParent(this);
        m_items << item;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(std::ceil(layoutAt(w).size.height())); }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The same computation that answers heightForWidth, so the items fill just the height the
        // row asked for at this width.
        const WrapLayout l = layoutAt(width());
        for (int i = 0; i < m_items.size(); ++i)
            m_items[i]->setGeometry(l.rects.value(i).toRect());
    }

private:
    WrapLayout layoutAt(double width) const
    {
        QList<QSizeF> sizes;
        for (QWidget *i : m_items)
            sizes << QSizeF(i->sizeHint());
        return wrapLayout(sizes, width, spacing().lg, spacing().xs, false);
    }
    QList<QWidget *> m_items;
};

// Explains the marks of paintCell and uses its sizes for the dot and the warning mark, so the
// samples look like the real ones. The row comes back without a parent and WeekBody adopts it.
QWidget *legend()
{
    auto *row = new LegendRow();
    row->setObjectName(QStringLiteral("oncall-week-legend"));
    const auto item = [&](QWidget *mark, const QString &text) {
        auto *box = new QWidget();
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(voSpacing(row).xs));
        line->addWidget(mark, 0, Qt::AlignVCenter);
        auto *label = new SolvaneTextLabel(text, {}, &VorantisTypography::caption, &VorantisColors::textSecondary);
        // Each item stays on one line, so a narrow row wraps between items and never inside one.
        label->setWordWrap(false);
        line->addWidget(label);
        row->add(box);
    };
    item(new StatusDot(voColors(row).ok, kWeekDot), QStringLiteral("On call now, can be reached"));
    item(new OnCallWarningMark(kWeekMark), QStringLiteral("On call now, can\u2019t be reached"));
    item(new RolePill(QStringLiteral("Cover")), QStringLiteral("Booked in, not on the usual rota"));
    return row;
}

// The legend and the week's form, which follows the body's width: the grid
// from 840 px, else the list. Each form is made the first time it is needed
// and kept, so measuring at another width changes nothing shown.
class WeekBody final : public ThemedWidget {
public:
    // The week is held by pointer and read whenever a form is first built, which may be long after
    // this constructor; it has to stay alive and in place until then.
    WeekBody(const OnCallWeek *week, bool weekOpen, std::function<void(bool)> onWeekOpen, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_week(week), m_weekOpen(weekOpen), m_onWeekOpen(std::move(onWeekOpen))
    {
        setObjectName(QStringLiteral("oncall-week-body"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_legend = legend();
        m_legend->setParent(this);
    }
    // Asks whether the grid would show if the body did, so the answer holds for a card that is not
    // on screen. A grid built for measuring but still hidden counts as not shown.
    bool gridShown() const { return m_grid && m_grid->isVisibleTo(this); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Adds up the parts that resizeEvent stacks: padding, legend, a gap, the form, padding.
        // Being asked for a height may build a form, hence the cast away from const below.
        const double pad = spacing().cardPadding;
        const int inner = std::max(0, int(width - 2 * pad));
        // Until placed, the widths asked about may be Qt's default size: the
        // form is the one for the width around it.
        const int around = placed() ? -1 : placedWidthAround();
        // The form and the height may go by different widths here. With padding of 20, an unplaced
        // body asked about 640 px inside a placed widget of 1200 picks the form for 1160 but
        // measures it at 600.
        QWidget *form = const_cast<WeekBody *>(this)->formFor(around < 0 ? inner : std::max(0, int(around - 2 * pad)));
        return int(2 * pad + m_legend->heightForWidth(inner) + spacing().md + form->heightForWidth(inner));
    }
    // At the width it has: the card around it may ask for this, not for a height at a width.
    QSize sizeHint() const override
    {
        // Before its layout has placed it, it asks for the width of the
        // nearest placed widget around it: layouts measure the height at the
        // hint's width, and a form made for Qt's default width would be made
        // for nothing.
        if (!placed()) {
            // With no placed widget around, placedWidthAround gives -1 and the hint falls back to
            // 600.
            const int w = std::max(600, placedWidthAround());
            return QSize(w, heightForWidth(w));
        }
        // Placed, it asks for the width it has, for the same reason.
        const int w = width() > 0 ? width() : 600;
        // The hint is at least 600 wide, but the height is for the true width: a body of 500 px
        // asks for 600 by its height at 500.
        return QSize(std::max(600, w), heightForWidth(w));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (!placed())
            return; // shown at Qt's default size, before its layout placed it
        // The size hint depends on the width, so layouts must be told when that changes. A resize
        // in height alone, such as the new minimum height below can cause, does not ask again.
        if (m_laidOutWidth != width()) {
            m_laidOutWidth = width();
            updateGeometry();
        }
        const double pad = spacing().cardPadding;
        const int inner = std::max(0, int(width() - 2 * pad));
        QWidget *form = formFor(inner);
        // The form not in use is hidden and kept, so going back over the threshold builds nothing
        // anew.
        for (QWidget *other : {m_grid, m_list})
            if (other && other != form)
                other->hide();
        const int lh = m_legend->heightForWidth(inner);
        m_legend->setGeometry(int(pad), int(pad), inner, lh);
        form->setGeometry(int(pad), int(pad + lh + spacing().md), inner, form->heightForWidth(inner));
        // Shown only after it has its geometry, so it does not appear at a default size first.
        form->show();
        // The card around measures its rows at other widths than it gives them.
        const int need = heightForWidth(width());
        // Compared for any difference, not only for growth, so the minimum also comes down when a
        // wider body needs less height.
        if (minimumHeight() != need)
            setMinimumHeight(need);
    }

private:
    bool placed() const { return testAttribute(Qt::WA_Resized); }
    // The width of the nearest widget around it that its layout has placed
    // with nothing unplaced above it (widths below an unplaced one are Qt's
    // defaults); -1 when there is none.
    int placedWidthAround() const
    {
        // Climbs to the window, taking the nearest placed width but dropping it at each unplaced
        // widget above. A placed parent of 900 in an unplaced one in a placed one of 1200 gives
        // 1200.
        int width = -1;
        for (const QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (up->isWindow()) // a window not shown yet has Qt's default size too
                return width < 0 && (up->isVisible() || up->testAttribute(Qt::WA_Resized)) ? up->width() : width;
            if (!up->testAttribute(Qt::WA_Resized))
                width = -1;
            else if (width < 0)
                width = up->width();
        }
        return -1;
    }
    QWidget *formFor(int innerWidth)
    {
        // Decides by the width inside the card's padding and builds the form on first demand. It
        // never shows anything; that is left to resizeEvent.
        if (OnCallWeekCard::showsGrid(innerWidth, spacing().xs)) {
            if (!m_grid) {
                m_grid = new WeekGrid(*m_week, this);
                // Hidden explicitly, because Qt shows a parent's other children along with it, and
                // a form made just for measuring must stay out of sight.
                m_grid->hide();
            }
            return m_grid;
        }
        if (!m_list) {
            m_list = weekList(*m_week, m_weekOpen, m_onWeekOpen);
            m_list->setParent(this);
            m_list->hide();
        }
        return m_list;
    }

    const OnCallWeek *m_week;
    bool m_weekOpen;
    std::function<void(bool)> m_onWeekOpen;
    QWidget *m_legend;
    // Both stay null until formFor needs them. Once made, they are children of the body and live
    // as long as it does.
    QWidget *m_grid = nullptr;
    QWidget *m_list = nullptr;
    int m_laidOutWidth = -1;
};

} // namespace

// m_week is filled in the initializer list, before the body receives its address. The card keeps
// that address good by never reassigning the week.
OnCallWeekCard::OnCallWeekCard(OnCallBoard board, QDateTime now, bool weekOpen, std::function<void(bool)> onWeekOpen,
                               QWidget *parent)
    : ThemedWidget(parent), m_week(deriveOnCallWeek(board, now))
{
    setObjectName(QStringLiteral("oncall-week"));
    useHeightForWidth(this);
    auto *card = new SolvaneSettingCard(QStringLiteral("THIS WEEK"), this);
    card->setDescription(
        QStringLiteral("Who is on call each day, per schedule. Times are in this device\u2019s time zone."));
    auto *body = new WeekBody(&m_week, weekOpen, std::move(onWeekOpen));
    card->addRow(body);
    // WeekBody is known only in this source file, so the header holds a function instead of the
    // type. The QPointer turns null if the body is destroyed, and the answer is then false.
    m_gridShown = [body = QPointer<WeekBody>(body)] { return body && body->gridShown(); };
    m_card = card;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

bool OnCallWeekCard::gridShown() const
{
    return m_gridShown();
}

int OnCallWeekCard::heightForWidth(int width) const
{
    // Asks the card's own layout, so the title, the description and the body with its padding are
    // all counted.
    return layout()->totalHeightForWidth(width);
}

QSize OnCallWeekCard::sizeHint() const
{
    return layout()->totalSizeHint();
}

bool OnCallWeekCard::showsGrid(double bodyWidth, double unit)
{
    // 28 + 7 × 26 = 210 units, which is 840 px at a unit of 4: 839 gives the list, 840 the grid.
    // The 28 is the width of the names' column in WeekGrid::measure, so at the threshold each day
    // has 26 units; change both together.
    return bodyWidth >= (28 + 7 * 26) * unit;
}

QString OnCallWeekCard::_dayName(const OnCallWeek &week, int day)
{
    // The day must be 0 to 6, as the array access checks nothing.
    const QDate date = week.days[size_t(day)].date();
    const QString base = weekdayShortOf(date) + u' ' + formatDayMonth(date);
    return day == 0 ? QStringLiteral("Today, ") + base : base;
}

QString OnCallWeekCard::_notReadAfter(const QDateTime &instant)
{
    return QStringLiteral("Not read after ") + clockOf(instant);
}

QString OnCallWeekCard::_spokenCell(const QString &schedule, const QString &day, const Cell &cell,
                                    const std::optional<QDateTime> &notReadAfter)
{
    // The spoken counterpart of plainLine and timeLine, with its own wording; a new state has to
    // be added in both. An empty cell reads like "Primary, Wed 15 Jan: nobody until 3:00 PM, not
    // read after".
    const QString head = schedule + QStringLiteral(", ") + day + QStringLiteral(": ");
    if (!cell)
        return head + QStringLiteral("not read yet");
    if (cell->empty())
        return notReadAfter ? head + QStringLiteral("nobody until ") + clockOf(*notReadAfter) +
                                  QStringLiteral(", not read after")
                            : head + QStringLiteral("nobody");
    QStringList entries;
    for (const WeekEntry &e : *cell) {
        // Commas join the parts of one entry and semicolons separate entries, so a listener can
        // tell where the next person begins. An entry whose reach is unknown gets no phrase about
        // being on call.
        QStringList parts{e.label, e.timeText};
        if (e.now == WeekEntryNow::reachable)
            parts << QStringLiteral("on call now, can be reached");
        else if (e.now == WeekEntryNow::unreachable)
            parts << QStringLiteral("on call now, can\u2019t be reached");
        else if (e.now == WeekEntryNow::notPaged)
            parts << QStringLiteral("on call now, demo account, not paged by design");
        if (e.isCover)
            parts << QStringLiteral("cover");
        entries << parts.join(QStringLiteral(", "));
    }
    QString out = head + entries.join(QStringLiteral("; "));
    if (notReadAfter)
        out += QStringLiteral("; ") + _notReadAfter(*notReadAfter);
    return out;
}

} // namespace vo

