/*
 * Builds the parts of a section page: a painted surface around one child, a header that tightens
 * when narrow, and a body that arranges the visible blocks. Header and body both react to their
 * own resize events, using the thresholds in the settings metrics. The header adjusts its existing
 * widgets and spacers, while the body discards its content and builds it again when the column
 * count or a block's visibility changes. The body keeps a reference to the section and works with
 * pointers into its blocks, so the section must outlive it.
 */
#include "app/features/settings/screens/settings_section_views.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/settings/screens/settings_back_link.h"
#include "app/features/settings/screens/settings_icon_tile.h"
#include "app/features/settings/screens/settings_metrics.h"
#include "app/features/settings/screens/settings_view_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vo {

namespace {} // namespace

// ---- pane ------------------------------------------------------------------

SettingsPane::SettingsPane(QWidget *child, QWidget *parent) : ThemedWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("settings-pane-surface"));
    auto *layout = new QVBoxLayout(this);
    // The width is cut to whole pixels, as layout margins are integers: 1.5 gives 1.
    const int border = int(voElevation(this).borderWidth);
    layout->setContentsMargins(border, border, border, border); // inside the border
    layout->setSpacing(0);
    // The child must not be null; from here on the pane owns it.
    child->setParent(this);
    layout->addWidget(child);
}

void SettingsPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = elevation().radiusCard;
    // The colours and radius are looked up at each paint, so a repaint is enough to pick up new
    // ones.
    paintRoundedBox(p, QRectF(rect()), r, colors().surface, colors().hairline, elevation().hairlineWidth);
    paintTopHighlight(p, QSizeF(size()), r, effects());
}

// ---- header ----------------------------------------------------------------

