#include "app/features/team/rotation_order_strip.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/team/escalation_timeline.h"
#include "app/features/team/oncall_marks.h"
#include "app/features/team/oncall_time.h"
#include "app/features/team/team_tap_target.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kArrowRight = 0xE049; // arrow-right
constexpr char16_t kArrowDown = 0xE042;  // arrow-down

// One participant's card; its border marks the holder.
class ParticipantCard final : public ThemedWidget {
public:
    ParticipantCard(int index, const RotationParticipant &p, const BoardPerson *person, bool onNow,
                    std::optional<QString> nextLine, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_onNow(onNow)
    {
        setObjectName(QStringLiteral("rota-card-%1").arg(index));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        const VorantisSpacing &s = spacing();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(int(s.md), int(s.md), int(s.md), int(s.md));
        row->setSpacing(int(s.sm));
        auto *number = new SolvaneTextLabel(QString::number(index + 1), QStringLiteral("rota-card-number"),
                                            &VorantisTypography::bodyFigure, &VorantisColors::textSecondary);
        number->setWordWrap(false);
        number->setFixedWidth(int(6 * s.xs));
        row->addWidget(number, 0, Qt::AlignTop);
        const QString identity = person && person->email ? *person->email : p.label;
        row->addWidget(new SolvaneAvatar(identity, 10 * s.xs), 0, Qt::AlignTop);
        auto *column = new QVBoxLayout();
        column->setSpacing(int(s.xs / 2));
        column->addWidget(new SolvaneTextLabel(p.label, QStringLiteral("rota-card-label"),
                                               &VorantisTypography::labelStrong, &VorantisColors::textPrimary));
        if (onNow) {
            auto *line = new QHBoxLayout();
            line->setSpacing(int(s.xs));
            line->addWidget(new StatusDot(colors().ok, 8), 0, Qt::AlignVCenter);
            line->addWidget(new SolvaneTextLabel(QStringLiteral("On call now"), QStringLiteral("rota-card-now"),
                                                 &VorantisTypography::caption, &VorantisColors::textPrimary),
                            1);
            column->addLayout(line);
        }
        if (nextLine)
            column->addWidget(new SolvaneTextLabel(*nextLine, QStringLiteral("rota-card-next"),
                                                   &VorantisTypography::caption, &VorantisColors::textSecondary));
        if (!person) {
            m_reach = QStringLiteral("Whether they can be reached is unknown");
            column->addWidget(new SolvaneTextLabel(m_reach, QStringLiteral("rota-card-reach"),
                                                   &VorantisTypography::caption, &VorantisColors::textSecondary));
        } else if (!person->reachable) {
            m_reach = QStringLiteral("No working way to be reached");
            column->addWidget(onCallWarningLine(m_reach, QStringLiteral("rota-card-reach")));
        }
        column->addStretch(1);
        row->addLayout(column, 1);
        setMinimumHeight(int(s.minTapTarget + 4 * s.xs));
    }
    const QString &reachNote() const { return m_reach; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        return std::max(minimumHeight(), layout()->totalHeightForWidth(w));
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool flat = !effects().selectionEmphasis.glow && !effects().selectionEmphasis.fill;
        const double border = m_onNow ? (flat ? 2 : 1) : 1;
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        paintRoundedBox(p, box, spacing().sm, colors().surface, m_onNow ? colors().ok : colors().hairline, border);
    }

private:
    bool m_onNow;
    QString m_reach;
};

} // namespace

std::optional<qint64> RotationOrderStrip::holderPosition(const BoardRotation &rotation, const QDateTime &now)
{
    if (rotationPointerStale(rotation, now) || !rotation.activeParticipant)
        return std::nullopt;
    return rotation.activeParticipant->position;
}

std::optional<qint64> RotationOrderStrip::nextPosition(const BoardRotation &rotation, const QDateTime &now)
{
    const std::optional<qint64> holder = holderPosition(rotation, now);
    const qint64 n = qint64(rotation.participants.size());
    if (n < 2 || !holder || rotation.nextHandoffTimes.empty())
        return std::nullopt;
    return ((*holder + 1) % n + n) % n;
}

bool RotationOrderStrip::sideBySide(int n, double width, double unit)
{
    return width >= (n * 50 + (n - 1) * 10) * unit;
}

