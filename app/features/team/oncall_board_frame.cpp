// The frame's parts of the on-call board view: the header with its read
// stamp and dot, the unknown board, the note on a board kept after a failed
// read, the empty cards, the rows of actions and the slots made as they come
// into view.

#include "app/features/team/oncall_board_view.h"

#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/team_page_parts.h"

#include "app/core/config/config_providers.h"
#include "app/data/freshness/freshness.h"
#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/design_system/components/paint/wrap_layout.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/features/admin/read_only_gate.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr double kReadDotSize = 8;

// A header's buttons: on the right of the title on medium and large windows,
// under it, from the start, on compact ones.
class HeaderActions final : public ThemedWidget {
public:
    // The buttons become children of this widget, so they are deleted with it. Their order in the
    // list is the order they are laid out in.
    HeaderActions(const QList<QWidget *> &buttons, bool alignEnd, QWidget *parent = nullptr)
        : ThemedWidget(parent), m_alignEnd(alignEnd)
    {
        for (QWidget *b : buttons) {
            b->setParent(this);
            m_buttons << b;
        }
        // The height depends on how many rows the buttons wrap into, so the parent layout has to
        // ask heightForWidth instead of relying on sizeHint alone.
        useHeightForWidth(this);
    }
    QSize sizeHint() const override
    {
        // With unlimited width nothing needs to wrap, so the preferred size is that of a single
        // row. Rounding up keeps a fractional size from cutting off the last pixel.
        const QSizeF s = layoutAt(std::numeric_limits<double>::infinity()).size;
        return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
    }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same layoutAt as resizeEvent, so the height promised for a width matches the rows
    // that are then placed.
    int heightForWidth(int width) const override { return int(std::ceil(layoutAt(width).size.height())); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const WrapLayout l = layoutAt(width());
        for (int i = 0; i < m_buttons.size(); ++i) {
            QRectF r = l.rects.value(i);
            // The whole block moves right by the width left over: with 400 available and 300 used,
            // each button shifts by 100. Rows keep their positions relative to each other.
            if (m_alignEnd)
                r.translate(width() - l.size.width(), 0);
            m_buttons[i]->setGeometry(r.toRect());
        }
    }

private:
    // The one source for the size hint, the height and the placement. The buttons' size hints are
    // read afresh on each call, so a changed label counts from the next layout on.
    WrapLayout layoutAt(double width) const
    {
        QList<QSizeF> sizes;
        for (QWidget *b : m_buttons)
            sizes << QSizeF(b->sizeHint());
        return wrapLayout(sizes, width, spacing().sm, spacing().sm, false);
    }
    QList<QWidget *> m_buttons;
    bool m_alignEnd;
};

} // namespace

// ---- header and frame cards -----------------------------------------------

QString OnCallBoardView::_readStamp(const OnCallBoard &board, const QDateTime &now, bool withWindow)
{
    // Without a read time no age can be given, and the window of days is left out too, even when
    // withWindow is set.
    if (!board.asOf)
        return QStringLiteral("Read from the alerting system");
    // Counted from the read to now, so a past read gives a positive age: read at 10:00 and shown
    // at 10:05 gives 300000 ms. Converting to UTC changes the notation, not the instant.
    QString stamp = QStringLiteral("Read ") +
                    SolvaneFormats::relativeAgo(std::chrono::milliseconds(board.asOf->msecsTo(now.toUTC())));
    if (withWindow)
        stamp += QStringLiteral(" \u00B7 next ") + QString::number(board.days) + QStringLiteral(" days");
    return stamp;
}

// Gives no answer when the board has no read time, even after a failed re-read. Otherwise a failed
// re-read makes the board stale however young it is. The limit itself still counts as fresh: with
// staleAfter at 60000 ms, an age of 60000 is fresh and 60001 is stale.
std::optional<bool> OnCallBoardView::readIsStale(const OnCallBoard &board, const QDateTime &now,
                                                 std::chrono::milliseconds staleAfter, bool readAgainFailed)
{
    if (!board.asOf)
        return std::nullopt;
    return readAgainFailed || board.asOf->msecsTo(now) > staleAfter.count();
}

