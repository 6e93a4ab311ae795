#pragma once

// The page of "/whats-new": the changes of the releases this device has not
// shown yet, newest first, and "Continue", which marks them seen.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/whats_new/release_note_entry.h"
#include "lib/reactive/reactive.h"

#include <vector>

class QVBoxLayout;

namespace vo {

class WhatsNewScreen final : public ThemedWidget {
    Q_OBJECT
public:
    explicit WhatsNewScreen(reactive::Container &container, QWidget *parent = nullptr);

    // Marks this release seen, then leaves: back to the page below when the
    // notes were pushed over one, else to the overview.
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showNotes(const std::vector<ReleaseNoteEntry> &notes);
    QWidget *entryWidget(const ReleaseNoteEntry &entry, QWidget *parent);

    reactive::Container *m_container;
    QWidget *m_column;
    QVBoxLayout *m_list;
    std::vector<ReleaseNoteEntry> m_shown;
};

} // namespace vo
