// The People tab of the team hub: the members in their groups, each row made
// when it comes near the view and kept from one build to the next while what
// it shows is unchanged, and the side column of staff and partners.

#include "app/features/team/manage_team_screen.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/site_providers.h"
#include "app/core/error/team_error_text.h"
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/screen_title.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/wrapped_label.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/report_entry_points.h"
#include "app/features/team/member_sheet.h"
#include "app/features/team/oncall_board_providers.h"
#include "app/features/team/oncall_board_view.h"
#include "app/features/team/oncall_providers.h"
#include "app/features/team/team_hub_parts.h"
#include "app/features/team/team_hub_rules.h"
#include "app/features/team/team_page_parts.h"
#include "app/features/team/team_providers.h"
#include "app/features/team/team_tab_bar.h"
#include "app/features/team/team_write_flows.h"
#include "app/features/team/team_write_refusal.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vo {

namespace {

// Builds the widget tree of the People tab from a TeamHubFrame. peopleShapeOf first reduces the
// frame to a TeamPeopleShape, which peopleView compares with the one cached in m_rows. If they
// match and few rows changed, memberRow is run over the kept view; otherwise the built rows are
// parked, the old view is deleted, and groupCard and peopleSideColumn assemble a new one around
// them. The used flags in m_rows tie the steps together: unmark or detach has to clear them before
// memberRow runs, since memberRow takes a used record as already placed, and dropUnused deletes
// the records left unclaimed.
constexpr double kSideColumn = 360;
// At most this many rows of a kept People view are made anew in their places.
constexpr int kRowsChangedInPlace = 24;

// What the People view of this build is made of, apart from its rows' content.
TeamPeopleShape peopleShapeOf(const QWidget *context, const TeamHubFrame &frame)
{
    // The roster is dereferenced without a check here and in peopleView, so a frame must carry one
    // before either is called.
    const TeamRoster &roster = *frame.roster;
    TeamPeopleShape shape;
    shape.empty = roster.isEmpty();
    // These three values belong to the shape because the invite button and the texts with the
    // site's name are made only while a view is built; updating a kept view touches rows alone.
    shape.canInvite = !frame.assignable.isEmpty();
    shape.actionsOff = frame.actionsOff;
    shape.siteName = frame.siteName;
    // For an empty roster the layout, the densities and the groups keep their default values, as
    // peopleView returns before it would use them.
    if (!shape.empty) {
        shape.layout = teamPeopleLayout(roster, frame.partners, frame.slug, frame.claims, frame.layoutWidth,
                                        frame.contentWidth);
        const bool fit = ManageTeamScreen::tracksFit(context);
        // Falls back from columned to inline_ when the column tracks do not fit; any other density
        // passes through unchanged.
        const auto settle = [fit](TeamRowDensity d) {
            return d == TeamRowDensity::columned && !fit ? TeamRowDensity::inline_ : d;
        };
        shape.mainDensity = settle(ManageTeamScreen::densityFor(voSpacing(context), shape.layout.mainWidth));
        // With two columns the side groups are measured against their own fixed 360, not the main
        // column's width. In one column they stand below the main groups and take the same
        // density.
        shape.sideDensity =
            shape.layout.twoColumns ? settle(ManageTeamScreen::densityFor(voSpacing(context), kSideColumn)) : shape.mainDensity;
        for (const RosterGroup &g : roster.groups) {
            // Only the row keys go into the shape, in order, not the entries. A member whose
            // details changed therefore leaves the shape equal and is dealt with row by row, while
            // someone added, removed or moved changes it.
            TeamPeopleShape::Group group{g.section, g.title, g.caption, {}};
            group.keys.reserve(g.entries.size());
            for (const RosterEntry &e : g.entries)
                group.keys << hub::memberRowKey(e.member);
            shape.groups << std::move(group);
        }
    }
    return shape;
}

} // namespace

namespace hub {

QLabel *plainLine(const QString &text, const QString &key, QWidget *parent)
{
    auto *label = new WrappedLabel(text, parent);
    label->setObjectName(key);
    return label;
}

// Identifies a row from one build to the next. A member listed by email who then gets a username
// gets a different key too, so the old row is not matched to them.
QString memberRowKey(const TeamMember &m) { return m.username.isEmpty() ? m.email : m.username; }

SolvaneButton *inviteButton(std::function<void()> onPressed, const QString &key,
                            const std::optional<QString> &actionsOff)
{
    auto *button = new SolvaneButton(QStringLiteral("Invite member"));
    button->setObjectName(key);
    button->setIcon(kInviteGlyph);
    offerWrite(*button, std::move(onPressed), actionsOff);
    return button;
}

} // namespace hub

