#include "app/features/commands/command_history_list.h"
#include "app/features/commands/command_history_sheet.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/features/commands/command_step_rows.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {

std::vector<CommandRun> historyRuns(const std::vector<CommandRun> &runs)
{
    std::vector<CommandRun> out;
    out.reserve(runs.size());
    for (const CommandRun &run : runs)
        if (!run.pending)
            out.push_back(run);
    return out;
}

namespace {

QString ageOf(const QDateTime &startedAt, const QDateTime &now)
{
    return SolvaneFormats::relativeAgo(std::chrono::milliseconds(startedAt.msecsTo(now)));
}

} // namespace

QString historyRunTitle(const CommandRun &run, const QDateTime &now)
{
    const QString word = commandRunStatusWord(run.status);
    if (!run.startedAt)
        return word;
    return word + QStringLiteral(" · ") + ageOf(*run.startedAt, now);
}

std::optional<QString> historyRunSubtitle(const CommandRun &run)
{
    QStringList parts;
    if (const std::optional<QString> who = commandRunRequester(run))
        parts << QStringLiteral("by ") + *who;
    if (run.source == CommandRunSource::tessel)
        parts << QStringLiteral("from Tessel");
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

// The list's rows and what they show; named, not file-local, since the list,
// a type the header declares, holds them.
namespace command_history_parts {

// One run as the list holds it, its texts worked out once.
struct HistoryEntry {
    QString id;
    CommandRunStatus status = CommandRunStatus::unknown;
    QString title;
    QString titleWord; // the title is the word, " · " and the age when there is one
    std::optional<QString> titleAge;
    std::optional<QDateTime> startedAt; // what the age is counted from
    // The texts' widths on one line, measured when first needed (below zero: not yet).
    double titleWidth = -1;
    double subtitleWidth = -1;
    std::optional<QString> subtitle;
    std::vector<CommandStepRowSpec> steps;
    bool live = false;
    bool expanded = false;

    bool hasSteps() const { return !steps.empty(); }
    QString spokenLabel() const
    {
        QString label = title;
        if (subtitle)
            label += QStringLiteral(", ") + *subtitle;
        if (hasSteps())
            label += QStringLiteral(", ") + (expanded ? QStringLiteral("hide") : QStringLiteral("show")) +
                     QStringLiteral(" steps");
        return label;
    }
};

QColor historyDotColor(const VorantisColors &c, CommandRunStatus status)
{
    switch (status) {
    case CommandRunStatus::succeeded:
        return c.ok;
    case CommandRunStatus::partial:
    case CommandRunStatus::notSent:
        return c.warning;
    case CommandRunStatus::failed:
    case CommandRunStatus::interrupted:
        return c.alarm;
    default:
        return c.inactive;
    }
}

class Chevron final : public ThemedWidget {
public:
    explicit Chevron(QWidget *parent = nullptr) : ThemedWidget(parent) { hideFromAccessibility(this); }
    void setUp(bool up)
    {
        if (up == m_up)
            return;
        m_up = up;
        update();
    }
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        icons::paintIcon(p, QRectF(rect()), m_up ? icons::chevronUp : icons::chevronDown, 16,
                         colors().textTertiary);
    }

private:
    bool m_up = false;
};

// The row of one run; the list binds it to whichever run is in view.
class HistoryRunRow final : public SolvaneSettingRow {
public:
    explicit HistoryRunRow(QWidget *parent)
        : SolvaneSettingRow(QString(), parent), m_dot(new StatusDot({}, 8))
    {
        setKind(SolvaneRowKind::readOnly);
        setLeading(m_dot);
    }

    // A row that only measures keeps its own key.
    void bind(const HistoryEntry &entry, std::function<void()> onToggle, bool keyed = true)
    {
        setObjectName(keyed ? QStringLiteral("command-history-run-") + entry.id
                            : QStringLiteral("command-history-measure"));
        m_status = entry.status;
        m_dot->setColor(historyDotColor(colors(), entry.status));
        setLabel(entry.title);
        setSubtitle(entry.subtitle.value_or(QString()));
        if (entry.hasSteps()) {
            if (!m_chevron) {
                m_chevron = new Chevron;
                setTrailing(m_chevron);
            }
            m_chevron->setUp(entry.expanded);
            setOnTap(std::move(onToggle));
            setAccessibleExpanded(this, entry.expanded);
        } else {
            if (m_chevron) {
                setTrailing(nullptr);
                m_chevron = nullptr;
            }
            setOnTap({});
        }
        setSemanticLabel(entry.spokenLabel());
    }

protected:
    void appearanceChanged() override
    {
        m_dot->setColor(historyDotColor(colors(), m_status));
        SolvaneSettingRow::appearanceChanged();
    }

private:
    StatusDot *m_dot;
    Chevron *m_chevron = nullptr;
    CommandRunStatus m_status = CommandRunStatus::unknown;
};

QWidget *stepBlock(const HistoryEntry &entry, const VorantisSpacing &s, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("command-history-steps-") + entry.id);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(int(1.5 * s.xs + 8), 0, 0, int(s.xs));
    column->setSpacing(0);
    for (size_t i = 0; i < entry.steps.size(); ++i) {
        if (i > 0)
            column->addWidget(new SolvaneRowDivider(block));
        column->addWidget(new CommandStepRow(entry.steps[i], entry.live, block));
    }
    return block;
}

} // namespace command_history_parts