// Returns null when freshness is unknown, and _header accepts that. The dot has no parent until
// _header adopts it. Its accessible name carries the same state as its colour, so the two must
// change together.
StatusDot *OnCallBoardView::_readDot(const OnCallBoard &board, const QDateTime &now)
{
    const std::optional<bool> stale =
        readIsStale(board, now, m_container.read(staleAfterProvider), m_readAgainFailed);
    if (!stale)
        return nullptr;
    auto *dot = new StatusDot(*stale ? colors().inactive : colors().ok, kReadDotSize);
    dot->setObjectName(QStringLiteral("oncall-read-dot"));
    dot->setAccessibleName(*stale ? QStringLiteral("Stale") : QStringLiteral("Fresh"));
    return dot;
}

// Takes ownership of the dot and the action buttons by giving them parents inside the header. The
// header itself is returned without a parent, for the caller to place.
QWidget *OnCallBoardView::_header(const QString &stamp, QWidget *dot, const QString &title,
                                  const QList<QWidget *> &actions)
{
    auto *header = new QWidget();
    header->setObjectName(QStringLiteral("oncall-header"));
    const VorantisSpacing &s = spacing();

    auto *text = new QWidget(header);
    auto *column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(s.xs));
    auto *titleLabel =
        new SolvaneTextLabel(title, QStringLiteral("oncall-title"), &VorantisTypography::titleLarge,
                             &VorantisColors::textPrimary, text);
    setAccessibleRole(titleLabel, QAccessible::Heading);
    column->addWidget(titleLabel);
    auto *line = new QHBoxLayout();
    line->setSpacing(int(s.sm));
    if (dot) {
        dot->setParent(text);
        line->addWidget(dot, 0, Qt::AlignVCenter);
    }
    auto *stampLabel =
        new SolvaneTextLabel(stamp, QStringLiteral("oncall-stamp"), &VorantisTypography::bodySmall,
                             &VorantisColors::textSecondary, text);
    line->addWidget(stampLabel, 1);
    column->addLayout(line);
    // Kept so that ageStamp can update the texts in place. Building another header replaces both,
    // so only the latest one ages. The cast gives null for a missing dot or another kind of
    // widget, and ageStamp then updates the text alone.
    m_stamp = stampLabel;
    m_dot = qobject_cast<StatusDot *>(dot);

    if (actions.isEmpty()) {
        auto *only = new QVBoxLayout(header);
        only->setContentsMargins(0, 0, 0, 0);
        only->addWidget(text);
        return header;
    }
    const bool compact = m_formFactor == SolvaneFormFactor::compact;
    auto *buttons = new HeaderActions(actions, !compact, header);
    buttons->setObjectName(QStringLiteral("oncall-header-actions"));
    if (compact) {
        auto *stack = new QVBoxLayout(header);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(int(s.md));
        stack->addWidget(text);
        stack->addWidget(buttons);
    } else {
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(s.lg));
        // The stretch gives spare width to the title, while the buttons ask only for their own.
        // Aligning both to the top keeps them level when one side is taller.
        row->addWidget(text, 1, Qt::AlignTop);
        row->addWidget(buttons, 0, Qt::AlignTop);
    }
    return header;
}

// Refreshes the age and the dot without rebuilding the header or reading the board again. It does
// nothing until there is both a stamp label and a board to age.
void OnCallBoardView::ageStamp()
{
    if (!m_stamp || !m_stampBoard)
        return;
    const QDateTime now = m_container.read(onCallClockProvider)();
    const QString stamp = _readStamp(*m_stampBoard, now, m_stampWithWindow);
    // The wording often stays the same between calls, so the label is touched only when its text
    // differs.
    if (m_stamp->text() != stamp)
        m_stamp->setText(stamp);
    if (m_dot) {
        const std::optional<bool> stale =
            readIsStale(*m_stampBoard, now, m_container.read(staleAfterProvider), m_readAgainFailed);
        const QColor colour = stale.value_or(false) ? colors().inactive : colors().ok;
        // The colour stands for the state last shown, so the accessible name is rewritten only
        // along with it.
        if (m_dot->color() != colour) {
            m_dot->setColor(colour);
            m_dot->setAccessibleName(stale.value_or(false) ? QStringLiteral("Stale")
                                                           : QStringLiteral("Fresh"));
        }
    }
}

