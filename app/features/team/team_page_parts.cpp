/*
 * Builds the pieces that team pages share: member rows, a refresh button, notice cards and a
 * message for a failed refresh. The widgets are made without a parent, so the caller has to place
 * them. The refresh button does not decide when a refresh runs: a press asks the PullToRefresh to
 * start, and that object's refreshingChanged signal then sets the button's busy look.
 */
#include "app/features/team/team_page_parts.h"

#include "app/design_system/components/controls/pull_to_refresh.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/standard_keys.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/ui_context.h"
#include "app/features/team/member_sheet.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kRefreshGlyph = 0xE145; // refresh-cw

// A square of the minimum tap size whatever the glyph size, so a small glyph stays as easy to hit.
// Its busy state comes from outside through setBusy(); activating it does not set it.
class TeamRefreshButton final : public SolvaneControl {
public:
    TeamRefreshButton(double glyph, bool bordered) : m_glyph(glyph), m_bordered(bordered)
    {
        const int side = int(spacing().minTapTarget);
        setFixedSize(side, side);
    }

    // While the page refreshes the glyph turns (or, without motion, dims).
    void setBusy(bool busy)
    {
        // A repeated value must not go further, or a running turn would jump back to its start.
        if (busy == m_busy)
            return;
        m_busy = busy;
        setAccessibleDescription(busy ? QStringLiteral("Refreshing") : QString());
        auto &clock = UiContext::current().animationClock();
        m_turn = 0;
        m_ticks = {};
        if (busy && clock.isEnabled()) {
            // The start time is kept for each spin, so the glyph sets off from upright whatever
            // the clock reads.
            const std::chrono::milliseconds start = clock.now();
            m_ticks = clock.subscribe([this, start](std::chrono::milliseconds now) {
                // Only the fraction of a turn is kept: 2250 ms is 2.5 turns, which gives 0.5 and
                // is drawn at 180 degrees.
                m_turn = std::fmod(double((now - start).count()) / kTurnMs, 1.0);
                update();
            });
        }
        update();
    }
    bool busy() const { return m_busy; }

protected:
    // While a refresh runs, a press cannot ask for another one.
    bool activationBlocked() const override { return m_busy; }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        // The half-pixel inset keeps the antialiased outline inside the widget instead of cutting
        // it at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_bordered)
            paintRoundedBox(p, box, elevation().radiusControl, isHovered() ? c.surfaceVariant : c.surface,
                            c.hairline, elevation().hairlineWidth);
        else if (isHovered())
            paintRoundedBox(p, box, elevation().radiusControl, c.surfaceVariant);
        // The painter turns about the centre: move there, rotate, move back. The box is already
        // painted by now, so only the glyph turns.
        if (m_turn > 0) {
            const QPointF centre = QRectF(rect()).center();
            p.translate(centre);
            p.rotate(360 * m_turn);
            p.translate(-centre);
        }
        // Busy without an active subscription means the animation clock was off when the refresh
        // began; the paler colour then stands in for the motion.
        const bool still = m_busy && !m_ticks.isActive();
        icons::paintIcon(p, QRectF(rect()), kRefreshGlyph, m_glyph, still ? c.textTertiary : c.textPrimary);
    }

private:
    static constexpr double kTurnMs = 900;
    double m_glyph;
    bool m_bordered;
    bool m_busy = false;
    double m_turn = 0;
    async::AnimationClock::Subscription m_ticks;
};

// The second line breaks between its parts only: never inside a date
// ("Dec 19") or a time ("Active 41m ago").
QString keptTogether(const QString &line)
{
    const QString separator = QStringLiteral(" \u00b7 ");
    QStringList parts = line.split(separator);
    // Spaces inside each part become no-break spaces, while the separator keeps its ordinary ones.
    // In "Dec 19 · Active 41m ago" the line can therefore break only beside the dot.
    for (QString &part : parts)
        part.replace(u' ', QChar(0x00A0));
    return parts.join(separator);
}

} // namespace

