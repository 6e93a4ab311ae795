#pragma once

// The participants of one rotation in rotation order, as a chain of cards:
// who holds the pager now and whether that pages them, who takes over next
// and when, and who cannot be reached. Side by side when all fit at 200 px each with 40 px between them,
// else one under the other. With `onParticipant` each card is a button.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/team/oncall_board.h"

#include <QDateTime>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;
class QScrollArea;

namespace vo {

// Whether a participant holds the rotation's pager, and what holding it
// means this moment: on call (and whether a page would reach them), or their
// turn while nothing pages through the rotation (a rota that a schedule puts
// on call only at some hours, one that no live chain names).
enum class RotationHolding { none, onCall, onCallUnreachable, turnNotPaged };

// What one participant's card says: its place, the person, whether they hold
// the pager, when they take it over next and whether they can be reached.
struct ParticipantCardContent {
    int index = 0;
    QString label;
    QString identity; // what the avatar's colour follows
    RotationHolding holding = RotationHolding::none;
    std::optional<QString> nextLine;
    QString reach;             // empty when they can be reached
    bool reachWarning = false; // no working way to reach them (else: unknown)
    bool holds() const { return holding != RotationHolding::none; }
    // "On call now", "Has the turn · not paged right now"; empty for one who does not hold it.
    QString holdingText() const;
    // Every line's words, one a line, for assistive technology.
    QString spokenText() const;
};
// `holds`: the participant holds the pager; `paged`: holding it pages them now.
ParticipantCardContent participantCardContent(int index, const RotationParticipant &p, const BoardPerson *person,
                                              bool holds, bool paged, std::optional<QString> nextLine);

// Where each part of the card goes at a width, in whole pixels as its box
// layout placed them: the number and the avatar at the top left, the lines
// in a column beside them.
struct ParticipantCardLayout {
    int height = 0; // the least the card needs
    QRectF number, avatar, label, dot, now, next, reach, mark;
};
struct ParticipantCardPaint {
    ThemePtr theme;
    QSizeF size;
    const ParticipantCardContent *content = nullptr;
    double textScale = 1;
    bool nested = false; // inside a nested surface (the avatar's surround)
};
ParticipantCardLayout participantCardLayout(const ParticipantCardPaint &ctx);
void paintParticipantCard(QPainter &p, const ParticipantCardPaint &ctx, const ParticipantCardLayout &layout);
void paintParticipantCard(QPainter &p, const ParticipantCardPaint &ctx);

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
    static QString cardLabel(int index, const RotationParticipant &p, RotationHolding holding, bool next,
                             const QString &reachNote);
    bool inRow() const { return m_inRow; }
    // The hit targets, one a card (the painted card itself when not tappable).
    QList<QWidget *> cards() const { return m_cards; }
    // The card's content and layout at its current size.
    const ParticipantCardContent &cardContent(int index) const;
    ParticipantCardLayout cardLayout(int index) const;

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

// A rotation of many people would be a column thousands of pixels long: it
// scrolls inside its card instead, about kShownCards cards high, opened at
// the one on call now.
class RotationStripScroll final : public ThemedWidget {
public:
    static constexpr int kShownCards = 8;
    // `holder`: the index of the card on call now, if any.
    RotationStripScroll(RotationOrderStrip *strip, std::optional<int> holder, QWidget *parent = nullptr);

    RotationOrderStrip *strip() const { return m_strip; }
    QScrollArea *area() const { return m_area; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int stripWidth(int width) const;
    void openAtHolder();

    RotationOrderStrip *m_strip;
    QScrollArea *m_area;
    QWidget *m_frame;
    std::optional<int> m_holder;
    bool m_opened = false;
};

// The strip as the rotation card shows it: whole, or scrolling within the
// card for more than kShownCards participants.
QWidget *rotationStripForCard(RotationOrderStrip *strip, const BoardRotation &rotation, const QDateTime &now);

} // namespace vo
