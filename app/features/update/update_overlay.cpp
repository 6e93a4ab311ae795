/*
 * Decides which update prompt to show, and lays it over the bottom edge of a host widget. A change
 * of the desktop update state or of the patch flag leads to refresh, which asks updateBannerFor
 * for a spec, keeps it in m_banner and then hides the overlay or places and shows it. place,
 * paintEvent and the two button actions work from m_banner and do nothing while it is empty.
 * Dismissing a desktop offer goes through the shared notifier, while a dismissed patch is
 * remembered in this widget alone.
 */
#include "app/features/update/update_overlay.h"

#include "app/core/config/config_providers.h"
#include "app/core/platform/url_launcher.h"
#include "app/core/update/patch_updates.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/update/update_banner_painter.h"
#include "lib/async/guarded.h"

#include <QEvent>
#include <QPainter>

namespace vo {

namespace {

constexpr double kDismissSize = 32;
constexpr double kShadowRoom = 16; // above the card, for its glow

// The banner's close button: a glyph in the tertiary text colour.
class DismissButton final : public SolvaneControl {
public:
    explicit DismissButton(QWidget *parent) : SolvaneControl(parent)
    {
        setObjectName(QStringLiteral("update-banner-dismiss"));
        setToolTip(QStringLiteral("Dismiss"));
        setAccessibleName(QStringLiteral("Dismiss"));
        setRingRadius(kDismissSize / 2);
    }
    QSize sizeHint() const override { return QSize(int(kDismissSize), int(kDismissSize)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        icons::paintIcon(p, QRectF(rect()), icons::cross, 18,
                         isHovered() ? colors().textSecondary : colors().textTertiary);
    }
};

} // namespace

bool isMakerLink(const QUrl &url, const QString &makerDomain)
{
    const QString domain = makerDomain.trimmed().toLower();
    // An empty domain has to be refused here: otherwise the suffix test below would compare
    // against a lone dot.
    if (domain.isEmpty() || !url.isValid() || url.scheme().toLower() != QLatin1String("https") ||
        !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    // The dot keeps the match on a label boundary: for example.com, docs.example.com passes and
    // myexample.com does not.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

std::optional<UpdateBannerSpec> updateBannerFor(const DesktopUpdateState &desktop, bool patchReady,
                                                const QString &makerDomain)
{
    if (desktop.phase == DesktopUpdatePhase::ready && desktop.offer) {
        // A snoozed offer ends the search: it returns nothing rather than letting a waiting patch
        // take its place.
        if (desktop.snoozed)
            return std::nullopt;
        UpdateBannerSpec spec;
        spec.kind = UpdateBannerSpec::Kind::desktop;
        spec.title = QStringLiteral("Update available");
        spec.text = QStringLiteral("Vorantis ") + desktop.offer->version +
                    QStringLiteral(" is available. Install it with your system's package tools.");
        if (isMakerLink(desktop.offer->link, makerDomain))
            spec.downloadPage = desktop.offer->link;
        return spec;
    }
    // Any other desktop phase holds the patch back, and so does a ready phase without an offer.
    if (patchReady && desktop.phase == DesktopUpdatePhase::idle)
        return UpdateBannerSpec{UpdateBannerSpec::Kind::patch, QStringLiteral("Update ready"),
                                QStringLiteral("Restart Vorantis to apply the latest version."),
                                std::nullopt};
    return std::nullopt;
}

UpdateOverlay::UpdateOverlay(reactive::Container &container, QWidget *host)
    : ThemedWidget(host), m_container(container),
      m_download(new SolvaneButton(QStringLiteral("Download page"), this)), m_dismiss(new DismissButton(this))
{
    setObjectName(QStringLiteral("update-overlay"));
    m_download->setObjectName(QStringLiteral("update-banner-download"));
    m_download->setVariant(SolvaneButtonVariant::secondary);
    m_download->setOnPressed(
        async::guarded(QStringLiteral("update-download-page"), [this] { openDownloadPage(); }));
    m_dismiss->setOnActivate(async::guarded(QStringLiteral("update-dismiss"), [this] { dismiss(); }));
    // The overlay places itself with setGeometry, so it watches the host's resize events to stay
    // on the bottom edge.
    if (host)
        host->installEventFilter(this);
    reactive::listen(container, desktopUpdateProvider, this,
                     [this](const DesktopUpdateState &) { refresh(); });
    reactive::listen(container, updateReadyProvider, this, [this](bool) { refresh(); });
    refresh();
}

void UpdateOverlay::refresh()
{
    QString domain;
    try {
        domain = m_container.read(appConfigProvider)->webDomain();
    } catch (...) {
        // Without a configuration no link is trusted.
    }
    m_banner = updateBannerFor(m_container.read(desktopUpdateProvider), m_container.read(updateReadyProvider),
                               domain);
    // A dismissed patch banner stays away only while it stays in the overlay.
    const bool patch = m_banner && m_banner->kind == UpdateBannerSpec::Kind::patch;
    // Once the patch banner gives way to nothing or to a desktop offer, the dismissal is
    // forgotten, so a patch banner that comes back later shows again.
    if (!patch)
        m_patchDismissed = false;
    else if (m_patchDismissed)
        m_banner.reset();
    if (!m_banner) {
        hide();
        return;
    }
    setAccessibleName(m_banner->title + QStringLiteral(". ") + m_banner->text);
    m_download->setVisible(m_banner->downloadPage.has_value());
    // The buttons' visibility and the geometry are set before the overlay shows, and raise puts it
    // above its siblings.
    place();
    raise();
    show();
    update();
}

QRectF UpdateOverlay::cardRect() const
{
    using M = UpdateBannerMetrics;
    // This undoes the sum made in place: a card of 62 gives an overlay of 16 + 62 + 12 = 90, and
    // 90 - 16 - 12 is 62 again.
    const double h = height() - kShadowRoom - M::outside;
    return QRectF(M::outside, kShadowRoom, std::max(0.0, width() - 2 * M::outside), std::max(0.0, h));
}

void UpdateOverlay::place()
{
    QWidget *host = parentWidget();
    if (!host || !m_banner)
        return;
    using M = UpdateBannerMetrics;
    const double actionsH = std::max<double>(m_download->sizeHint().height(), kDismissSize);
    const int h = int(std::ceil(kShadowRoom + updateBannerCardHeight(*themeOf(this), actionsH) + M::outside));
    setGeometry(0, host->height() - h, host->width(), h);

    // cardRect reads the overlay's own size, so it is right only after setGeometry above.
    const QRectF card = cardRect();
    const double centreY = card.center().y();
    // The buttons are laid from right to left. In a window 800 wide the card ends at 788 and its
    // padding at 776, so the dismiss button spans 744 to 776.
    double right = card.right() - M::padRight;
    m_dismiss->setGeometry(
        QRectF(right - kDismissSize, centreY - kDismissSize / 2, kDismissSize, kDismissSize).toAlignedRect());
    right -= kDismissSize + spacing().sm;
    const QSize dl = m_download->sizeHint();
    m_download->setGeometry(
        QRectF(right - dl.width(), centreY - dl.height() / 2.0, dl.width(), dl.height()).toAlignedRect());
    // No mask: a mask would also clip the card's shadow to a hard-edged band.
    // The band around the card is no wider than the shadow needs.
}

bool UpdateOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_banner)
        place();
    return false;
}

void UpdateOverlay::paintEvent(QPaintEvent *)
{
    if (!m_banner)
        return;
    QPainter p(this);
    UpdateBannerPaint ctx;
    ctx.theme = themeOf(this);
    ctx.card = cardRect();
    ctx.title = m_banner->title;
    ctx.text = m_banner->text;
    // The free width runs from the padding's inner edge to the leftmost visible button, plus a
    // gap. With that edge at 776, a button starting at 596 and a gap of 8 it is 188, so the text
    // ends at 588.
    ctx.actionsWidth =
        cardRect().right() - UpdateBannerMetrics::padRight -
        (m_download->isVisible() ? m_download->geometry().left() : m_dismiss->geometry().left()) +
        spacing().sm;
    paintUpdateBanner(p, ctx);
}

void UpdateOverlay::dismiss()
{
    if (!m_banner)
        return;
    if (m_banner->kind == UpdateBannerSpec::Kind::patch) {
        m_patchDismissed = true;
        refresh();
        return;
    }
    // Nothing is refreshed here: the banner follows the provider's state through the constructor's
    // listener.
    m_container.notifier(desktopUpdateProvider).snooze();
}

void UpdateOverlay::openDownloadPage()
{
    if (!m_banner || !m_banner->downloadPage)
        return;
    const UrlLauncher launch = m_container.read(urlLauncherProvider);
    if (!launch || !launch(*m_banner->downloadPage))
        showSnackBar(this, QStringLiteral("Couldn't open the download page."));
}

} // namespace vo

#include "moc_update_overlay.cpp"
