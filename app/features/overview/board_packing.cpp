/*
 * Packs the board: groups into rows, and the tiles of a group into cells and lines. Widths come
 * from fixed design widths per kind of tile, and one greedy routine breaks both rows and lines.
 * The cells and the width of a group are cached per group object, since packing repeats while the
 * groups stay the same. BoardGroupCard builds its lines from that packing once, then adjusts their
 * heights when the text scale changes. EqualHeightRow gives the cards of a row a common height,
 * measured after they have laid out.
 */
#include "app/features/overview/board_packing.h"

#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/overview/group_health.h"
#include "app/features/overview/slot_tile.h"
#include "app/features/overview/system_group.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

#include <algorithm>
#include <unordered_map>

namespace vo::overview {

namespace {

constexpr int kGaugeWidth = 204;
constexpr int kPassthroughWidth = 328;
constexpr int kCompositeWidth = 528;

// The kinds that get a cell of their own. Tiles of other kinds are stacked in pairs by cellsOf().
bool isLarge(CcSlotKind kind)
{
    return kind == CcSlotKind::composite || kind == CcSlotKind::passthrough || kind == CcSlotKind::gauge;
}

// Values kept per group object for as long as that object lives. The board
// packs on every layout pass, and the composition hands back the same group
// objects until the dashboard changes. Used on the UI thread only.
template <class T> class PerGroupCache {
public:
    // Returns the stored value for this group object or makes and stores one. Making a value may
    // use another cache: a group's width is derived from its cached cells.
    template <class Make> T get(const CcGroupPtr &group, Make make)
    {
        auto it = m_entries.find(group.get());
        if (it != m_entries.end()) {
            // If neither owner orders before the other, both pointers share one control block and
            // so mean the same object. The raw address used as the key cannot show that.
            const Entry &e = it->second;
            // A freed group's address may come back for a new group: the old
            // entry's owner has then expired.
            if (!e.owner.expired() && !e.owner.owner_before(group) && !group.owner_before(e.owner))
                return e.value;
        }
        T value = make();
        if (m_entries.size() >= m_sweepAt)
            sweep();
        // Assigning also replaces an outdated entry left under a reused address; a plain insert
        // would keep the old one.
        m_entries.insert_or_assign(group.get(), Entry{group, value});
        return value;
    }

private:
    struct Entry {
        // Weak, so that the cache does not keep groups of an earlier dashboard alive.
        std::weak_ptr<const CcGroup> owner;
        T value;
    };
    void sweep()
    {
        std::erase_if(m_entries, [](const auto &kv) { return kv.second.owner.expired(); });
        // The threshold follows the number of live entries, which keeps sweeps rare: 100 survivors
        // put the next one at 200 entries, while 10 leave it at 64.
        m_sweepAt = std::max<std::size_t>(64, m_entries.size() * 2);
    }
    std::unordered_map<const CcGroup *, Entry> m_entries;
    std::size_t m_sweepAt = 64;
};

PerGroupCache<std::shared_ptr<const BoardCells>> &cellsCache()
{
    static PerGroupCache<std::shared_ptr<const BoardCells>> cache;
    return cache;
}

PerGroupCache<int> &widthCache()
{
    static PerGroupCache<int> cache;
    return cache;
}

// Large tiles come first in their order, then the small ones in pairs. A gauge, three small tiles
// and a composite become gauge, composite, a column of two and a column of one.
BoardCells cellsOf(const CcGroup &group)
{
    BoardCells cells;
    std::vector<CcSlotPtr> small;
    for (const CcSlotPtr &slot : group.tileSlots()) {
        if (isLarge(slot->kind()))
            cells.push_back(std::make_shared<InstrumentCell>(slot));
        else
            small.push_back(slot);
    }
    for (std::size_t i = 0; i < small.size(); i += 2) {
        std::vector<CcSlotPtr> pair{small[i]};
        if (i + 1 < small.size())
            pair.push_back(small[i + 1]);
        cells.push_back(std::make_shared<MiniColumnCell>(std::move(pair)));
    }
    return cells;
}

int widthOfCells(const BoardCells &cells)
{
    // Returning early keeps the unsigned size() - 1 below from wrapping round when there are no
    // cells.
    if (cells.empty())
        return kBoardCardInset;
    int sum = 0;
    for (const BoardCellPtr &c : cells)
        sum += c->width();
    // Gaps lie between cells, so three cells count two of them. The card's inset is added once for
    // the whole card.
    return sum + kBoardGap * int(cells.size() - 1) + kBoardCardInset;
}

// First fit in order: an item goes on the current run unless the run already
// holds something and the item (with its gap) would overflow the limit.
template <class T, class WidthOf>
std::vector<std::vector<T>> greedyRuns(const std::vector<T> &items, int limit, WidthOf widthOf)
{
    std::vector<std::vector<T>> runs;
    std::vector<T> current;
    long long total = 0;
    for (const T &item : items) {
        // An item without a width is dropped entirely: it takes up neither room nor a gap, and
        // appears in no run.
        const std::optional<int> w = widthOf(item);
        if (!w)
            continue;
        long long need = *w + (current.empty() ? 0 : kBoardGap);
        // An item wider than the limit is still placed, alone in its run, because an empty run
        // accepts whatever comes. Nothing is lost on a narrow board.
        if (!current.empty() && total + need > limit) {
            runs.push_back(std::move(current));
            current.clear();
            total = 0;
            // The first item of a run carries no gap. A cell of 204 needs 204 plus the gap after a
            // 528 one, but just 204 when it opens a new run.
            need = *w;
        }
        current.push_back(item);
        total += need;
    }
    if (!current.empty())
        runs.push_back(std::move(current));
    return runs;
}

} // namespace

int InstrumentCell::width() const
{
    switch (slot->kind()) {
    case CcSlotKind::composite:
        return kCompositeWidth;
    case CcSlotKind::passthrough:
        return kPassthroughWidth;
    default:
        // Covers the gauge, the remaining kind that cellsOf() puts into an instrument cell.
        return kGaugeWidth;
    }
}

std::shared_ptr<const BoardCells> boardCells(const CcGroupPtr &group)
{
    if (!group)
        return std::make_shared<const BoardCells>();
    // The cells are shared and constant, so callers get the same list back for as long as the
    // group object lives.
    return cellsCache().get(group, [&] { return std::make_shared<const BoardCells>(cellsOf(*group)); });
}

int boardGroupWidth(const CcGroupPtr &group)
{
    if (!group)
        return kBoardCardInset;
    return widthCache().get(group, [&] { return widthOfCells(*boardCells(group)); });
}

std::vector<CcGroups> packBoardRows(const CcGroups &groups, int width)
{
    return greedyRuns(groups, width, [](const CcGroupPtr &g) -> std::optional<int> {
        // Null groups and groups without tiles are skipped, so the rows can hold fewer groups than
        // were passed in.
        if (!g || g->tileSlots().empty())
            return std::nullopt;
        return boardGroupWidth(g);
    });
}

std::vector<BoardCells> boardCellLines(const BoardCells &cells, int width)
{
    // Cells share the width inside the card, so the inset comes off here, matching the inset added
    // in widthOfCells(). A group whose full width fits the board therefore gets a single line.
    return greedyRuns(cells, width - kBoardCardInset, [](const BoardCellPtr &c) -> std::optional<int> {
        if (!c)
            return std::nullopt;
        return c->width();
    });
}

bool lineHasMiniColumn(const BoardCells &line)
{
    return std::any_of(line.begin(), line.end(),
                       [](const BoardCellPtr &c) { return dynamic_cast<const MiniColumnCell *>(c.get()); });
}

bool lineHasComposite(const BoardCells &line)
{
    return std::any_of(line.begin(), line.end(), [](const BoardCellPtr &c) {
        const auto *ic = dynamic_cast<const InstrumentCell *>(c.get());
        return ic && ic->isComposite();
    });
}

int boardLineHeight(const BoardCells &line, int titleAllowance)
{
    // A mini column stacks up to two tiles, each with room for a second title line, hence twice
    // the allowance: with 20 px the line grows by 40. CellLine::lineHeight() uses the same formula
    // and has to stay in step.
    return kBoardLineHeight + (lineHasMiniColumn(line) ? 2 * titleAllowance : 0);
}

int boardMiniTileHeight(int titleAllowance)
{
    return kBoardMiniTileBase + titleAllowance;
}

} // namespace vo::overview

