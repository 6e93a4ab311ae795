/*
 * Shows the settings branch in one of four layouts, chosen from the width and from whether a
 * section and a child are held. The constructors store what to show; the first resize builds the
 * widget tree, and a later one rebuilds it when the chosen layout differs from the current one.
 * While the layout stays, a resize refits the existing content, and the two-pane layout gets its
 * index, detail and padding placed by hand. A rebuild discards the former tree, so the pointers
 * kept into it are cleared before the next builder runs.
 */
#include "app/features/settings/settings_screen.h"

#include "app/design_system/components/controls/focus_return.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/motion/nested_surface.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/settings/registry/settings_registry.h"
#include "app/features/settings/screens/settings_hub.h"
#include "app/features/settings/screens/settings_index_pane.h"
#include "app/features/settings/screens/settings_metrics.h"
#include "app/features/settings/screens/settings_section_views.h"
#include "app/features/settings/screens/settings_view_support.h"
#include "app/routing/page_transitions.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

// The content's entrance. The page's entrance finds the transitions built with
// the screen; one built later (the layout changed with the width) joins the
// entrance of the page `screen` sits in where it stands.
SolvaneDetailTransition *detailTransition(QWidget *content, QWidget *screen)
{
    auto *transition = new SolvaneDetailTransition(content);
    transition->setObjectName(QStringLiteral("settings-detail-transition"));
    // The walk starts at the screen itself and goes up; the nearest widget with a page entrance
    // wins. If none has one, the transition follows nothing.
    for (QWidget *w = screen; w; w = w->parentWidget()) {
        if (Tween *entrance = pageAnimationOf(w)) {
            transition->follow(entrance);
            break;
        }
    }
    return transition;
}

// Hands `page` over to a new scroll area that has no parent yet: the caller has to place the
// returned widget, or build() does when it is the page's root.
QScrollArea *scrollList(QWidget *page, const QString &key)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(key);
    // Its content takes focus and scrolls it into view: the pane itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // The page's height follows from its width (text wraps): without this the
    // scroll area would also keep the height the page needs at its narrowest,
    // and a page that fits would still scroll.
    page->setSizePolicy(page->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    scroll->setWidget(page);
    // Has to come after setWidget(), which switches the page's background filling on.
    page->setAutoFillBackground(false); // the page or the pane shows through
    return scroll;
}

// The narrow pages' column: at most the content width, centred, with the
// gutter at both sides of the width it gets.
class SettingsColumnPage final : public ThemedWidget {
public:
    SettingsColumnPage(QWidget *column, double top, double bottom, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_top(top), m_bottom(bottom)
    {
        auto *row = new QHBoxLayout(this);
        row->setSpacing(0);
        column->setParent(this);
        column->setMaximumWidth(int(spacing().readableMaxWidth));
        column->setSizePolicy(QSizePolicy::Expanding, column->sizePolicy().verticalPolicy());
        row->addWidget(column, 1, Qt::AlignHCenter);
        applyGutter();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedWidget::resizeEvent(event);
        applyGutter();
    }

private:
    void applyGutter()
    {
        // The gutter depends on the page's own width, so it is worked out again on each resize.
        // Equal margins are not set again, which spares the layout a needless round.
        const int g = int(gutterFor(spacing(), width()));
        if (layout()->contentsMargins() != QMargins(g, int(m_top), g, int(m_bottom)))
            layout()->setContentsMargins(g, int(m_top), g, int(m_bottom));
    }

    double m_top;
    double m_bottom;
};

} // namespace

namespace {

SettingsSectionRef resolveSection(const std::optional<QString> &id)
{
    return id ? sectionById(*id) : nullptr;
}

// A child id without a known section gives no child, since children are looked up within their
// section.
const SettingsChild *resolveChild(const SettingsSectionRef &section, const std::optional<QString> &id)
{
    return section && id ? childById(*section, *id) : nullptr;
}

} // namespace

SettingsScreen::SettingsScreen(reactive::Container &container, const std::optional<QString> &sectionId,
                               const std::optional<QString> &backLabel, const std::optional<QString> &childId,
                               QWidget *parent)
    : SettingsScreen(container, resolveSection(sectionId), backLabel,
                     resolveChild(resolveSection(sectionId), childId), parent)
{}