SettingsSectionHeader::SettingsSectionHeader(reactive::Container &container, const QString &title,
                                             char16_t icon, const QString &description,
                                             const std::optional<QString> &backLabel, QWidget *parent)
    : ThemedWidget(parent), m_reportSlot(new QWidget(this)),
      m_tile(new SettingsIconTile(icon, true, SettingsIconTileSize::header, this))
{
    setObjectName(QStringLiteral("settings-section-header"));
    const auto &s = spacing();
    m_reportSlot->setObjectName(QStringLiteral("settings-section-report-slot"));
    auto *slotLayout = new QHBoxLayout(m_reportSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The report slot goes into exactly one of two rows: here, pushed to the far end by the
    // stretch, or at the end of the title row when there is no back link.
    if (backLabel) {
        auto *backRow = new QHBoxLayout;
        backRow->setContentsMargins(0, 0, 0, 0);
        m_backLink = new SettingsBackLink(container, *backLabel, this);
        backRow->addWidget(m_backLink);
        backRow->addStretch(1);
        backRow->addWidget(m_reportSlot);
        outer->addLayout(backRow);
        outer->addSpacing(int(s.sm));
    }

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(m_tile, 0, Qt::AlignTop);
    // The layout owns this spacer and the two around the divider; the members are kept so that
    // applyCompact can resize them. They start at the wide sizes, matching the initial m_compact
    // of false.
    m_titleGap = new QSpacerItem(int(s.lg), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    titleRow->addSpacerItem(m_titleGap);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(int(s.xs / 2));
    auto *titleLabel = settingsLabel(title, &VorantisTypography::title, &VorantisColors::textPrimary,
                                     QStringLiteral("settings-section-title"), this);
    setAccessibleRole(titleLabel, QAccessible::Heading);
    texts->addWidget(titleLabel);
    if (!description.isEmpty())
        texts->addWidget(settingsLabel(description, &VorantisTypography::body, &VorantisColors::textSecondary,
                                       QStringLiteral("settings-section-description"), this));
    titleRow->addLayout(texts, 1);
    if (!backLabel) {
        titleRow->addSpacing(int(s.sm));
        titleRow->addWidget(m_reportSlot, 0, Qt::AlignTop);
    }
    outer->addLayout(titleRow);

    m_dividerAbove = new QSpacerItem(0, int(s.heroPadding), QSizePolicy::Minimum, QSizePolicy::Fixed);
    outer->addSpacerItem(m_dividerAbove);
    outer->addWidget(new SolvaneRowDivider(this));
    m_dividerBelow = new QSpacerItem(0, int(s.heroPadding), QSizePolicy::Minimum, QSizePolicy::Fixed);
    outer->addSpacerItem(m_dividerBelow);
    // Comes after the slot has its layout, which setReportAction relies on.
    setReportAction(new ReportAction(container));
}

void SettingsSectionHeader::setReportAction(QWidget *action)
{
    QLayout *slot = m_reportSlot->layout();
    // Cleared first so that it never points at the action deleted below.
    m_report = nullptr;
    while (QLayoutItem *item = slot->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. This happens at once, not
        // deferred: do not call this from a handler of the current action, and do not pass the
        // current action in again.
        delete item->widget();
        delete item;
    }
    // Any widget may fill the slot, but one that is not a ReportAction leaves m_report null and is
    // not told about compact mode. A null action just empties the slot.
    m_report = qobject_cast<ReportAction *>(action);
    if (action) {
        action->setParent(m_reportSlot);
        slot->addWidget(action);
        // A new action gets the current state here, because applyCompact returns early until the
        // state changes again.
        if (m_report)
            m_report->setCompact(m_compact);
    }
}

void SettingsSectionHeader::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    applyCompact(settingsHeaderCompact(event->size().width()));
}

void SettingsSectionHeader::applyCompact(bool compact)
{
    // Most resizes do not cross the threshold; stopping here spares them a new layout pass.
    if (compact == m_compact)
        return;
    m_compact = compact;
    if (m_report)
        m_report->setCompact(compact);
    const auto &s = spacing();
    m_tile->setTileSize(compact ? SettingsIconTileSize::headerCompact : SettingsIconTileSize::header);
    m_titleGap->changeSize(int(compact ? s.md : s.lg), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    const int gap = int(compact ? s.lg : s.heroPadding);
    m_dividerAbove->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_dividerBelow->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer that changes size does not tell its layout, so the old geometry would stay cached
    // without this.
    layout()->invalidate();
}

// ---- body ------------------------------------------------------------------

SettingsSectionBody::SettingsSectionBody(reactive::Container &container, const SettingsSection &section,
                                         bool twoColumnsAllowed, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_section(section), m_allowed(twoColumnsAllowed),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-section-body"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The watch covers hidden blocks as well, so that they can appear later. Column count and
    // content are then settled by the first rebuild.
    watchSettingsBlocks(container, section.blocks, this, [this] { rebuild(); });
    rebuild();
}

bool SettingsSectionBody::wantsTwoColumns(double width) const
{
    bool hasStart = false;
    bool hasEnd = false;
    // The conditional picks which flag to set; a block in any column but start counts for the end.
    // Hidden blocks do not count, so hiding the last end block brings back a single column.
    for (const SettingsBlock *block : visibleSettingsBlocks(m_container, m_section.blocks))
        (block->column == SettingsColumn::start ? hasStart : hasEnd) = true;
    return settingsBodyTwoColumns(spacing(), m_allowed, width, hasStart, hasEnd);
}

void SettingsSectionBody::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Rebuilding makes new views and loses what the old ones held, so it is done only when the
    // column count would change.
    if (wantsTwoColumns(event->size().width()) != m_twoColumns)
        rebuild();
}

void SettingsSectionBody::rebuild()
{
    // Reached when a builder changes visibility during a pass. Rebuilding right here would discard
    // the content still being filled.
    if (m_rebuilding) {
        m_rebuildAgain = true;
        return;
    }
    m_rebuilding = true;
    // Example: building block A makes block B visible. The nested call only sets the flag, the
    // first pass finishes without B, and a second pass includes it. The loop ends with the first
    // pass that raises no request, so builders must settle and not change visibility on every
    // build.
    do {
        m_rebuildAgain = false;
        rebuildOnce();
    } while (m_rebuildAgain);
    m_rebuilding = false;
}

void SettingsSectionBody::rebuildOnce()
{
    discardSettingsWidget(m_content);
    // During construction width() is not yet the laid-out width; resizeEvent corrects the choice
    // once the real one is known.
    m_twoColumns = wantsTwoColumns(width());
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("settings-section-columns"));
    const int gap = int(spacing().lg);
    const auto column = [&](QWidget *host, const std::vector<const SettingsBlock *> &blocks) {
        auto *col = new QVBoxLayout(host);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(gap);
        for (const SettingsBlock *block : blocks) {
            // A block that builds nothing is left out, so it takes no gap in the column.
            if (QWidget *view = buildSettingsBlock(*block, SettingsContext{m_container, host})) {
                view->setParent(host);
                col->addWidget(view);
            }
        }
        // Takes up the spare height, which keeps the blocks at the top when the other column is
        // taller.
        col->addStretch(1);
    };
    // Read before any view of this pass is built, so the pass works on one fixed set; changes made
    // meanwhile are picked up by the next pass.
    const std::vector<const SettingsBlock *> blocks = visibleSettingsBlocks(m_container, m_section.blocks);
    if (!m_twoColumns) {
        column(m_content, blocks);
    } else {
        auto *row = new QHBoxLayout(m_content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(gap);
        // Each side keeps the section's order: blocks marked start, end, start give the first and
        // third on one side and the second on the other. A single column shows them in their
        // listed order.
        for (const SettingsColumn side : {SettingsColumn::start, SettingsColumn::end}) {
            std::vector<const SettingsBlock *> own;
            for (const SettingsBlock *block : blocks) {
                if (block->column == side)
                    own.push_back(block);
            }
            auto *host = new QWidget(m_content);
            host->setObjectName(QStringLiteral("settings-section-column"));
            // Equal halves whatever the blocks would like.
            host->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column(host, own);
            row->addWidget(host, 1);
        }
    }
    m_layout->addWidget(m_content);
}

} // namespace vo

#include "moc_settings_section_views.cpp"
