#pragma once

// Small pieces the alert card, the compact alarm row and the section header
// are built from: painted text that measures itself by width (several styles
// and colours on one run, cut with an ellipsis), a flat or outlined action
// button with a busy state, a line of an icon and a caption, a slot that fades
// its content out when it goes away, and the announcement of a changed label.

#include "app/design_system/components/alarm_cards/equipment_alarm_card.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/styled_text.h"
#include "app/design_system/components/paint/wrap_layout.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace vo {

// An optional text counts as present when it is there and present (see
// isPresentText of a text: neither empty nor the em dash "—").
bool isPresentText(const std::optional<QString> &text);

// Hides the widget and deletes it once control is back in the event loop: a
// card may be rebuilt from inside the press of one of its own buttons.
void discardLater(QWidget *widget);

// The runs of a painted text laid out once per width and text scale and kept:
// measuring and painting reuse them until the runs change (clear()). A few
// widths are kept, the most recently used first.
class KeptSpanLayouts {
public:
    void clear();
    // The runs laid out in lines of `width` (at least 1), at most maxLines.
    const StyledText &at(const std::vector<StyledRun> &spans, double scale, int maxLines, double width);
    // The width of every run on one unbroken line, and the tallest run's line height.
    double naturalWidth(const std::vector<StyledRun> &spans, double scale);
    double lineHeight(const std::vector<StyledRun> &spans, double scale);
    // Changes whenever what was kept is dropped.
    quint64 generation() const { return m_generation; }

private:
    void matchScale(double scale);

    struct Laid {
        double width;
        int maxLines;
        StyledText text;
    };
    double m_scale = -1;
    std::vector<Laid> m_laid;
    double m_natural = -1;
    double m_lineHeight = -1;
    quint64 m_generation = 0;
};

// The text of a widget drawn once on its opaque ground into an image and then
// only copied, until its layout, size, ground or pixel ratio changes. Text is
// blended differently on opaque and on transparent pixels, so the image is
// drawn on the very ground the widget stands on, never on transparency.
class KeptTextImage {
public:
    // Copies the kept image to (0, 0), drawing it first with `draw` when stale.
    void paint(QPainter &painter, const QSize &size, quint64 generation, const QColor &ground,
               const std::function<void(QPainter &)> &draw);
    void clear() { m_image = QImage(); }

private:
    QImage m_image;
    QSize m_size;
    quint64 m_generation = 0;
    qreal m_dpr = 0;
    QRgb m_ground = 0;
};

// Plain text (never markup) in one or more styles, broken into lines of the
// widget's width, at most maxLines of them (0: unlimited), the last one ending
// with "…" when the text was cut.
class CardText : public ThemedWidget {
    Q_OBJECT
public:
    CardText(const QString &key, QWidget *parent);

    void setSpans(std::vector<StyledRun> spans, int maxLines);
    void setText(const QString &text, const TextStyle &style, const QColor &color, int maxLines);
    // A tool tip with the whole text while it is cut.
    void setToolTipWhenCut(bool on);
    // The opaque colour the text stands on, when its parent knows it is one
    // colour all over (invalid: it is not now); the text is then drawn once
    // and copied on later paints.
    void setGround(std::function<QColor()> ground);

    QString text() const;
    const std::vector<StyledRun> &spans() const { return m_spans; }
    int maxLines() const { return m_maxLines; }
    // The width of the text on one unbroken line.
    double naturalWidth() const;
    // Laid out at that width: the height, the lines kept, whether it was cut.
    double heightAt(double width) const;
    bool isCutAt(double width) const;
    double firstBaselineAt(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void syncToolTip();
    const StyledText &laidOutAt(double width) const;

    std::vector<StyledRun> m_spans;
    int m_maxLines = 1;
    bool m_toolTipWhenCut = false;
    mutable KeptSpanLayouts m_kept;
    std::function<QColor()> m_ground;
    KeptTextImage m_image;
};

// An icon glyph followed by one line of text, cut with "…" when narrow.
class IconCaption : public ThemedWidget {
    Q_OBJECT
public:
    IconCaption(const QString &key, QWidget *parent);

    // No icon: the text alone.
    void setContent(std::optional<char16_t> icon, double iconSize, const QColor &iconColor, double gap,
                    std::vector<StyledRun> spans);
    QString text() const;
    std::optional<char16_t> icon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    std::optional<char16_t> m_icon;
    double m_iconSize = 0;
    QColor m_iconColor;
    double m_gap = 0;
    std::vector<StyledRun> m_spans;
    mutable KeptSpanLayouts m_kept;
};

// The visible children, left to right in lines of the widget's width (gap
// between boxes, lineGap between lines), each centred on its line; with
// alignEnd every line ends at the right edge.
class CardWrap : public QWidget {
    Q_OBJECT
public:
    CardWrap(const QString &key, QWidget *parent, double gap, double lineGap, bool alignEnd);