SolvaneMemberRow *teamMemberRow(const RosterEntry &entry, TeamRowDensity density, const QDateTime &now,
                                bool withOriginPill, std::function<void()> onTap, const QString &key)
{
    const TeamMember &m = entry.member;
    // Made before it has a place in the window; avatars are one size in every appearance.
    auto *avatar = new SolvaneAvatar(m.email, VorantisSpacing::regular().avatar);
    avatar->setMonogram(SolvaneAvatar::personMonogram(entry.displayName, m.email));
    avatar->setPresence(avatarPresenceFor(m.enabled, m.lastSeen, now, m.state));
    // The cast is unchecked, so rolePillFor() has to return a RolePill; the same holds for
    // originPillFor() below.
    auto *row =
        new SolvaneMemberRow(avatar, entry.identifier(), static_cast<RolePill *>(rolePillFor(m)));
    row->setObjectName(key);
    if (const auto line = entry.secondaryLine())
        row->setSecondaryLine(keptTogether(*line));
    if (QWidget *state = rowStatePillFor(entry))
        row->setStatePill(state);
    // One flag picks the kind of list: a row gets an origin pill or on-call pills, never both. The
    // tracks further down are set from the same flag and must stay in step with it.
    if (withOriginPill) {
        if (QWidget *origin = originPillFor(m))
            row->setOriginPill(static_cast<RolePill *>(origin));
    } else {
        row->setAlertPills(onCallPillsFor(entry.onCall));
    }
    // A site's roster tells origins by its groups and a partner's has no
    // on-call state: neither list keeps an empty column for them.
    SolvaneMemberRow::Tracks tracks;
    tracks.origin = withOriginPill;
    tracks.alert = !withOriginPill;
    row->setTracks(tracks);
    row->setDensity(density);
    row->setSemanticLabel(entry.semanticLabel);
    // Dimming follows the enabled flag alone; the account state goes into the avatar's presence
    // above.
    row->setDimmed(!m.enabled);
    if (onTap)
        row->setOnTap(std::move(onTap));
    return row;
}

SolvaneControl *teamRefreshControl(PullToRefresh *pull, const QString &key, const QString &label,
                                   double glyphSize, bool bordered)
{
    auto *button = new TeamRefreshButton(glyphSize, bordered);
    button->setObjectName(key);
    setAccessibleRole(button, QAccessible::Button);
    button->setAccessibleName(label);
    button->setToolTip(label);
    setAccessibleShortcut(button, QStringLiteral("F5"));
    // The button may outlive the pull area, so the press goes through a guarded pointer and does
    // nothing once the target is gone, or if none was given.
    const QPointer<PullToRefresh> target(pull);
    button->setOnActivate([target] {
        if (target)
            target->triggerQuietly();
    });
    if (pull) {
        // The signal tells only of changes, so a button made in the middle of a refresh has to
        // read the current state first. The button is also the connection's context, which ends
        // the connection when the button is destroyed.
        button->setBusy(pull->isRefreshing());
        QObject::connect(pull, &PullToRefresh::refreshingChanged, button,
                         [button](bool refreshing) { button->setBusy(refreshing); });
    }
    return button;
}

// One key names both widgets: "stale" gives the card "stale" and its row "stale-row". An empty
// text leaves the row without a subtitle.
SolvaneSettingCard *teamNoticeCard(const QString &title, const QString &text, char16_t glyph,
                                   const QString &key)
{
    auto *card = new SolvaneSettingCard(QString());
    card->setObjectName(key);
    auto *row = new SolvaneSettingRow(title);
    row->setObjectName(key + QStringLiteral("-row"));
    row->setKind(SolvaneRowKind::readOnly);
    if (!text.isEmpty())
        row->setSubtitle(text);
    row->setLeadingGlyph(glyph);
    card->addRow(row);
    return card;
}

void tellStillStale(QWidget *anchor, const QString &what)
{
    // Where no snack host is found for the anchor, nothing is said. The caller's words end the
    // sentence, so "team" reads "showing the last known team".
    if (SolvaneSnackHost *messenger = SolvaneSnackHost::of(anchor))
        messenger->show(QStringLiteral("Still couldn't refresh \u2014 showing the last known ") + what);
}

} // namespace vo