// True only if the view still exists, its shape is the wanted one, and each member has a live slot
// inside it. A key listed twice also gives false: the cache holds one record per key, so the
// second row would have none to update.
bool ManageTeamScreen::RowCache::canUpdateInPlace(const TeamPeopleShape &next) const
{
    if (!view || shape != next)
        return false;
    QSet<QString> seen;
    for (const TeamPeopleShape::Group &g : next.groups)
        for (const QString &key : g.keys) {
            // A record alone is not enough. Its slot may have been deleted along with a view, or
            // may sit in the parking widget, outside this view.
            const auto it = rows.constFind(key);
            if (it == rows.cend() || !(*it)->slot || !view->isAncestorOf((*it)->slot) || seen.contains(key))
                return false;
            seen.insert(key);
        }
    return true;
}

// Tells whether a row can stay as it was made. Presence is compared apart from the entry because
// it also depends on the current time: with the same lastSeen, a later `now` can give another
// presence.
bool ManageTeamScreen::RowCache::shows(const Row &row, const RosterEntry &entry, TeamRowDensity density, bool divided,
                  const std::optional<QString> &busyUsername, const QDateTime &now)
{
    const TeamMember &m = entry.member;
    // A member without a username does not count as busy, whatever busyUsername holds;
    // makeMemberRow's callers apply the same rule.
    return row.slot && row.entry == entry && row.density == density && row.divided == divided &&
           row.busy == (!m.username.isEmpty() && busyUsername == m.username) &&
           row.presence == avatarPresenceFor(m.enabled, m.lastSeen, now, m.state);
}

// Starts a pass over a view that is kept: the slots stay where they are, and memberRow may claim
// each record again.
void ManageTeamScreen::RowCache::unmark()
{
    for (const std::shared_ptr<Row> &r : std::as_const(rows))
        r->used = false;
}

// Starts a pass that replaces the view. Built slots move to the parking widget so that they
// outlive the old view; slots not built yet stay behind, are deleted with it, and leave null
// pointers that memberRow answers with new slots.
void ManageTeamScreen::RowCache::detach()
{
    for (const std::shared_ptr<Row> &r : std::as_const(rows)) {
        r->used = false;
        if (r->slot && r->slot->isBuilt()) {
            // Hiding a slot here is why memberRow calls show on one it takes back.
            r->slot->hide();
            r->slot->setParent(parking);
        }
    }
}