QString RotationOrderStrip::cardLabel(int index, const RotationParticipant &p, bool onNow, bool next,
                                      const QString &reachNote)
{
    QStringList parts{QStringLiteral("Position ") + QString::number(index + 1), p.label};
    if (onNow)
        parts << QStringLiteral("on call now");
    if (next)
        parts << QStringLiteral("next");
    if (!reachNote.isEmpty())
        parts << reachNote;
    return parts.join(QStringLiteral(", "));
}

RotationOrderStrip::RotationOrderStrip(BoardRotation rotation, const OnCallBoard &board, QDateTime now,
                                       std::function<void(const RotationParticipant &)> onParticipant,
                                       QWidget *parent)
    : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("rota-strip"));
    useHeightForWidth(this);
    const std::optional<qint64> holder = holderPosition(rotation, now);
    const std::optional<qint64> next = nextPosition(rotation, now);
    for (int i = 0; i < int(rotation.participants.size()); ++i) {
        const RotationParticipant &p = rotation.participants[size_t(i)];
        const bool onNow = holder && p.position == *holder;
        const bool isNext = next && p.position == *next;
        std::optional<QString> nextLine;
        if (isNext)
            nextLine = QStringLiteral("Next \u00B7 takes over ") + formatDayTime(rotation.nextHandoffTimes.front(), now);
        auto *card = new ParticipantCard(i, p, board.person(p.goalertUserId), onNow, nextLine);
        const QString label = cardLabel(i, p, onNow, isNext, card->reachNote());
        std::function<void()> tap;
        if (onParticipant)
            tap = [onParticipant, p] { onParticipant(p); };
        QWidget *target = teamTapTarget(card, std::move(tap), spacing().sm);
        target->setParent(this);
        target->setAccessibleName(label);
        if (!onParticipant)
            setAccessibleRole(target, QAccessible::Grouping);
        m_cards << target;
    }
}

QList<QRect> RotationOrderStrip::place(int width) const
{
    QList<QRect> rects;
    const int n = int(m_cards.size());
    if (n == 0)
        return rects;
    const double unit = spacing().xs;
    const int top = int(2 * unit);
    if (sideBySide(n, width, unit)) {
        const double gapX = 10 * unit;
        const double w = (width - (n - 1) * gapX) / n;
        int h = 0;
        for (QWidget *c : m_cards)
            h = std::max(h, c->heightForWidth(int(w)));
        for (int i = 0; i < n; ++i)
            rects << QRect(int(std::round(i * (w + gapX))), top, int(std::floor(w)), h);
    } else {
        int y = top;
        for (int i = 0; i < n; ++i) {
            const int h = m_cards[i]->heightForWidth(width);
            rects << QRect(0, y, width, h);
            y += h + int(8 * unit);
        }
    }
    return rects;
}

int RotationOrderStrip::heightForWidth(int width) const
{
    const QList<QRect> rects = place(width);
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1 + int(2 * spacing().xs);
}

QSize RotationOrderStrip::sizeHint() const
{
    return QSize(680, heightForWidth(width() > 0 ? width() : 680));
}

void RotationOrderStrip::resizeEvent(QResizeEvent *)
{
    const QList<QRect> rects = place(width());
    m_inRow = !m_cards.isEmpty() && sideBySide(int(m_cards.size()), width(), spacing().xs);
    for (int i = 0; i < rects.size(); ++i)
        m_cards[i]->setGeometry(rects[i]);
    update();
}

void RotationOrderStrip::paintEvent(QPaintEvent *)
{
    const QList<QRect> rects = place(width());
    if (rects.size() < 2)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool row = sideBySide(int(rects.size()), width(), spacing().xs);
    const double glyph = 16;
    for (int i = 0; i + 1 < rects.size(); ++i) {
        const QRect &a = rects[i], &b = rects[i + 1];
        const QRectF box = row ? QRectF(a.right() + 1, a.center().y() - glyph / 2, b.left() - a.right() - 1, glyph)
                               : QRectF(0, a.bottom() + 1, width(), b.top() - a.bottom() - 1);
        icons::paintIcon(p, box, row ? kArrowRight : kArrowDown, glyph, colors().textTertiary);
    }
}

} // namespace vo
