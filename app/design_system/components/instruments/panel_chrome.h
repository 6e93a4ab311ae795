#pragma once

// The frame of every dashboard panel and overview chart tile: a rounded card
// with a hairline border, a title bar fitted to the room the panel gets, and a
// body that shows the panel's content, a loading line or an error line.
//
// Title fitting is two pure functions over an injected measure, so that the
// rules can be checked without fonts: resolveTitleBar picks the form from the
// height, fitTitleBar drops the caption, then the second line, then shrinks.

#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/effects.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <limits>
#include <optional>

namespace vo {

enum class PanelTitleBarForm { none, dense, standard };

struct PanelTitleBarFit {
    PanelTitleBarForm form = PanelTitleBarForm::none;
    bool showSubtitle = false;
    int titleMaxLines = 1;
    // Text scale that shrinks the title; none keeps the ambient scale.
    std::optional<double> titleScaler;
    double maxHeight = std::numeric_limits<double>::infinity();

    bool operator==(const PanelTitleBarFit &) const = default;
    // Keeps form and height, always drops the caption.
    PanelTitleBarFit copyWith(std::optional<int> maxLines, std::optional<double> scaler) const;
    QString debugText() const;
    static PanelTitleBarFit noBar() { return {}; }
};

// The title-bar form of the nearest frame above a widget, for content that
// would otherwise repeat the title (an instrument tile).
class PanelTitleBarScope {
public:
    static void provide(QWidget *scope, PanelTitleBarForm form);
    static std::optional<PanelTitleBarForm> maybeOf(const QWidget *widget);
    // Calls fn, for as long as receiver lives, whenever the form of the frame
    // around it changes; other frames' changes do not reach it.
    static void onChanged(QWidget *receiver, std::function<void()> fn);
};

// Lines every standard title bar below `scope` makes room for, so the tiles of
// one row line their title bars up whether a title takes one line or two.
class PanelTitleReserve {
public:
    // None removes the reserve.
    static void provide(QWidget *scope, std::optional<int> lines);
    static std::optional<int> maybeOf(const QWidget *widget);
    // Calls fn, for as long as receiver lives, whenever the reserve it lies under changes.
    static void onChanged(QWidget *receiver, std::function<void()> fn);
};

struct PanelChromeOptions {
    QString title{};
    bool hasLinks = false; // a chevron follows the title
    bool isStale = false;  // grey border; the caption may show staleTimestamp
    std::optional<QDateTime> staleTimestamp{};
    bool hasError = false; // wins over isLoading
    bool isLoading = false;
    std::function<void()> onReport{};
    std::function<void()> onRetry{};
    std::optional<QString> errorMessage{}; // "Data unavailable" when none
    std::optional<QString> loadingLabel{};
    bool showTitle = true;
    bool dense = false; // prefer the dense title bar
    // Its border replaces the frame's; its fill and leading edge decorate the body.
    std::optional<EmphasisSpec> emphasis{};
    std::optional<QColor> surfaceColor{};
    // The content announces the title itself.
    bool suppressTitleSemantics = false;
};

// Where the error line of a body W × H (before its 12 px padding) puts its
// parts; `twoLineExtra` is what a second line of the message adds.
struct PanelErrorLayout {
    bool full = true; // false: only the flat line, tappable to retry
    int messageLines = 1;
    bool showRetry = false;
    bool showReport = false;
    bool operator==(const PanelErrorLayout &) const = default;
};
PanelErrorLayout panelErrorLayoutFor(double width, double height, double twoLineExtra, bool hasRetry,
                                     bool hasReport);

class PanelTitleBar;
class PanelErrorFlatline;
class PanelAcquiringKardel;
class PanelChromeEdge;
class PanelSurfacePlate;

class PanelChrome : public ThemedWidget {
    Q_OBJECT
public:
    explicit PanelChrome(PanelChromeOptions options, QWidget *child = nullptr, QWidget *parent = nullptr);
    ~PanelChrome() override;

    void setOptions(PanelChromeOptions options);
    const PanelChromeOptions &options() const { return m_options; }
    // Takes ownership; a previous child is deleted.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    // The fit chosen at the last layout.
    const PanelTitleBarFit &titleBarFit() const { return m_fit; }
    // The stale caption under the title, empty when none is shown.
    QString titleBarCaption() const;

    // A standard title bar holding `lines` lines of title, at least the token height.
    static double standardTitleBarHeight(const QWidget *context, int lines);

    static PanelTitleBarForm resolveTitleBar(bool dense, bool showTitle, double standardMin, double denseMin,
                                             double maxHeight);

    // Height of the title laid out with a line limit at a text scale.
    using TitleMeasure = std::function<double(int maxLines, double textScale)>;
    static PanelTitleBarFit fitTitleBar(PanelTitleBarForm form, double textScale, const TitleMeasure &measure,
                                        double minBar, double fontSize, double maxHeight,
                                        double captionHeight, double minFontSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    struct Caption {
        QString text;
        double height = 0;
    };
    void rebuildBody();
    void relayout();
    QRectF cardRect() const;
    double stripeWidth() const;
    std::optional<Caption> fitCaption(double width) const;
    PanelTitleBarFit fitFor(PanelTitleBarForm form, double width, double maxHeight,
                            const std::optional<Caption> &caption) const;
    double titleBarHeightFor(const PanelTitleBarFit &fit, double width,
                             const std::optional<Caption> &caption) const;
    QColor surface() const;
    void placePlate(const QRectF &card);
    friend class PanelSurfacePlate;

    PanelChromeOptions m_options;
    QPointer<QWidget> m_child;
    QWidget *m_body;
    PanelTitleBar *m_titleBar;
    PanelErrorFlatline *m_error = nullptr;
    PanelAcquiringKardel *m_loading = nullptr;
    PanelChromeEdge *m_edge;
    PanelSurfacePlate *m_plate;
    PanelTitleBarFit m_fit;
};

} // namespace vo
