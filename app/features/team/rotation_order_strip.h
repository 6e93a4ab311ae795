#pragma once

// The participants of one rotation in rotation order, as a chain of cards:
// who holds the pager now, who takes over next and when, and who cannot be
// reached. Side by side when all fit at 200 px each with 40 px between them,
// else one under the other. With `onParticipant` each card is a button.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/oncall_board.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace vo {

class RotationOrderStrip final : public ThemedWidget {
public:
    RotationOrderStrip(BoardRotation rotation, const OnCallBoard &board, QDateTime now,
                       std::function<void(const RotationParticipant &)> onParticipant = {},
                       QWidget *parent = nullptr);

    // Whether n cards stand side by side at the width (unit: the spacing base).
    static bool sideBySide(int n, double width, double unit);
    // The holder's position, when one is marked (none while the pointer is stale).
    static std::optional<qint64> holderPosition(const BoardRotation &rotation, const QDateTime &now);
    static std::optional<qint64> nextPosition(const BoardRotation &rotation, const QDateTime &now);
    // "Position 2, Person B, next".
    static QString cardLabel(int index, const RotationParticipant &p, bool onNow, bool next,
                             const QString &reachNote);
    bool inRow() const { return m_inRow; }
    QList<QWidget *> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QList<QRect> place(int width) const;

    QList<QWidget *> m_cards;
    bool m_inRow = false;
};

} // namespace vo