    QList<QWidget *> items() const;
    WrapLayout layoutAt(double width) const;
    bool isEmpty() const { return items().isEmpty(); }
    // Every item on one line.
    double naturalWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    void relayout();

    double m_gap;
    double m_lineGap;
    bool m_alignEnd;
};

struct CardButtonLook {
    QColor foreground;
    QColor fill;    // invalid: none
    QColor outline; // invalid: none
    double outlineWidth = 1;
    double radius = 10;
    bool operator==(const CardButtonLook &) const = default;
};

// A button of the cards: a label (and an optional leading icon) on a flat or
// outlined ground. Busy, it shows a spinner in place of its content and
// ignores activation, so a second press cannot start a second request. Off,
// it is drawn disabled, says why on hover and to assistive technology, and
// takes presses without acting, so they do not reach the card beneath.
class CardButton : public SolvaneControl {
    Q_OBJECT
public:
    CardButton(const QString &key, QWidget *parent);

    void setContent(const QString &label, const TextStyle &style, std::optional<char16_t> icon = std::nullopt,
                    double iconSize = 0, double iconGap = 0,
                    std::optional<char16_t> trailingIcon = std::nullopt);
    void setLook(const CardButtonLook &look);
    // The smallest size and the inner space at each side.
    void setMetrics(QSizeF minimum, double horizontalPadding);
    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy);
    // Why the button cannot act now; none: it acts.
    void setOff(const std::optional<QString> &why);
    void setSpokenLabel(const QString &label);
    // A hint shown on hover that assistive technology does not read.
    void setHint(const QString &hint);

    QString label() const { return m_label; }
    bool isBusy() const { return m_busy; }
    bool isOff() const { return m_off.has_value(); }
    const CardButtonLook &look() const { return m_look; }
    // The look as drawn: an off button in the faint text colour.
    CardButtonLook paintedLook() const;
    double contentWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool activationBlocked() const override { return m_busy; }

private:
    void sync();

    void syncToolTip();

    std::optional<QString> m_off;
    QString m_hint;
    QString m_label;
    TextStyle m_style;
    std::optional<char16_t> m_icon;
    std::optional<char16_t> m_trailingIcon;
    double m_iconSize = 0;
    double m_iconGap = 0;
    CardButtonLook m_look;
    QSizeF m_minimum;
    double m_padding = 0;
    std::function<void()> m_onPressed;
    bool m_busy = false;
    QString m_spoken;
    async::AnimationClock::Subscription m_spin;
};

// While on, takes the presses aimed at a control whose action cannot be
// taken now, so that they do not open the card the control sits on.
class PressStop : public QObject {
public:
    explicit PressStop(QWidget *control);
    void setOn(bool on) { m_on = on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_on = false;
};

// Holds one child at an inset (`gap` before it along the axis) and, when the
// child goes away, keeps it while it fades out over 200 ms, ignoring input;
// then the slot closes. With animations off the child is dropped at once. A
// new child arriving during the fade ends it. Optionally a new child fades in
// (a cross-fade between content and nothing).
class FocusActionSlot : public QWidget {
    Q_OBJECT
public:
    enum class Axis { horizontal, vertical };
    FocusActionSlot(const QString &key, QWidget *parent);
    ~FocusActionSlot() override;

    void setAxis(Axis axis) { m_axis = axis; }
    void setGap(double gap) { m_gap = gap; }
    // The box the child is placed in along the cross axis; none: its own width.
    void setBoxWidth(std::optional<double> width) { m_width = width; }
    void setFadeIn(bool on) { m_fadeIn = on; }

    // Takes ownership; nullptr makes the current child leave.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    QWidget *leavingChild() const { return m_leaving; }
    bool isFading() const { return m_fade && m_fade->isRunning(); }
    bool isEmpty() const { return !m_child && !m_leaving; }
    // The opacity the shown or leaving child is drawn at.
    double childOpacity() const;

    // The slot's size for a cross-axis width (vertical) or its own (horizontal).
    QSizeF sizeFor(double width) const;
    // Places the child inside the slot's rectangle.
    void place(const QRectF &rect);

signals:
    // The slot's size changed on its own (a fade ended).
    void sizeChanged();

private:
    QWidget *shown() const { return m_child ? m_child.data() : m_leaving.data(); }
    void applyOpacity(QWidget *w, double opacity);
    void endLeave();

    Axis m_axis = Axis::vertical;
    double m_gap = 0;
    std::optional<double> m_width;
    bool m_fadeIn = false;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_leaving;
    std::unique_ptr<ControlAnimation> m_fade;
    bool m_settled = false; // a first child (or none) was given
};

} // namespace vo