// The section is held by shared ownership, the child by a bare pointer that has to stay valid as
// long as the screen. `hub` is just a starting value: until the first resize currentLayout()
// reports it though nothing is built.
SettingsScreen::SettingsScreen(reactive::Container &container, std::shared_ptr<const SettingsSection> section,
                               const std::optional<QString> &backLabel, const SettingsChild *child,
                               QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_section(std::move(section)), m_child(child),
      m_backLabel(backLabel), m_layout(SettingsLayout::hub)
{
    setObjectName(QStringLiteral("settings-screen"));
    // A child needs its section: the child page takes its back label from it, and in two panes a
    // child left alone would appear under the quick section's title.
    if (!m_section)
        m_child = nullptr;
    // Built at the first resize, once the width is known.
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const SettingsLayout next =
        settingsLayoutFor(spacing(), event->size().width(), bool(m_section), bool(m_child));
    // The null check covers the first resize, where the chosen layout may equal the initial `hub`
    // and would otherwise count as built already.
    if (!m_content || next != m_layout) {
        m_layout = next;
        build();
    } else {
        m_content->setGeometry(rect());
    }
    if (m_layout == SettingsLayout::twoPane)
        placeTwoPane();
}

void SettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

void SettingsScreen::build()
{
    discardSettingsWidget(m_content);
    // These point into the tree just discarded. A narrow layout leaves them null, and
    // placeTwoPane() then returns at once.
    m_index = nullptr;
    m_detail = nullptr;
    m_detailInner = nullptr;
    switch (m_layout) {
    case SettingsLayout::twoPane:
        m_content = buildTwoPane();
        break;
    case SettingsLayout::hub:
        m_content = buildHubPage();
        break;
    case SettingsLayout::section:
        m_content = buildSectionPage();
        break;
    case SettingsLayout::child:
        m_content = buildChildPage();
        break;
    }
    // The builders return widgets without a parent. setParent() leaves a widget hidden, so show()
    // is needed when the screen is already visible.
    m_content->setParent(this);
    m_content->setGeometry(rect());
    m_content->show();
    if (m_layout == SettingsLayout::twoPane)
        placeTwoPane();
}

// ---- two panes -------------------------------------------------------------

QWidget *SettingsScreen::detailContent(const SettingsSection &section, double padding)
{
    // A child's page gets no scroll area here: its content takes the stretch and so the height
    // left under the header. The header's back label is the section's title.
    if (m_child) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("settings-child-page"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
        column->setSpacing(0);
        column->addWidget(new SettingsSectionHeader(m_container, m_child->title, m_child->icon,
                                                    m_child->subtitle, section.title, page));
        QWidget *holder = settingsChildContent(m_container, *m_child, page);
        NestedSurfaceScope::mark(holder);
        column->addWidget(holder, 1);
        return page;
    }
    // A section's page is as tall as its rows, so it goes into a scroll area, and that is what the
    // caller receives. The header gets no back label, as the index stands beside it.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("settings-section-page"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    column->setSpacing(0);
    column->addWidget(new SettingsSectionHeader(m_container, section.title, section.icon, section.description,
                                                std::nullopt, list));
    column->addWidget(new SettingsSectionBody(m_container, section, true, list));
    column->addStretch(1);
    NestedSurfaceScope::mark(list);
    return scrollList(list, QStringLiteral("settings-detail-scroll"));
}

// With neither a given nor a quick section, the index gets an empty id and the detail pane a blank
// widget. `wide` has no layout: placeTwoPane() sets the geometry of both panes.
QWidget *SettingsScreen::buildTwoPane()
{
    // The root shows the quick section.
    const SettingsSectionRef shown = m_section ? m_section : quickSettingsSection();
    auto *wide = new QWidget;
    wide->setObjectName(QStringLiteral("settings-two-pane"));
    m_index = new SettingsIndexPane(m_container, shown ? shown->id : QString(), wide);
    QWidget *inner = shown ? detailContent(*shown, panePaddingFor(spacing(), width())) : new QWidget;
    // Kept apart from the transition around it, so that a resize can change the padding without
    // rebuilding the page.
    m_detailInner = inner;
    m_detail = new SettingsPane(detailTransition(inner, this), wide);
    markAsMain(m_detail); // a section opened has the keys, not the index
    return wide;
}

void SettingsScreen::placeTwoPane()
{
    if (!m_index || !m_detail)
        return;
    const auto &s = spacing();
    const double w = width();
    const double gutter = gutterFor(s, w);
    const double inset = paneOuterInsetFor(s, w);
    const double detailWidth = detailWidthFor(s, w);
    const double rowWidth = s.listPaneWidth + s.lg + detailWidth;
    // Centres index, gap and detail as one row, but not closer to the edge than the gutter. With a
    // list pane of 320, a gap of 24 and a detail of 800, the row is 1144; at a width of 1400 it
    // starts at 128 and the detail at 472. A row wider than the window gives a negative half, and
    // the gutter wins.
    const double left = std::max(gutter, std::floor((w - rowWidth) / 2));
    const double height = std::max(0.0, this->height() - 2 * inset);
    m_index->setGeometry(QRectF(left, inset, s.listPaneWidth, height).toRect());
    m_detail->setGeometry(QRectF(left + s.listPaneWidth + s.lg, inset, detailWidth, height).toRect());
    // The padding belongs to the page's layout. A section's page sits inside its scroll area, a
    // child's page is the inner widget itself, and the blank widget has no layout and is passed
    // over below.
    QWidget *padded = m_detailInner;
    if (auto *scroll = qobject_cast<QScrollArea *>(m_detailInner))
        padded = scroll->widget();
    if (padded && padded->layout()) {
        const int pad = int(panePaddingFor(s, w));
        if (padded->layout()->contentsMargins() != QMargins(pad, pad, pad, pad))
            padded->layout()->setContentsMargins(pad, pad, pad, pad);
    }
}

// ---- narrow pages ----------------------------------------------------------

QWidget *SettingsScreen::buildHubPage()
{
    auto *column = new QWidget;
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto *title = new ScreenTitle(QStringLiteral("Settings"), column);
    auto *report = new ReportAction(m_container);
    // The callback holds a bare pointer to the action, so it may run only while the action lives.
    title->setReportAction(report, [report](bool compact) { report->setCompact(compact); });
    list->addWidget(title);
    list->addSpacing(int(spacing().xs));
    list->addWidget(new SettingsHub(m_container, column));
    list->addStretch(1);
    auto *page = new SettingsColumnPage(column, 0, spacing().xl);
    page->setObjectName(QStringLiteral("settings-hub-page"));
    return scrollList(page, QStringLiteral("settings-page-scroll"));
}

// Needs m_section, which is dereferenced unchecked: settingsLayoutFor() must choose this layout
// only when told there is a section. The transition wraps the whole scroll area, and the holder's
// layout stretches it to the size build() sets.
QWidget *SettingsScreen::buildSectionPage()
{
    const SettingsSection &section = *m_section;
    auto *column = new QWidget;
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(new SettingsSectionHeader(m_container, section.title, section.icon, section.description,
                                              m_backLabel.value_or(QStringLiteral("Settings")), column));
    list->addWidget(new SettingsSectionBody(m_container, section, false, column));
    list->addStretch(1);
    auto *page = new SettingsColumnPage(column, spacing().sm, spacing().xl);
    page->setObjectName(QStringLiteral("settings-section-page"));
    auto *scroll = scrollList(page, QStringLiteral("settings-page-scroll"));
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detailTransition(scroll, this));
    return holder;
}

// Needs both m_section and m_child. Unlike the section page it has no scroll area: the child's
// content takes the stretch, and the zero bottom margin lets it reach the lower edge. The back
// label is the section's title, not m_backLabel.
QWidget *SettingsScreen::buildChildPage()
{
    const SettingsSection &section = *m_section;
    auto *column = new QWidget;
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(new SettingsSectionHeader(m_container, m_child->title, m_child->icon, m_child->subtitle,
                                              section.title, column));
    QWidget *holder = settingsChildContent(m_container, *m_child, column);
    list->addWidget(holder, 1);
    auto *page = new SettingsColumnPage(column, spacing().sm, 0);
    page->setObjectName(QStringLiteral("settings-child-page"));
    auto *outer = new QWidget;
    auto *layout = new QVBoxLayout(outer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detailTransition(page, this));
    return outer;
}

} // namespace vo

#include "moc_settings_screen.cpp"
