#pragma once

// The title row of full-page screens: an optional leading control (a back
// button), the title, an optional control after it, and the report action,
// laid out against the page gutter of the row's own width.

#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/appearance.h"

#include <QMarginsF>
#include <QPointer>

#include <functional>
#include <optional>

namespace vo {

struct VorantisSpacing;
class ScreenTitleText;
class ScreenTitleLeadingSlot;

// The leading control as an icon button: a 24 glyph with 8 of padding all
// round (40 × 40) inside the padded tap target of 48.
struct LeadingSlotMetrics {
    double iconSize = 0;
    double padding = 0;
    double side = 0;
    double tapTarget = 0;
    bool operator==(const LeadingSlotMetrics &) const = default;
};
LeadingSlotMetrics leadingSlotMetricsFor(const VorantisSpacing &spacing);

struct ScreenTitleLayout {
    SolvaneFormFactor formFactor = SolvaneFormFactor::compact;
    double gutter = 0;
    double leadingInset = 0;
    QMarginsF padding;
    bool compactReport = true;
    bool operator==(const ScreenTitleLayout &) const = default;
};

// Where the row puts things at `width`: the leading control's ink, not its
// tap target, lines up with the gutter.
ScreenTitleLayout screenTitleLayoutFor(double width, bool gutter, bool hasLeading,
                                       const VorantisSpacing &spacing);

class ScreenTitle : public ThemedWidget {
    Q_OBJECT
public:
    // Between the leading control's tap target and its visible ink: 4.
    static double leadingInkInset(const VorantisSpacing &spacing);

    explicit ScreenTitle(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // The row takes the control; nullptr removes the one shown.
    void setLeading(QWidget *control);
    void setAfterTitle(QWidget *control);
    void setGutter(bool gutter);
    // The report action, last in the row. `setCompact` is told whether the
    // row itself is narrower than a medium window, whatever the window's width.
    void setReportAction(QWidget *action, std::function<void(bool compact)> setCompact);

    ScreenTitleLayout currentLayout() const;
    QWidget *leading() const { return m_leading; }
    QWidget *afterTitle() const { return m_after; }
    QWidget *reportAction() const { return m_report; }
    // Whether the title is cut with an ellipsis at the current width.
    bool isTitleCut() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;

private:
    void relayout();
    void rebuildRow();

    QString m_title;
    bool m_gutter = false;
    ScreenTitleText *m_text;
    ScreenTitleLeadingSlot *m_slot = nullptr;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_after;
    QPointer<QWidget> m_report;
    std::function<void(bool)> m_setReportCompact;
    std::optional<bool> m_reportCompact;
};

} // namespace vo