namespace {

using namespace command_history_parts;

// The runs one under another with a hairline between them. Only the rows in
// view (and half a view's worth around them) exist as widgets: a history can
// hold a thousand runs. Heights come from one measuring row, remembered per
// text and width, so the whole list is laid out without building it.
class RunListView final : public HistoryRunList {
public:
    explicit RunListView(QWidget *parent = nullptr)
        : HistoryRunList(parent), m_measure(new HistoryRunRow(this))
    {
        setObjectName(QStringLiteral("command-history-list"));
        m_measure->hide();
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setRuns(const std::vector<CommandRun> &runs, const QDateTime &now) override
    {
        QHash<QString, bool> wasExpanded;
        for (const HistoryEntry &e : m_entries)
            if (e.expanded)
                wasExpanded.insert(e.id, true);
        releaseRows();
        dropBlocks();
        m_entries.clear();
        m_entries.reserve(runs.size());
        for (const CommandRun &run : runs) {
            HistoryEntry e;
            e.id = run.id;
            e.status = run.status;
            e.title = historyRunTitle(run, now);
            e.titleWord = commandRunStatusWord(run.status);
            e.startedAt = run.startedAt;
            if (e.title.size() > e.titleWord.size())
                e.titleAge = e.title.mid(e.titleWord.size() + 3);
            e.subtitle = historyRunSubtitle(run);
            e.steps = commandStepRows(run.stepResults, {});
            e.live = !run.isFinal();
            m_entries.push_back(std::move(e));
        }
        m_blocks.assign(m_entries.size(), nullptr);
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (wasExpanded.contains(m_entries[i].id) && m_entries[i].hasSteps())
                expand(i, true);
        relayout();
    }

    // The ages as of now: only the rows whose title changed are bound and measured again.
    void setNow(const QDateTime &now) override
    {
        bool changed = false;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            HistoryEntry &e = m_entries[i];
            if (!e.startedAt)
                continue;
            QString age = ageOf(*e.startedAt, now);
            if (age == e.titleAge)
                continue;
            e.title = e.titleWord + QStringLiteral(" · ") + age;
            e.titleAge = std::move(age);
            e.titleWidth = -1;
            changed = true;
            if (auto row = m_shown.find(i); row != m_shown.end())
                bindRow(*row.value(), i);
        }
        if (changed)
            relayout();
    }

    // Whether a run listed is still under way at the site.
    bool showsRunUnderWay() const override
    {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [](const HistoryEntry &e) { return isRunUnderWay(e.status); });
    }

    // Called when the list's height may have changed (runs, a run opened or closed).
    void setOnResized(std::function<void()> onResized) override { m_onResized = std::move(onResized); }