// Must run after memberRow has been called for the whole roster. Right after unmark or detach the
// flags are all false, and it would then delete every cached row.
void ManageTeamScreen::RowCache::dropUnused()
{
    for (auto it = rows.begin(); it != rows.end();) {
        if (!(*it)->used) {
            // The slot may already have gone with its view; the pointer is null then and the
            // delete does nothing. erase returns the next iterator, so only the other branch
            // advances.
            delete (*it)->slot.data();
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
}

// Slots may be in a view or parked. Deleting a widget takes it out of its parent, and those whose
// parent went first are null here.
ManageTeamScreen::RowCache::~RowCache()
{
    for (const std::shared_ptr<Row> &r : std::as_const(rows))
        delete r->slot.data();
}

// Returns the place for one entry, trying the cheapest way first: the cached slot as it is, then
// the same slot with new content, then a new slot. The caller adds the result to a card when
// building a view, and ignores it when updating one in place.
QWidget *ManageTeamScreen::memberRow(const RosterEntry &entry, TeamRowDensity density, bool divided,
                                     const TeamHubFrame &frame)
{
    const TeamMember &m = entry.member;
    const QString key = hub::memberRowKey(m);
    const auto cached = m_rows->rows.find(key);
    // A record already used in this pass belongs to an earlier entry with the same key. Taking it
    // again would pull its slot out of the first place.
    const bool free = cached != m_rows->rows.end() && !(*cached)->used && (*cached)->slot;
    if (free && RowCache::shows(**cached, entry, density, divided, m_busy, frame.now)) {
        (*cached)->used = true;
        (*cached)->slot->show();
        return (*cached)->slot;
    }
    const bool busy = !m.username.isEmpty() && m_busy == m.username;
    const AvatarPresence presence = avatarPresenceFor(m.enabled, m.lastSeen, frame.now, m.state);
    // The divider is made together with the slot's content, so a slot can be refilled only for a
    // row that agrees on having one. A member who becomes the first of a group, or stops being it,
    // gets a new slot.
    if (free && (*cached)->divided == divided) {
        RowCache::Row &row = **cached;
        DeferredSlot *place = row.slot;
        QWidget *holder = place->parentWidget();
        if (QLayout *rows = holder ? holder->layout() : nullptr; rows && rows->indexOf(place) >= 0) {
            // A place in a kept view: it is made, when it is, as the member is now.
            row.entry = entry;
            row.density = density;
            row.busy = busy;
            row.presence = presence;
            row.now = frame.now;
            row.used = true;
            // For a slot not built yet, changing the record is enough: its factory shares this Row
            // and reads the values when it runs. The accessible name was handed to the slot when
            // it was created, so it has to be set separately.
            if (!place->isBuilt()) {
                place->setAccessibleName(entry.semanticLabel);
                return place;
            }
            // Made: a new row takes the old one's place in it, and Tab reaches
            // it where it reached the old row, not after the rest of the window.
            QWidget *before = row.widget ? row.widget->previousInFocusChain() : nullptr;
            while (before && before != row.widget && before->focusPolicy() == Qt::NoFocus)
                before = before->previousInFocusChain();
            QWidget *made = makeMemberRow(row.entry, row.density, row.busy, row.now);
            QWidget *old = row.widget;
            row.widget = made;
            // A divided row sits in a box below its divider, and only the row is exchanged there,
            // so the divider stays. An undivided row is the slot's own content and is replaced
            // through the slot.
            if (QWidget *box = old ? old->parentWidget() : nullptr; box && box != place && box->layout()) {
                // Under its divider.
                made->setParent(box);
                // replaceWidget hands back the layout item of the old widget, which the caller
                // then owns, and leaves the old widget itself alive; hence the two deletes.
                delete box->layout()->replaceWidget(old, made, Qt::FindDirectChildrenOnly);
                delete old;
                made->show();
            } else {
                place->replaceContent(made);
            }
            if (before && before != made && before->window() == made->window())
                QWidget::setTabOrder(before, made);
            return place;
        }
    }
    // The record is unclaimed but could not be reused, so it goes and frees the key for the new
    // one. A record in use stays, as it belongs to the first entry with this key.
    if (cached != m_rows->rows.end() && !(*cached)->used) {
        delete (*cached)->slot.data();
        m_rows->rows.erase(cached);
    }
    // Marked used from the start, so that dropUnused keeps it and a second entry with the same key
    // in this pass does not take it.
    auto row = std::make_shared<RowCache::Row>(
        RowCache::Row{entry, density, busy, presence, frame.now, divided, {}, {}, true});
    QPointer<ManageTeamScreen> self(this);
    // Rows of one density are about as high: one line of name, with or without a second line.
    const QString kind = QStringLiteral("member-%1-%2-%3")
                             .arg(int(density))
                             .arg(entry.secondaryLine() ? 2 : 1)
                             .arg(divided ? 1 : 0);
    // The height passed in is the tap size plus a margin above and below: with a minTapTarget of
    // 44 and an xs of 4 it is 52. The kind reads member-1-2-1 for density value 1, a second line
    // and a divider. The factory holds the Row by shared_ptr, so the Row lives as long as the slot
    // even when the cache does not list it.
    auto *place = new DeferredSlot({key, kind, int(spacing().minTapTarget + 2 * spacing().xs), entry.semanticLabel},
                                   m_rows->heights, [self, row]() -> QWidget * {
                                       if (!self)
                                           return nullptr;
                                       // Runs when the slot is built, which may be after memberRow
                                       // has updated the record. The row itself is remembered, not
                                       // the box around it, because an exchange in place looks for
                                       // the row inside its parent's layout.
                                       row->widget = self->makeMemberRow(row->entry, row->density, row->busy, row->now);
                                       if (!row->divided)
                                           return row->widget;
                                       // The divider above a row comes with it: a list of
                                       // hundreds has as many places as people, not twice as many.
                                       auto *box = new QWidget;
                                       auto *column = new QVBoxLayout(box);
                                       column->setContentsMargins(0, 0, 0, 0);
                                       column->setSpacing(0);
                                       column->addWidget(new SolvaneRowDivider(box));
                                       column->addWidget(row->widget);
                                       return box;
                                   });
    row->slot = place;
    // A key seen twice in one list keeps its first place.
    if (!m_rows->rows.contains(key))
        m_rows->rows.insert(key, row);
    return place;
}

// A busy member's row gets an empty handler. Otherwise the tap holds its own copy of the entry,
// which stays right because a changed entry makes shows fail and the row is made again.
QWidget *ManageTeamScreen::makeMemberRow(const RosterEntry &entry, TeamRowDensity density, bool busy,
                                         const QDateTime &now)
{
    std::function<void()> onTap;
    if (!busy) {
        QPointer<ManageTeamScreen> self(this);
        onTap = [self, entry] {
            if (self)
                self->openMember(entry);
        };
    }
    return teamMemberRow(entry, density, now, false, std::move(onTap),
                         QStringLiteral("team-member-") + hub::memberRowKey(entry.member));
}

SolvaneSettingCard *ManageTeamScreen::groupCard(const RosterGroup &group, TeamRowDensity density, QWidget *parent,
                                                const TeamHubFrame &frame)
{
    auto *card = new SolvaneSettingCard(group.title, parent);
    // A group titled "NORTH HILL" is named team-group-north-hill.
    card->setObjectName(QStringLiteral("team-group-") + group.title.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    card->setDescription(group.caption);
    card->setTitleTrailing(new RolePill(QString::number(group.entries.size())));
    // The first row has no divider above it. peopleView uses the same i > 0 when it counts and
    // updates rows; if the two differed, unchanged rows would look changed.
    for (qsizetype i = 0; i < group.entries.size(); ++i)
        card->addRow(memberRow(group.entries[i], density, i > 0, frame));
    return card;
}

// Adds nothing without the right to manage the partner. With that right, managingPartner must be
// set, as it is dereferenced below. The card should already hold a row, because a divider is added
// before the link.
void ManageTeamScreen::addPartnerPageRow(SolvaneSettingCard *card, const QString &label, const TeamPeopleLayout &layout)
{
    if (!layout.canManagePartner)
        return;
    QPointer<ManageTeamScreen> self(this);
    card->addRow(new SolvaneRowDivider);
    auto *row = new SolvaneSettingRow(label + QStringLiteral(" team page"));
    row->setObjectName(QStringLiteral("team-partner-page"));
    row->setSubtitle(QStringLiteral("Where ") + label + QStringLiteral("'s own people are invited and their roles changed."));
    row->setKind(SolvaneRowKind::navigate);
    // Copied so that the tap does not depend on the layout, which may be gone by then.
    // Percent-encoding keeps the slug one path segment: "a/b" becomes a%2Fb.
    const QString slug = layout.managingPartner->slug;
    row->setOnTap([self, slug] {
        if (self)
            self->m_go(QStringLiteral("/team/partners/") + QString::fromLatin1(QUrl::toPercentEncoding(slug)));
    });
    card->addRow(row);
}

// Stacks the groups that are not the site's own, then a card for a managed partner with nobody
// listed. The result is a child of view but in no layout yet; peopleView either places it or
// deletes it.
QWidget *ManageTeamScreen::peopleSideColumn(const TeamHubFrame &frame, const TeamPeopleLayout &layout,
                                            TeamRowDensity sideDensity, QWidget *view)
{
    const TeamRoster &roster = *frame.roster;
    auto *sideWidget = new QWidget(view);
    auto *sideColumn = new QVBoxLayout(sideWidget);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(int(spacing().md));
    for (const RosterGroup &g : roster.groups) {
        if (g.section == RosterSection::site)
            continue;
        SolvaneSettingCard *card = groupCard(g, sideDensity, sideWidget, frame);
        // The link to the partner's page goes on one partner's card. A sole partner group is taken
        // to be the managed one; among several, the title has to equal the name in capitals, so
        // "North Hill" matches "NORTH HILL".
        if (g.section == RosterSection::partner && layout.managingPartner &&
            (layout.partnerGroups == 1 || g.title == layout.managingPartner->name.toUpper())) {
            // Reads the first entry, so the group must not be empty. A missing or blank origin
            // label gives way to the partner's name.
            QString label = g.entries.first().member.originLabel.value_or(QString()).trimmed();
            addPartnerPageRow(card, label.isEmpty() ? layout.managingPartner->name : label, layout);
        }
        sideColumn->addWidget(card);
    }
    if (layout.emptyPartner) {
        const QString name = layout.managingPartner->name;
        auto *card = new SolvaneSettingCard(name);
        card->setObjectName(QStringLiteral("team-empty-partner"));
        card->setDescription(partnerCaption(name));
        card->setTitleTrailing(new RolePill(QStringLiteral("0")));
        auto *row = new SolvaneSettingRow(QStringLiteral("Nobody from ") + name + QStringLiteral(" on this list yet"));
        row->setKind(SolvaneRowKind::readOnly);
        card->addRow(row);
        addPartnerPageRow(card, name, layout);
        sideColumn->addWidget(card);
    }
    return sideWidget;
}

// Returns either the view it returned before, with its changed rows exchanged, or a new child of
// m_page. In the second case the previous view has been deleted, so a pointer to it must not be
// kept across a call.
QWidget *ManageTeamScreen::peopleView(const TeamHubFrame &frame)
{
    const TeamRoster &roster = *frame.roster;
    QPointer<ManageTeamScreen> self(this);
    const TeamPeopleShape shape = peopleShapeOf(this, frame);
    const TeamRowDensity mainDensity = shape.mainDensity;
    const TeamRowDensity sideDensity = shape.sideDensity;
    const auto densityOf = [&](const RosterGroup &g) {
        return g.section == RosterSection::site ? mainDensity : sideDensity;
    };
    // Rows that would be made anew: a few take the old ones' places (each
    // also put back in the Tab order, which costs a walk of the window's
    // focus chain); many make the whole view anew around the kept rows.
    const auto changedRows = [&] {
        // Counts what would cost a new widget: no record, a lost slot, or a built row that no
        // longer shows its entry.
        int changed = 0;
        for (const RosterGroup &g : roster.groups)
            for (qsizetype i = 0; i < g.entries.size(); ++i) {
                const auto it = m_rows->rows.constFind(hub::memberRowKey(g.entries[i].member));
                // A place not made yet is only told what to make.
                changed += it == m_rows->rows.cend() || !(*it)->slot ||
                           ((*it)->slot->isBuilt() &&
                            !RowCache::shows(**it, g.entries[i], densityOf(g), i > 0, m_busy, frame.now));
            }
        return changed;
    };
    // The shape is checked first, so the count runs only when each key has a slot in the view.
    // With 24 changed rows the view is kept; with 25 it is built again.
    if (m_rows->canUpdateInPlace(shape) && changedRows() <= kRowsChangedInPlace) {
        // The same groups of the same people: only rows whose person changed are made anew.
        // Showing a new row lays out every layout above it at once; held
        // still, they are laid out once, after the last row, when the page
        // handles its layout requests.
        m_rows->unmark();
        QList<QLayout *> held;
        // Only layouts found enabled are held, so one that was already disabled stays so when the
        // held ones are enabled again.
        for (QLayout *l : std::as_const(m_rows->layouts))
            if (l && l->isEnabled()) {
                l->setEnabled(false);
                held << l;
            }
        // The hub's column lies outside the view and is therefore not among the cached layouts.
        if (m_column->isEnabled()) {
            m_column->setEnabled(false);
            held << m_column;
        }
        for (const RosterGroup &g : roster.groups)
            for (qsizetype i = 0; i < g.entries.size(); ++i)
                memberRow(g.entries[i], densityOf(g), i > 0, frame);
        for (QLayout *l : held)
            l->setEnabled(true);
        return m_rows->view;
    }
    // Must come before the delete: the built slots are still children of the old view and would be
    // destroyed with it.
    m_rows->detach();
    delete m_rows->view.data();
    // Everything is made inside the window from the start: a row that moves
    // between parents of one window does not walk the window's focus chain.
    auto *view = new QWidget(m_page);
    view->setObjectName(QStringLiteral("team-people"));
    m_rows->view = view;
    m_rows->shape = shape;
    auto *outer = new QVBoxLayout(view);
    // The gap above it that the hub's column puts between its parts.
    outer->setContentsMargins(0, int(spacing().md), 0, 0);
    outer->setSpacing(int(spacing().md));
    const auto inviteNow = [self] {
        if (self)
            self->invite();
    };
    // This view has no groups, so while the roster stays empty and the shape equal, the next build
    // finds no row to check and returns it as it is.
    if (roster.isEmpty()) {
        outer->addWidget(teamNoticeCard(QStringLiteral("No members yet"), QStringLiteral("Invite the first person to this site."),
                                    hub::kInviteGlyph, QStringLiteral("team-empty")));
        if (!frame.assignable.isEmpty())
            outer->addWidget(hub::inviteButton(inviteNow, QStringLiteral("team-empty-invite"), frame.actionsOff), 0,
                             Qt::AlignLeft);
        return view;
    }
    const TeamPeopleLayout &layout = shape.layout;


    auto *main = new QWidget(view);
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(int(spacing().md));
    if (layout.hasSideColumn) {
        auto *heading = hub::plainLine(QStringLiteral("This site"), QStringLiteral("team-this-site"));
        setAccessibleRole(heading, QAccessible::Heading);
        QFont f = heading->font();
        f.setWeight(QFont::DemiBold);
        heading->setFont(f);
        mainColumn->addWidget(heading);
        // Counted over the whole roster by origin, not from the site groups. One gives "1 person
        // from …"; zero and two both give "people".
        const int local = int(std::count_if(roster.entries.cbegin(), roster.entries.cend(),
                                             [](const RosterEntry &e) { return e.member.origin == MemberOrigin::site; }));
        mainColumn->addWidget(hub::plainLine(QString::number(local) + (local == 1 ? QStringLiteral(" person") : QStringLiteral(" people")) +
                                            QStringLiteral(" from ") + frame.siteName,
                                        QStringLiteral("team-this-site-count")));
    }
    bool anySite = false;
    for (const RosterGroup &g : roster.groups)
        if (g.section == RosterSection::site) {
            mainColumn->addWidget(groupCard(g, mainDensity, main, frame));
            anySite = true;
        }
    // Index 2 puts the notice after the heading and the count line, which exist only with a side
    // column. Without them the column is still empty and the notice goes in at 0.
    if (!anySite)
        mainColumn->insertWidget(layout.hasSideColumn ? 2 : 0,
                                 teamNoticeCard(QStringLiteral("Nobody from ") + frame.siteName + QStringLiteral(" yet"),
                                            QStringLiteral("Invite the first person to this site."), hub::kInviteGlyph,
                                            QStringLiteral("team-nobody-local")));

    // Made before it is known to be needed. Without hasSideColumn it is deleted below together
    // with any rows in it, so the layout must report a side column whenever a group outside the
    // site exists.
    QWidget *sideWidget = peopleSideColumn(frame, layout, sideDensity, view);

    if (layout.twoColumns) {
        auto *columns = new QWidget(view);
        auto *row = new QHBoxLayout(columns);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(spacing().xl));
        // The stretch at the end of each column takes up spare height, so the cards keep their own
        // height. The cast relies on peopleSideColumn having given its widget a QVBoxLayout.
        mainColumn->addStretch(1);
        static_cast<QVBoxLayout *>(sideWidget->layout())->addStretch(1);
        // The main column takes the width left over by the side column, which is fixed at the same
        // 360 that peopleShapeOf measured the side density with.
        row->addWidget(main, 1, Qt::AlignTop);
        sideWidget->setFixedWidth(int(kSideColumn));
        row->addWidget(sideWidget, 0, Qt::AlignTop);
        outer->addWidget(columns);
    } else {
        outer->addWidget(main);
        if (layout.hasSideColumn)
            outer->addWidget(sideWidget);
        else
            delete sideWidget;
    }
    // Gathered once the tree is complete, for the next update in place to hold still. findChildren
    // also finds the view's own layout, so it is listed twice; the isEnabled test there skips the
    // second one.
    m_rows->layouts.clear();
    m_rows->layouts << view->layout();
    for (QLayout *l : view->findChildren<QLayout *>())
        m_rows->layouts << l;
    return view;
}

} // namespace vo
