#pragma once

// The widgets inside a modal: the dialog frame, the marker of dialog content,
// the close button, the sheet's dismiss handle and the body every sheet and
// dialog of the application lays its content out with.
//
//   auto *body = new SolvaneModalBody(parent);
//   body->setTitle(QStringLiteral("Delete account"));
//   body->addParagraph(QStringLiteral("This removes ..."));
//   QLabel *error = body->addParagraph({}, SolvaneModalText::error);
//   body->addAction(cancel);
//   body->addAction(remove); // remove->setLoading(true) while it works
//   return body;

#include "app/design_system/components/controls/solvane_control.h"

#include <QScrollArea>

#include <optional>

class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace vo {

class SolvaneActionRow;

// The height a widget asks for at `width`: its height for that width where it
// has one, else its size hint's; 0 for no widget.
int preferredHeightAt(const QWidget *w, int width);

// A frame around one child, which it lays out inside its padding and whose
// size it reports as its own.
class SolvaneModalBox : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneModalBox(QWidget *parent = nullptr);

    // Takes the child over; a previous one is deleted.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void setPadding(const QMargins &padding);
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    QMargins m_padding;
};

// The surface of a bottom sheet: its top corners rounded, no outline; a
// dialog for assistive technology.
class SheetSurfaceBox : public SolvaneModalBox {
    Q_OBJECT
public:
    SheetSurfaceBox(const QString &objectName, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

// Content that draws its own card on a bottom sheet (a card inset from the
// sheet's edges) asks the sheet to leave its surface unpainted.
void setDrawsOwnSheetSurface(QWidget *content, bool own = true);
bool drawsOwnSheetSurface(const QWidget *content);

// Marks content shown inside an adaptive dialog; it carries nothing.
class SolvaneDialogScope final : public SolvaneModalBox {
    Q_OBJECT
public:
    explicit SolvaneDialogScope(QWidget *parent = nullptr);
    // Whether a scope lies above the widget.
    static bool hosts(const QWidget *widget);
};

// The dialog frame: the dialog surface of the theme around a child, at most
// `maxSize` (and never larger than the window less the dialog insets). It
// prefers its full width.
class SolvaneDialog final : public SolvaneModalBox {
    Q_OBJECT
public:
    explicit SolvaneDialog(QSizeF maxSize, QWidget *parent = nullptr);
    QSizeF constraints() const { return m_max; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_max;
};

// An icon button with the tooltip "Close" that closes the modal it is in.
class SolvaneDialogCloseButton final : public SolvaneControl {
    Q_OBJECT
public:
    explicit SolvaneDialogCloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A sheet's content under a dismiss handle: a small pill in a 48 by 48
// target at the top centre that closes the sheet; the content starts 48 down.
class SheetWithDismissHandle final : public SolvaneModalBox {
    Q_OBJECT
public:
    explicit SheetWithDismissHandle(QWidget *parent = nullptr);
    void setContent(QWidget *content) { setChild(content); }
    QWidget *content() const { return child(); }
    SolvaneControl *handle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SolvaneControl *m_handle;
};

// body: secondary text; primary: primary text; error: alarm text; warning:
// the caption style in the warning text colour.
enum class SolvaneModalText { body, primary, error, warning };

// The body of a sheet or dialog: an optional title row (with a close button
// inside a dialog; in a dialog without a title the close button stands
// alone), the content in order, then the actions wrapped and aligned to the
// end. When taller than its room only the content scrolls, with the design
// system's bar; the title row and the actions stay where they are.
class SolvaneModalBody final : public Themed<QScrollArea> {
    Q_OBJECT
public:
    explicit SolvaneModalBody(QWidget *parent = nullptr);

    void setTitle(const std::optional<QString> &title);
    void addContent(QWidget *content);
    // A wrapped line of plain text in the tone's style and colour.
    QLabel *addParagraph(const QString &text, SolvaneModalText tone = SolvaneModalText::body);
    void addGap(int pixels);
    void addAction(QWidget *action);

    QLabel *titleLabel() const { return m_title; }
    SolvaneDialogCloseButton *closeButton() const { return m_close; }
    QList<QWidget *> actions() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void appearanceChanged() override;

private:
    // The bar shows only when the column is taller than the room.
    void syncScrollBar();
    // The title row and the close button follow where the body sits.
    void syncHeader();
    // The title row above and the actions below the scrolled content, at a width.
    int headerBand(int width) const;
    int actionBand(int width) const;
    // Places the title row and the actions in the bands around the viewport.
    void placeChrome();

    QWidget *m_column;
    QVBoxLayout *m_layout;
    QWidget *m_header;
    QLabel *m_title = nullptr;
    SolvaneDialogCloseButton *m_close = nullptr;
    QVBoxLayout *m_content;
    SolvaneActionRow *m_actions;
    QScrollBar *m_bar; // the design system's bar beside the content, in the padding
    bool m_inDialog = false;
};

} // namespace vo