// ---- EqualHeightRow ----

namespace vo::overview {

EqualHeightRow::EqualHeightRow(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

EqualHeightRow::~EqualHeightRow() = default;

void EqualHeightRow::setCards(const QList<QWidget *> &cards, const QStringList &keys,
                              const std::vector<int> &flex)
{
    // The same cards under the same keys keep the measured height and are just placed again with
    // the new flex values, which avoids a jump in height on an ordinary refresh.
    const bool same = cards == m_cards && keys == m_keys;
    for (QWidget *card : cards) {
        // Reparenting hides a widget in Qt, so show() has to follow it.
        if (card->parentWidget() != this)
            card->setParent(this);
        card->show();
    }
    m_cards = cards;
    m_keys = keys;
    m_flex = flex;
    // Missing flex values become 1 and surplus ones are dropped. cardWidths() indexes this list by
    // card and relies on the equal length.
    m_flex.resize(std::size_t(m_cards.size()), 1);
    if (same) {
        place();
        return;
    }
    m_measured.reset();
    updateGeometry();
    place();
    scheduleMeasure();
}

// Shares the width by flex after taking off the gaps: 1000 px for three cards of flex 1 gives 333,
// 333 and 334. Negative flex counts as 0, and if the sum is 0 the cards share equally.
std::vector<int> EqualHeightRow::cardWidths(int width) const
{
    const int n = int(m_cards.size());
    std::vector<int> out(std::size_t(n), 0);
    if (n == 0)
        return out;
    const int available = std::max(0, width - kBoardGap * (n - 1));
    long long total = 0;
    for (int f : m_flex)
        total += std::max(0, f);
    int used = 0;
    for (int i = 0; i < n; ++i) {
        const int f = std::max(0, m_flex[std::size_t(i)]);
        // The last card takes what rounding leaves over, so the row ends flush.
        const int w = i == n - 1 ? available - used : total > 0 ? int(available * f / total) : available / n;
        out[std::size_t(i)] = std::max(0, w);
        used += out[std::size_t(i)];
    }
    return out;
}

int EqualHeightRow::naturalHeight(QWidget *card, int width) const
{
    if (card->hasHeightForWidth())
        return card->heightForWidth(width);
    return std::max(card->sizeHint().height(), card->minimumSizeHint().height());
}

int EqualHeightRow::heightForWidth(int width) const
{
    // Once measured, the height is reported whatever width is asked for. A new width is taken into
    // account by the measurement that resizeEvent() schedules.
    if (m_measured)
        return *m_measured;
    const std::vector<int> widths = cardWidths(width);
    int h = 0;
    for (int i = 0; i < m_cards.size(); ++i)
        h = std::max(h, naturalHeight(m_cards[i], widths[std::size_t(i)]));
    return h;
}

QSize EqualHeightRow::sizeHint() const
{
    int w = 0;
    for (QWidget *card : m_cards)
        w += card->sizeHint().width();
    w += kBoardGap * std::max(0, int(m_cards.size()) - 1);
    // Before the row has a width of its own, the cards' preferred widths and gaps serve for
    // working out the height.
    return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize EqualHeightRow::minimumSizeHint() const
{
    return {0, heightForWidth(width())};
}

void EqualHeightRow::place()
{
    const std::vector<int> widths = cardWidths(width());
    int x = 0;
    for (int i = 0; i < m_cards.size(); ++i) {
        QWidget *card = m_cards[i];
        const int w = widths[std::size_t(i)];
        // Until a measurement exists each card has its own natural height; afterwards they share
        // the tallest one.
        const int h = m_measured ? *m_measured : naturalHeight(card, w);
        card->setGeometry(x, 0, w, h);
        x += w + kBoardGap;
    }
}

void EqualHeightRow::scheduleMeasure()
{
    // Several requests before the event loop runs again lead to one measurement. Queuing it lets
    // the cards finish their own layout first.
    if (m_measurePending)
        return;
    m_measurePending = true;
    QMetaObject::invokeMethod(
        this, [this] { measure(); }, Qt::QueuedConnection);
}

void EqualHeightRow::measure()
{
    // Cleared first, so that a layout request caused by the steps below can schedule another
    // measurement.
    m_measurePending = false;
    const std::vector<int> widths = cardWidths(width());
    int tallest = 0;
    for (int i = 0; i < m_cards.size(); ++i)
        tallest = std::max(tallest, naturalHeight(m_cards[i], widths[std::size_t(i)]));
    // Recorded even when the height turns out the same, otherwise each later resize event at this
    // width would schedule another measurement.
    m_measuredWidth = width();
    // The layout is told just when the height changed, which lets the cycle of layout requests and
    // measurements come to rest. A result of zero, as for a row without cards, does not replace
    // the known height.
    if (tallest > 0 && (!m_measured || *m_measured != tallest)) {
        m_measured = tallest;
        updateGeometry();
        place();
    }
}

void EqualHeightRow::resizeEvent(QResizeEvent *)
{
    place();
    // Cards rewrap at another width, so their heights change with it.
    if (width() != m_measuredWidth)
        scheduleMeasure();
}

bool EqualHeightRow::event(QEvent *e)
{
    // A card's own height changed (its text scale, its content): measured
    // again after it has laid out.
    if (e->type() == QEvent::LayoutRequest) {
        // Before the first measurement the cards stand at their natural heights, so a changed one
        // is placed at once and not left until the queued call.
        if (!m_measured)
            place();
        scheduleMeasure();
    }
    // A card changed while the board was off screen asked for nothing (Qt
    // tells only a visible parent): measure again once shown.
    if (e->type() == QEvent::Show)
        scheduleMeasure();
    return QWidget::event(e);
}

} // namespace vo::overview

// ---- BoardGroupCard ----

namespace vo::overview {

namespace {

int titleAllowanceAt(const QWidget *context)
{
    const double two = PanelChrome::standardTitleBarHeight(context, 2);
    const double one = PanelChrome::standardTitleBarHeight(context, 1);
    // The extra height of a second title line, in whole pixels: bars of 52.6 and 32 give 21. It
    // depends on the context widget, so it must be worked out again when that widget moves under
    // another text scale.
    return std::max(0, int(std::lround(two - one)));
}

// One or two small tiles stacked, each with room for a two-line title.
class MiniColumn final : public QWidget {
public:
    MiniColumn(const QList<QWidget *> &tiles, QWidget *parent = nullptr) : QWidget(parent), m_tiles(tiles)
    {
        // Asks the tiles inside to reserve two title lines, which is what the allowance in place()
        // makes room for.
        PanelTitleReserve::provide(this, 2);
        for (QWidget *t : m_tiles)
            t->setParent(this);
    }
    const QList<QWidget *> &tiles() const { return m_tiles; }

    void place()
    {
        const int h = boardMiniTileHeight(titleAllowanceAt(this));
        int y = 0;
        for (QWidget *t : m_tiles) {
            t->setGeometry(0, y, width(), h);
            y += h + kBoardGap;
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    QList<QWidget *> m_tiles;
};

// One line of a card: its cells side by side, each with its design width's
// share of the line.
class CellLine final : public QWidget {
public:
    struct Cell {
        QWidget *widget;
        // The width the cell was packed with; on screen it acts as the cell's weight in sharing
        // out the line.
        int designWidth;
        bool composite;
    };
    CellLine(std::vector<Cell> cells, bool hasMini, QWidget *parent = nullptr)
        : QWidget(parent), m_cells(std::move(cells)), m_hasMini(hasMini)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (const Cell &c : m_cells)
            c.widget->setParent(this);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int h = lineHeight();
        const std::vector<int> widths = widthsAt(width);
        int tallest = h;
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            // A composite may grow beyond the line height; nothing else does.
            if (m_cells[i].composite && m_cells[i].widget->hasHeightForWidth())
                tallest = std::max(tallest, m_cells[i].widget->heightForWidth(widths[i]));
        }
        return tallest;
    }
    QSize sizeHint() const override
    {
        int w = 0;
        for (const Cell &c : m_cells)
            w += c.designWidth;
        w += kBoardGap * std::max(0, int(m_cells.size()) - 1);
        // Taken at the design width, where the cells get the widths they were packed with.
        return {w, heightForWidth(w)};
    }
    // A minimum width of 0 lets the line be squeezed below its design width; the cells then shrink
    // in proportion.
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

    // The text scale around the card changed: heights follow the title allowance.
    void refresh()
    {
        updateGeometry();
        place();
        // A column whose geometry comes out unchanged gets no resize event, so its tiles are
        // placed again explicitly under the new allowance.
        for (const Cell &c : m_cells)
            if (auto *mini = dynamic_cast<MiniColumn *>(c.widget))
                mini->place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const int h = lineHeight();
        const std::vector<int> widths = widthsAt(width());
        int x = 0;
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            const Cell &c = m_cells[i];
            int ch = h;
            // Mirrors heightForWidth(), so a tall composite gets the height the line asked for
            // while its neighbours stay at the line height.
            if (c.composite && c.widget->hasHeightForWidth())
                ch = std::max(h, c.widget->heightForWidth(widths[i]));
            c.widget->setGeometry(x, 0, widths[i], ch);
            x += widths[i] + kBoardGap;
        }
    }

    int lineHeight() const { return kBoardLineHeight + (m_hasMini ? 2 * titleAllowanceAt(this) : 0); }
    // Shares the line by design width: a composite of 528 and a gauge of 204 in 1464 px of free
    // space get 1056 and 408. The last cell takes the remainder, so rounding leaves no gap at the
    // end.
    std::vector<int> widthsAt(int width) const
    {
        const int n = int(m_cells.size());
        std::vector<int> out(std::size_t(n), 0);
        if (n == 0)
            return out;
        const int available = std::max(0, width - kBoardGap * (n - 1));
        long long total = 0;
        for (const Cell &c : m_cells)
            total += c.designWidth;
        int used = 0;
        for (int i = 0; i < n; ++i) {
            const int w = i == n - 1 ? available - used
                                     : int(total > 0 ? available * m_cells[std::size_t(i)].designWidth / total
                                                     : available / n);
            out[std::size_t(i)] = std::max(0, w);
            used += out[std::size_t(i)];
        }
        return out;
    }

    std::vector<Cell> m_cells;
    bool m_hasMini;
};

} // namespace

struct BoardGroupCard::Impl {
    explicit Impl(reactive::Container &c) : container(c) {}
    reactive::Container &container;
    CcGroupPtr group;
    QString siteSlug;
    QString dashboardUid;
    std::shared_ptr<const OverviewSnapshot> snapshot;
    std::function<void()> onDrill;
    // Used once, to break the cells into lines. A later resize changes the shares within a line
    // but not which cells stand in it.
    int boardWidth = 0;
    SystemGroup *frame = nullptr;
    // Holds CellLine widgets alone; refreshLines() casts to that type without a check.
    QList<QWidget *> lines;
};

BoardGroupCard::BoardGroupCard(reactive::Container &container, CcGroupPtr group, QString siteSlug,
                               QString dashboardUid, std::shared_ptr<const OverviewSnapshot> snapshot,
                               std::function<void()> onDrill, int boardWidth, QWidget *parent)
    : QWidget(parent), m(std::make_unique<Impl>(container))
{
    m->group = std::move(group);
    m->siteSlug = std::move(siteSlug);
    m->dashboardUid = std::move(dashboardUid);
    m->snapshot = std::move(snapshot);
    m->onDrill = std::move(onDrill);
    m->boardWidth = boardWidth;
    setObjectName(QStringLiteral("board-group-card"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBoardGap);
    NestedSurfaceScope::mark(body);

    const auto tileFor = [&](const CcSlotPtr &slot) {
        return new SlotTile(m->container, SlotTileProps{slot, m->siteSlug, m->dashboardUid, m->onDrill});
    };
    // Without a group this is an empty list, and the card is built with its frame but no lines.
    const std::shared_ptr<const BoardCells> cells = boardCells(m->group);
    for (const BoardCells &line : boardCellLines(*cells, m->boardWidth)) {
        std::vector<CellLine::Cell> lineCells;
        for (const BoardCellPtr &cell : line) {
            if (const auto *ic = dynamic_cast<const InstrumentCell *>(cell.get())) {
                lineCells.push_back({tileFor(ic->slot), ic->width(), ic->isComposite()});
            } else if (const auto *mc = dynamic_cast<const MiniColumnCell *>(cell.get())) {
                QList<QWidget *> tiles;
                for (const CcSlotPtr &s : mc->slotList)
                    tiles.push_back(tileFor(s));
                lineCells.push_back({new MiniColumn(tiles), mc->width(), false});
            }
        }
        auto *lineWidget = new CellLine(std::move(lineCells), lineHasMiniColumn(line));
        column->addWidget(lineWidget);
        m->lines.push_back(lineWidget);
    }

    SystemGroupProps props;
    props.title = m->group ? m->group->title : QString();
    props.health = m->group ? groupHealthOf(*m->group, m->snapshot.get()) : GroupHealth{};
    props.body = body;
    props.collapsible = false;
    props.showStatusPill = false;
    props.noData = false;
    props.healthBorder = false;
    props.titleStyle = voType(this).wallMountHero().overline;
    m->frame = new SystemGroup(std::move(props));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m->frame);
    // A change of theme or text scale can alter the title allowance, on which the line heights
    // depend.
    onAppearanceChanged(this, [this] { refreshLines(); });
}

BoardGroupCard::~BoardGroupCard() = default;

const CcGroupPtr &BoardGroupCard::group() const
{
    return m->group;
}

// Updates the health shown by the frame and leaves the tiles as they are. They were built without
// the snapshot, from the container and their slot.
void BoardGroupCard::setSnapshot(std::shared_ptr<const OverviewSnapshot> snapshot)
{
    m->snapshot = std::move(snapshot);
    SystemGroupProps props = m->frame->props();
    const GroupHealth health = m->group ? groupHealthOf(*m->group, m->snapshot.get()) : GroupHealth{};
    // With the same health there is nothing to show anew, so a regular refresh does not touch the
    // frame.
    if (health == props.health)
        return;
    props.health = health;
    props.body = nullptr; // keeps the tiles
    m->frame->setProps(std::move(props));
}

int BoardGroupCard::lineCount() const
{
    return int(m->lines.size());
}

QWidget *BoardGroupCard::lineWidget(int index) const
{
    // An index out of range gives null, so callers can probe without asking for the count first.
    return index >= 0 && index < m->lines.size() ? m->lines[index] : nullptr;
}

bool BoardGroupCard::event(QEvent *event)
{
    // Moved under another text scale (into the board's body): the title
    // allowance, and with it every line's height, changes.
    if (event->type() == QEvent::ParentChange)
        refreshLines();
    return QWidget::event(event);
}

void BoardGroupCard::refreshLines()
{
    // Works from the inside out: the lines take their new heights, the body's layout then drops
    // its cached sizes, and last the frame and the card announce the change. Starting outside
    // would let the outer layouts read the old heights.
    for (QWidget *line : std::as_const(m->lines))
        static_cast<CellLine *>(line)->refresh();
    if (QLayout *l = m->frame->body() ? m->frame->body()->layout() : nullptr)
        l->invalidate();
    m->frame->updateGeometry();
    updateGeometry();
}

int BoardGroupCard::titleAllowance() const
{
    return titleAllowanceAt(this);
}

int BoardGroupCard::heightForWidth(int width) const
{
    // The outer layout has no margins, so the frame's height is the card's height.
    return m->frame->heightForWidth(width);
}

QSize BoardGroupCard::sizeHint() const
{
    return m->frame->sizeHint();
}

QSize BoardGroupCard::minimumSizeHint() const
{
    return m->frame->minimumSizeHint();
}

} // namespace vo::overview