    std::vector<QString> ids() const override
    {
        std::vector<QString> out;
        out.reserve(m_entries.size());
        for (const HistoryEntry &e : m_entries)
            out.push_back(e.id);
        return out;
    }

    std::optional<size_t> indexOf(const QString &id) const override
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].id == id)
                return i;
        return std::nullopt;
    }

    bool isExpanded(size_t i) const override { return m_entries.at(i).expanded; }

    bool setExpanded(size_t i, bool expanded) override
    {
        if (!m_entries.at(i).hasSteps())
            return false;
        if (m_entries[i].expanded != expanded) {
            expand(i, expanded);
            relayout();
        }
        return true;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return offsetsFor(width).back(); }
    QSize sizeHint() const override
    {
        const int w = width() > 0 ? width() : 400;
        return QSize(w, heightForWidth(w));
    }

protected:
    void resizeEvent(QResizeEvent *) override { syncVisible(); }

    void showEvent(QShowEvent *) override
    {
        followScrolling();
        syncVisible();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            syncVisible();
        return ThemedWidget::eventFilter(watched, event);
    }

    void appearanceChanged() override
    {
        m_heights.clear();
        m_shapes.clear();
        for (int i = 0; i < 2; ++i) {
            m_natural[i].clear();
            m_metrics[i].reset();
        }
        for (HistoryEntry &e : m_entries)
            e.titleWidth = e.subtitleWidth = -1;
        m_blockHeights.clear();
        m_offsetWidth = -1;
        ThemedWidget::appearanceChanged();
        relayout();
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (m_entries.size() < 2)
            return;
        QPainter p(this);
        const std::vector<int> &top = offsetsFor(width());
        const int hair = hairline();
        const QRect dirty = event->rect();
        const auto [first, last] = rangeIn(top, dirty.top(), dirty.bottom() + 1);
        for (size_t i = first; i < last && i + 1 < m_entries.size(); ++i)
            p.fillRect(QRect(0, top[i + 1] - hair, width(), hair), colors().hairline);
    }