// Stands in for the board when there is nothing to show. The row is read-only, so the button below
// it is the only way to run retry.
QWidget *OnCallBoardView::_unknownCard(std::function<void()> retry)
{
    auto *holder = new QWidget();
    holder->setObjectName(QStringLiteral("oncall-unreadable"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing().md));
    auto *card = new SolvaneSettingCard(QString(), holder);
    auto *row = new SolvaneSettingRow(QStringLiteral("We could not read the alerting system"));
    row->setObjectName(QStringLiteral("oncall-unreadable-row"));
    row->setKind(SolvaneRowKind::readOnly);
    row->setAttention(true);
    row->setSubtitle(
        QStringLiteral("This page cannot say who is on call right now \u2014 not that nobody is. Nothing "
                       "has changed at the plant."));
    card->addRow(row);
    column->addWidget(card);
    auto *again = new SolvaneButton(QStringLiteral("Try again"));
    again->setObjectName(QStringLiteral("oncall-try-again"));
    again->setVariant(SolvaneButtonVariant::secondary);
    again->setOnPressed(std::move(retry));
    column->addWidget(_actions({again}));
    return holder;
}

// Puts the note above a board that is still shown. Here the whole row runs retry when tapped, with
// no separate button.
QWidget *OnCallBoardView::withStaleNote(QWidget *section, std::function<void()> retry)
{
    auto *holder = new QWidget();
    holder->setObjectName(QStringLiteral("oncall-kept"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing().md));
    auto *card = new SolvaneSettingCard(QString(), holder);
    card->setObjectName(QStringLiteral("oncall-stale"));
    auto *row = new SolvaneSettingRow(QStringLiteral("Showing the last known board"));
    row->setObjectName(QStringLiteral("oncall-stale-row"));
    row->setKind(SolvaneRowKind::action);
    row->setAttention(true);
    row->setValue(QStringLiteral("Couldn't refresh"));
    row->setOnTap(std::move(retry));
    card->addRow(row);
    column->addWidget(card);
    // The holder now owns the section, so the caller places and deletes the holder only.
    section->setParent(holder);
    column->addWidget(section);
    return holder;
}

// The heading belongs to the card and the title to its row. The explanation comes before the title
// in the arguments, and as all three are strings a swap would still compile.
QWidget *OnCallBoardView::_emptyCard(const QString &heading, const QString &explanation, const QString &title)
{
    auto *card = new SolvaneSettingCard(heading);
    auto *row = new SolvaneSettingRow(title);
    row->setKind(SolvaneRowKind::readOnly);
    row->setSubtitle(explanation);
    card->addRow(row);
    return card;
}

// Wraps the buttons from the start edge at every window size, unlike the header's, which move to
// the end on wider windows.
QWidget *OnCallBoardView::_actions(const QList<QWidget *> &buttons)
{
    return new HeaderActions(buttons, false);
}

// Inside a scroll area, or while the view has no parent, building is left to the slot. Elsewhere
// the content is built before returning: bare by default, with info dropped, or inside a slot when
// holder is set because the caller needs one.
QWidget *OnCallBoardView::_deferred(DeferredSlotInfo info, std::function<QWidget *()> build, bool holder)
{
    // A view not yet placed may still go into a scroll area.
    bool scrolled = !parentWidget();
    // Checks every ancestor, not just the direct parent, and stops at the first scroll area found.
    for (QWidget *p = parentWidget(); p && !scrolled; p = p->parentWidget())
        scrolled = qobject_cast<QScrollArea *>(p) != nullptr;
    // Only this path shares the heights kept in m_state; the slot built at once below is given
    // none.
    if (scrolled)
        return new DeferredSlot(std::move(info), m_state.heights, std::move(build));
    // Placed outside a scroll area every card is in view: made now, they are
    // laid out with the rest in one pass instead of each in one of its own.
    if (!holder)
        return build();
    auto *slot = new DeferredSlot(std::move(info), nullptr, std::move(build));
    slot->build();
    return slot;
}
} // namespace vo
