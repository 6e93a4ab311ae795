#include "app/features/team/team_page_parts.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/team/member_sheet.h"

#include <QPainter>

namespace vo {

namespace {

constexpr char16_t kRefreshGlyph = 0xE145; // refresh-cw

class TeamRefreshButton final : public SolvaneControl {
public:
    TeamRefreshButton(double glyph, bool bordered) : m_glyph(glyph), m_bordered(bordered)
    {
        const int side = int(spacing().minTapTarget);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VorantisColors &c = colors();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_bordered)
            paintRoundedBox(p, box, elevation().radiusControl, isHovered() ? c.surfaceVariant : c.surface,
                            c.hairline, 1);
        else if (isHovered())
            paintRoundedBox(p, box, elevation().radiusControl, c.surfaceVariant);
        icons::paintIcon(p, QRectF(rect()), kRefreshGlyph, m_glyph, c.textPrimary);
    }

private:
    double m_glyph;
    bool m_bordered;
};

// The second line breaks between its parts only: never inside a date
// ("Dec 19") or a time ("Active 41m ago").
QString keptTogether(const QString &line)
{
    const QString separator = QStringLiteral(" \u00b7 ");
    QStringList parts = line.split(separator);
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
    auto *row =
        new SolvaneMemberRow(avatar, entry.identifier(), static_cast<RolePill *>(rolePillFor(m.role)));
    row->setObjectName(key);
    if (const auto line = entry.secondaryLine())
        row->setSecondaryLine(keptTogether(*line));
    if (QWidget *state = rowStatePillFor(entry))
        row->setStatePill(state);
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
    row->setDimmed(!m.enabled);
    if (onTap)
        row->setOnTap(std::move(onTap));
    return row;
}

SolvaneControl *teamRefreshControl(std::function<void()> onTap, const QString &key, const QString &label,
                                   double glyphSize, bool bordered)
{
    auto *button = new TeamRefreshButton(glyphSize, bordered);
    button->setObjectName(key);
    setAccessibleRole(button, QAccessible::Button);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setOnActivate(std::move(onTap));
    return button;
}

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

} // namespace vo
