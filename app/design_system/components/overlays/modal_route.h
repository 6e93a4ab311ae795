#pragma once

// Modal entries of the overlay stack: a page over a barrier that covers the
// whole window (its shell and navigation too), closed with a value or
// dismissed with none. Three kinds, differing only in their settings: the
// dialog route (a centred page, dismissed by the barrier and Escape), the
// general dialog route (a centred page with its own transition, dismissed
// by Escape but not by the barrier), the bottom sheet route (a sheet that slides
// up from the bottom edge, dismissed by the barrier and Escape) and the page
// route (a page over the whole window, dismissed by Escape).

#include "app/design_system/components/overlays/overlay_stack.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "lib/async/shared_task.h"

namespace vo {

// page: a page over the whole window, faded in, behind it a near-black barrier.
enum class ModalPresentation { dialog, generalDialog, bottomSheet, page };

class ModalRoute : public OverlayEntry {
    Q_OBJECT
public:
    ~ModalRoute() override;

    // The route that holds a widget, if any.
    static ModalRoute *of(const QWidget *inside);

    ModalPresentation presentation() const { return m_presentation; }
    // What the builder made.
    QWidget *page() const { return m_page; }
    // Where the page (a sheet: its surface) rests once shown.
    QRect frame() const { return m_rest; }

    // Closes with a value (none: dismissed); the first call wins.
    void finish(std::optional<QVariant> value);
    async::SharedTask<std::optional<QVariant>> result() const { return m_done.task(); }

    // Builds the page with the builder and shows the route on top. A builder
    // that throws leaves nothing behind; the error goes to the caller.
    static ModalRoute *open(QWidget *opener, ModalPresentation presentation, const ModalBuilder &builder,
                            ModalTransitionBuilder transition = {});

protected:
    void dismissed() override { finish(std::nullopt); }
    QRect surface() const override;
    void layoutEntry() override;
    void progressChanged() override;

private:
    ModalRoute(QWidget *opener, ModalPresentation presentation, Settings settings,
               ModalTransitionBuilder transition);
    QWidget *frameWidget() const;

    ModalPresentation m_presentation;
    ModalTransitionBuilder m_transition;
    QWidget *m_sheet = nullptr; // the sheet's surface, bottom sheets only
    QWidget *m_page = nullptr;
    QRect m_rest;
    async::Completer<std::optional<QVariant>> m_done;
};

} // namespace vo
