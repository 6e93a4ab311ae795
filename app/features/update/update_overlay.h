#pragma once

// The update prompt laid over the router's content: a banner at the bottom of
// the window while a newer desktop version is offered (or a downloaded patch
// waits for a restart). Everywhere else, taps go through to what is below.

#include "app/features/update/desktop_update_controller.h"
#include "app/design_system/theme/themed_widget.h"
#include "lib/reactive/reactive.h"

#include <QUrl>

#include <optional>

namespace vo {

class SolvaneButton;
class SolvaneControl;

// An https address on the maker's domain (the domain itself or below it).
bool isMakerLink(const QUrl &url, const QString &makerDomain);

struct UpdateBannerSpec {
    enum class Kind { desktop, patch };
    Kind kind = Kind::desktop;
    QString title;
    QString text;
    std::optional<QUrl> downloadPage; // the "Download page" action, when the link may be opened
    bool operator==(const UpdateBannerSpec &) const = default;
};

// The banner for the update state, if any: the desktop offer while it is
// ready and not snoozed; else a downloaded patch while the desktop side is idle.
std::optional<UpdateBannerSpec> updateBannerFor(const DesktopUpdateState &desktop, bool patchReady,
                                                const QString &makerDomain);

class UpdateOverlay final : public ThemedWidget {
    Q_OBJECT
public:
    // Lays itself over `host`'s bottom edge and follows its size.
    UpdateOverlay(reactive::Container &container, QWidget *host);

    std::optional<UpdateBannerSpec> banner() const { return m_banner; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();
    void dismiss();
    void openDownloadPage();
    QRectF cardRect() const;

    reactive::Container &m_container;
    std::optional<UpdateBannerSpec> m_banner;
    bool m_patchDismissed = false;
    SolvaneButton *m_download;
    SolvaneControl *m_dismiss;
};

} // namespace vo