private:
    int hairline() const { return std::max(1, int(elevation().hairlineWidth)); }

    void expand(size_t i, bool expanded)
    {
        m_entries[i].expanded = expanded;
        if (m_blocks[i]) {
            m_blockHeights.remove(m_blocks[i]);
            m_blocks[i]->hide();
            m_blocks[i]->deleteLater();
            m_blocks[i] = nullptr;
        }
        if (expanded)
            m_blocks[i] = stepBlock(m_entries[i], spacing(), this);
        if (m_blocks[i])
            m_blocks[i]->hide(); // placed when in view
        if (auto row = m_shown.find(i); row != m_shown.end())
            bindRow(*row.value(), i);
    }

    void bindRow(HistoryRunRow &row, size_t i)
    {
        const QString id = m_entries[i].id;
        row.bind(m_entries[i], [this, id] {
            if (const std::optional<size_t> at = indexOf(id))
                setExpanded(*at, !m_entries[*at].expanded);
        });
    }

    // A row's height at a width. Nearly every run's texts fit on one line,
    // and then the row is as high as any one-line row of its kind: only a
    // text that may wrap is laid out in full.
    int rowHeight(size_t i, int width) const
    {
        HistoryEntry &e = m_entries[i];
        const RowShape shape{width, e.hasSteps(), e.subtitle.has_value()};
        const Measured &m = measuredFor(shape);
        if (e.titleWidth < 0) {
            e.titleWidth = titleWidth(e);
            e.subtitleWidth = e.subtitle ? naturalWidth(Text::caption, *e.subtitle) : 0;
        }
        if (e.titleWidth + kFitMargin <= m.column && e.subtitleWidth + kFitMargin <= m.column)
            return m.oneLine;
        const QString key = QString::number(width) + u'\n' + (e.hasSteps() ? u'+' : u'-') + e.title + u'\n' +
                            e.subtitle.value_or(QString());
        if (const auto held = m_heights.constFind(key); held != m_heights.constEnd())
            return held.value();
        m_measure->bind(e, {}, false);
        const int h = m_measure->heightForWidth(width);
        m_heights.insert(key, h);
        return h;
    }

    struct RowShape {
        int width;
        bool steps;
        bool subtitle;
        bool operator==(const RowShape &) const = default;
        friend size_t qHash(const RowShape &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.width, k.steps, k.subtitle);
        }
    };
    struct Measured {
        double column = 0; // the text column's width
        int oneLine = 0;   // the height of a row whose texts take one line each
    };

    const Measured &measuredFor(const RowShape &shape) const
    {
        if (const auto held = m_shapes.constFind(shape); held != m_shapes.constEnd())
            return held.value();
        HistoryEntry probe;
        probe.title = QStringLiteral("Succeeded");
        if (shape.subtitle)
            probe.subtitle = QStringLiteral("by");
        if (shape.steps)
            probe.steps.emplace_back();
        m_measure->bind(probe, {}, false);
        Measured m{m_measure->textColumnWidth(shape.width), m_measure->heightForWidth(shape.width)};
        return *m_shapes.insert(shape, m);
    }

    // Room left beyond a text's measured width before it counts as fitting:
    // a title is measured in its parts, which repeat from run to run.
    static constexpr double kFitMargin = 4;

    double titleWidth(const HistoryEntry &e) const
    {
        double w = naturalWidth(Text::title, e.titleWord);
        if (e.titleAge)
            w += naturalWidth(Text::title, QStringLiteral(" · ")) + naturalWidth(Text::title, *e.titleAge);
        return w;
    }

    // The row's two text styles.
    enum class Text { title, caption };

    // A text's width on one line in the font the row draws it in; texts
    // repeat from run to run, so each is measured once.
    double naturalWidth(Text text, const QString &s) const
    {
        QHash<QString, double> &widths = m_natural[int(text)];
        if (const auto held = widths.constFind(s); held != widths.constEnd())
            return held.value();
        std::optional<QFontMetricsF> &metrics = m_metrics[int(text)];
        if (!metrics)
            metrics.emplace(
                PaintedText::forWidget(this, text == Text::title ? typography().body : typography().caption,
                                       QStringLiteral("x"))
                    .font());
        const double w = metrics->horizontalAdvance(s);
        widths.insert(s, w);
        return w;
    }

    int blockHeight(size_t i, int width) const
    {
        QWidget *block = m_blocks[i];
        if (!block)
            return 0;
        // A block's steps do not change while it is open: its height per width is kept.
        QHash<int, int> &heights = m_blockHeights[block];
        if (const auto held = heights.constFind(width); held != heights.constEnd())
            return held.value();
        const int h = block->layout()->totalHeightForWidth(width);
        heights.insert(width, h);
        return h;
    }

    // The top of each entry, and the whole height last.
    const std::vector<int> &offsetsFor(int width) const
    {
        if (width == m_offsetWidth && m_offsets.size() == m_entries.size() + 1)
            return m_offsets;
        m_offsets.assign(1, 0);
        m_offsets.reserve(m_entries.size() + 1);
        const int hair = hairline();
        int y = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            y += rowHeight(i, width) + blockHeight(i, width);
            if (i + 1 < m_entries.size())
                y += hair;
            m_offsets.push_back(y);
        }
        m_offsetWidth = width;
        return m_offsets;
    }

    // The entries that reach into [y0, y1).
    std::pair<size_t, size_t> rangeIn(const std::vector<int> &top, int y0, int y1) const
    {
        const size_t n = m_entries.size();
        const auto after = [&](int y) {
            return size_t(std::upper_bound(top.begin(), top.begin() + n, y) - top.begin());
        };
        const size_t first = after(y0) == 0 ? 0 : after(y0) - 1;
        const size_t last = std::min(n, after(y1 - 1));
        return {first, std::max(first, last)};
    }

    // The offsets are worked out again when next asked for; the rows are
    // placed once at the end of the turn, however many runs opened in it.
    void relayout()
    {
        m_offsetWidth = -1;
        updateGeometry();
        if (m_relayoutPending)
            return;
        m_relayoutPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_relayoutPending = false;
                syncVisible();
                update();
                if (m_onResized)
                    m_onResized();
            },
            Qt::QueuedConnection);
    }

    void followScrolling()
    {
        QWidget *p = parentWidget();
        QScrollArea *area = nullptr;
        for (; p; p = p->parentWidget())
            if ((area = qobject_cast<QScrollArea *>(p)))
                break;
        if (area == m_area)
            return;
        if (m_area) {
            m_area->verticalScrollBar()->disconnect(this);
            m_area->viewport()->removeEventFilter(this);
        }
        m_area = area;
        if (!area)
            return;
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncVisible(); });
        area->viewport()->installEventFilter(this);
    }

    // The band of the list to have widgets for: the scroll area's view with
    // a view's height around it, or everything outside a scroll area.
    std::pair<int, int> wantedBand() const
    {
        if (!m_area || !m_area->viewport())
            return {0, height()};
        QWidget *viewport = m_area->viewport();
        if (!viewport->isAncestorOf(this))
            return {0, height()};
        const int top = mapFrom(viewport, QPoint(0, 0)).y();
        const int h = viewport->height();
        return {top - h / 2, top + h + h / 2};
    }

    void releaseRows()
    {
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
            it.value()->hide();
            m_pool.push_back(it.value());
        }
        m_shown.clear();
    }

    void dropBlocks()
    {
        m_blockHeights.clear();
        for (QWidget *block : m_blocks)
            if (block) {
                block->hide();
                block->deleteLater();
            }
        m_blocks.clear();
    }

    void syncVisible()
    {
        if (m_entries.empty() || width() <= 0) {
            releaseRows();
            return;
        }
        const int w = width();
        const std::vector<int> &top = offsetsFor(w);
        const auto [y0, y1] = wantedBand();
        const auto [first, last] = rangeIn(top, std::max(0, y0), std::min(top.back(), y1));
        // Rows that left the band go back to the pool.
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            if (it.key() < first || it.key() >= last) {
                it.value()->hide();
                m_pool.push_back(it.value());
                it = m_shown.erase(it);
            } else {
                ++it;
            }
        }
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_blocks[i] && (i < first || i >= last))
                m_blocks[i]->hide();
        for (size_t i = first; i < last; ++i) {
            HistoryRunRow *row = m_shown.value(i, nullptr);
            if (!row) {
                if (!m_pool.empty()) {
                    row = m_pool.back();
                    m_pool.pop_back();
                } else {
                    row = new HistoryRunRow(this);
                }
                bindRow(*row, i);
                m_shown.insert(i, row);
            }
            const int rh = rowHeight(i, w);
            row->setGeometry(0, top[i], w, rh);
            row->show();
            if (QWidget *block = m_blocks[i]) {
                block->setGeometry(0, top[i] + rh, w, blockHeight(i, w));
                block->show();
            }
        }
    }

    mutable std::vector<HistoryEntry> m_entries; // mutable: their measured widths fill in lazily
    std::vector<QWidget *> m_blocks;             // the step rows of each expanded entry
    QHash<size_t, HistoryRunRow *> m_shown;
    std::vector<HistoryRunRow *> m_pool;
    HistoryRunRow *m_measure;
    QPointer<QScrollArea> m_area;
    mutable QHash<QString, int> m_heights;
    mutable QHash<RowShape, Measured> m_shapes;
    mutable QHash<const QWidget *, QHash<int, int>> m_blockHeights;
    mutable QHash<QString, double> m_natural[2];
    mutable std::optional<QFontMetricsF> m_metrics[2];
    mutable std::vector<int> m_offsets;
    mutable int m_offsetWidth = -1;
    std::function<void()> m_onResized;
    bool m_relayoutPending = false;
};

} // namespace

HistoryRunList *makeHistoryRunList(QWidget *parent)
{
    return new RunListView(parent);
}

} // namespace vo
