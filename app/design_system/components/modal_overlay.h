#pragma once

// A modal layer over the main window: a scrim and, above it, the content as a
// centred dialog or as a bottom sheet with a dismiss handle. Tapping the scrim
// or pressing Escape closes it without a value. Awaitable; no nested event loop.

#include "app/design_system/components/control_animation.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/async/shared_task.h"

#include <QPointer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

namespace vo {

enum class ModalForm { dialog, sheet };

// Sizes left unset come from the window's tokens (dialogMaxWidth,
// dialogMaxHeight, radiusBottomSheet).
struct ModalOptions {
    ModalForm form = ModalForm::dialog;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;   // dialogs
    std::optional<double> sheetRadius; // top corners of a sheet
};

class ModalOverlay final : public ThemedWidget {
    Q_OBJECT
public:
    // Covers `window` (the top-level widget) and takes ownership of content.
    ModalOverlay(QWidget *window, QWidget *content, ModalOptions options);
    ~ModalOverlay() override;

    // Closes the layer with a value (none: dismissed); later calls do nothing.
    void finish(std::optional<QVariant> value);
    async::SharedTask<std::optional<QVariant>> result() const { return m_done.task(); }
    QRectF frameRect() const { return m_frame; }
    // Fits the frame to the content again (its size hint changed).
    void relayout() { place(); }
    const ModalOptions &options() const { return m_options; }

    // The overlay that hosts a widget, if any.
    static ModalOverlay *of(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_window;
    QWidget *m_content;
    ModalOptions m_options;
    QRectF m_frame;
    ControlAnimation m_fade;
    async::Completer<std::optional<QVariant>> m_done;
};

// Shows content over the window of `anchor` and waits until it is closed.
QCoro::Task<std::optional<QVariant>> showModal(QWidget *anchor, QWidget *content, ModalOptions options);

} // namespace vo
