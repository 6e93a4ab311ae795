#pragma once

// The markup editor: a page over the whole window where the user circles
// what is wrong and hides what must not leave the plant, on the unmarked
// picture. Only "Done" hands the marks back; "Back" leaves them as they were.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/field_report/report_markup.h"

#include <QCoroTask>
#include <QImage>

#include <optional>

class QPainter;

namespace vo {

class SolvaneButton;
class AnnotatorToolButton;

// The new markup, or none after "Back" or when the picture cannot be read.
QCoro::Task<std::optional<ReportMarkup>> showReportAnnotator(QWidget *context, ReportMarkup current,
                                                             QByteArray png);

struct MarkupCanvasPaint {
    const QImage *picture = nullptr;
    QSizeF canvas;
    const ReportMarkup *markup = nullptr;
    std::optional<ReportMark> pending;
    QColor circleColor;
    QColor frameColor;
};
// The picture fitted whole into the canvas, a hairline around it, the marks over it.
void paintMarkupCanvas(QPainter &p, const MarkupCanvasPaint &ctx);
// The marks in words, as a screen reader gives the picture's description:
// "Nothing marked yet", "2 circles, 1 area hidden".
QString markupDescription(const ReportMarkup &markup);

struct ToolButtonLook {
    QColor foreground;
    QColor fill;   // invalid: none
    QColor border; // invalid: none
    double borderWidth = 0;
    bool operator==(const ToolButtonLook &) const = default;
};
enum class ToolButtonState { selected, enabled, disabled };
ToolButtonLook toolButtonLook(ToolButtonState state, const VorantisColors &colors);

class MarkupCanvas;

class ReportAnnotator final : public ThemedWidget {
    Q_OBJECT
public:
    ReportAnnotator(QImage picture, ReportMarkup start, QWidget *parent = nullptr);
    ~ReportAnnotator() override;

    const ReportMarkup &markup() const { return m_markup; }
    MarkupTool tool() const { return m_tool; }
    void setTool(MarkupTool tool);
    void undo();
    void clear();
    const QImage &picture() const { return m_picture; }
    MarkupCanvas *canvas() const { return m_canvas; }

    // The gesture, in canvas coordinates (the canvas feeds these).
    void beginStroke(const QPointF &at);
    void extendStroke(const QPointF &at);
    void commitStroke();
    std::optional<ReportMark> pendingMark() const;

private:
    void sync();
    QPointF toPicture(const QPointF &canvasPoint) const;

    QImage m_picture;
    ReportMarkup m_markup;
    MarkupTool m_tool = MarkupTool::circle;
    QList<QPointF> m_stroke;
    std::optional<QPointF> m_anchor;
    std::optional<QRectF> m_rect;
    MarkupCanvas *m_canvas = nullptr;
    AnnotatorToolButton *m_circle = nullptr;
    AnnotatorToolButton *m_hide = nullptr;
    AnnotatorToolButton *m_undo = nullptr;
    AnnotatorToolButton *m_clear = nullptr;
    SolvaneButton *m_done = nullptr;
};

} // namespace vo
