#pragma once

// The parts a panel frame is assembled from (the title bar, the error and
// loading lines of the body, the border drawn over the content and the opaque
// plate under it) and the title metrics they share with the frame's fitting.
// Only the frame's own files include it.

#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/instruments/panel_chrome.h"
#include "app/design_system/theme/painted_text.h"
#include "lib/async/animation_clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QMouseEvent;

namespace vo {

namespace panel_chrome {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
// Room kept free beside a title bar, so a body never shrinks to nothing under it.
inline constexpr double kBarSlack = 8;
// The dense title packs its line tighter than the font's own line height.
inline constexpr double kDenseLineHeight = 1.15;
inline constexpr double kLineBox = 36; // height of the flat or loading line
inline constexpr double kLineGap = 2;  // between the line and its text
inline constexpr double kFullFormMin = 60;

bool unbounded(double v);
const TextStyle &titleStyleOf(const VorantisTypography &t);
const TextStyle &captionStyleOf(const VorantisTypography &t);
double horizontalPadOf(const VorantisSpacing &s, bool dense);
double chevronOf(const VorantisSpacing &s, bool dense);
double titleWidthOf(const VorantisSpacing &s, bool dense, bool hasLinks, double maxWidth);
// Height of the title laid out as the bar will paint it.
double titleHeight(const VorantisTypography &t, bool dense, const QString &title, int maxLines, double scale,
                   double width);
// A width to measure text at: an unbounded one becomes a very wide line.
double measureWidth(double w);

class FlatlineButton;

} // namespace panel_chrome

class PanelTitleBar : public ThemedWidget {
public:
    explicit PanelTitleBar(QWidget *parent);

    void setContent(const QString &title, bool hasLinks, std::optional<QString> caption,
                    const PanelTitleBarFit &fit);

    const PanelTitleBarFit &fit() const { return m_fit; }
    bool showsCaption() const;
    QString caption() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The title and caption as last painted, with what they were laid out for.
    struct LaidOut {
        TextStyle titleStyle;
        int maxLines = 0;
        double scale = 1;
        double ambient = 1;
        double width = 0;
        bool dense = false;
        std::optional<QString> caption;
        TextStyle captionStyle;
        PaintedText title;
        double titleBox = 0;
        std::optional<PaintedText> cap;
    };

    std::unique_ptr<LaidOut> layOut(const TextStyle &titleStyle, bool dense, double scale, double tw,
                                    const std::optional<QString> &caption, const TextStyle &captionStyle,
                                    double ambient) const;

    QString m_title;
    bool m_hasLinks = false;
    std::optional<QString> m_caption;
    PanelTitleBarFit m_fit;
    std::unique_ptr<LaidOut> m_laidOut;
};

class PanelErrorFlatline : public ThemedWidget {
public:
    explicit PanelErrorFlatline(QWidget *parent);

    void setContent(const QString &message, std::function<void()> onReport, std::function<void()> onRetry);
    const PanelErrorLayout &layoutShown() const { return m_layout; }
    double naturalHeight(double width) const;

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    PanelErrorLayout layoutFor(double width, double height) const;
    double messageHeight(double width, int lines) const;
    double buttonsHeight(double width, const PanelErrorLayout &l) const;
    void place();

    QString m_message;
    std::function<void()> m_onReport;
    std::function<void()> m_onRetry;
    panel_chrome::FlatlineButton *m_retry;
    panel_chrome::FlatlineButton *m_report;
    PanelErrorLayout m_layout;
    double m_top = 12;
    double m_messageHeight = 0;
};

class PanelAcquiringKardel : public ThemedWidget {
public:
    explicit PanelAcquiringKardel(QWidget *parent);

    void setLabel(std::optional<QString> label);
    // The line's phase: 0 to 1 over one period, still at a quarter without animations.
    double phase() const;
    bool isAnimating() const { return m_ticks.isActive(); }
    double naturalHeight(double width) const;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    double labelHeight(double width, int lines) const;
    // Runs only while shown and animations are allowed, so a hidden or still
    // panel costs nothing.
    void sync();

    std::optional<QString> m_label;
    async::AnimationClock::Subscription m_ticks;
    std::chrono::milliseconds m_start{0};
    KardelLineStrip m_strip;
};

// The border and top highlight, drawn over the content so content never covers them.
class PanelChromeEdge : public ThemedWidget {
public:
    explicit PanelChromeEdge(PanelChrome *chrome);
    BorderSide side() const;
    QRectF card;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintBorder(QPainter &p, double radius, const BorderSide &s);

    PanelChrome *m_chrome;
};

// The inside of the card, away from its rounded corners and edges, where the
// surface is one opaque colour: an opaque widget under the title bar and body,
// so that what lies under the card (the sheet's background, the frame's own
// surface) is not filled there only to be covered.
class PanelSurfacePlate : public QWidget {
public:
    explicit PanelSurfacePlate(PanelChrome *chrome);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PanelChrome *m_chrome;
};

} // namespace vo
