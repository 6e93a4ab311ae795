/*
 * Lets the user pick a site and makes it the current one. showSiteSwitcher opens
 * SiteSwitcherContent in a bottom sheet or a dialog and waits; the content reads the site list,
 * the active site and the alarm counts from the container and rebuilds its tiles whenever one of
 * them changes. A tile reports its slug through m_chosen, which closes the modal with that slug
 * and resumes the waiting coroutine, and selectSite then switches the site and goes to the root.
 * Closing without a choice yields an empty result and changes nothing.
 */
#include "app/features/sites/site_switcher.h"

#include "app/core/platform/url_launcher.h"
#include "app/core/session/session_providers.h"
#include "app/core/sites/fleet_status.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/appearance.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vo {

namespace {

constexpr char16_t kIconSelected = 0xE226;   // circle-check
constexpr char16_t kIconUnselected = 0xE076; // circle
constexpr char16_t kIconRequest = 0xE364;    // mail-plus
constexpr double kMark = 20;
constexpr double kDot = 7;
constexpr double kDotGap = 6;
constexpr auto kSiteAccessMail = "mailto:support@vorantis.io?subject=Site%20access%20request";
// Room beside the tiles for a tile's focus ring, which lies 2 outside it:
// the list's viewport would cut its sides off.
constexpr int kRingRoom = 2;

// One line of text in a token style and colour.
class TextLine final : public ThemedWidget {
public:
    using StyleOf = const TextStyle &(*)(const VorantisTypography &);
    using ColorOf = QColor (*)(const VorantisColors &);
    // Style and colour come as functions, not values, so that each size hint and each paint looks
    // them up in the current theme.
    TextLine(const QString &text, StyleOf style, ColorOf color, QWidget *parent)
        : ThemedWidget(parent), m_text(text), m_style(style), m_color(color)
    {
        // The text is only painted, so assistive technology needs it as the accessible name.
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        const auto &style = m_style(typography());
        const double scale = TextScale::of(this);
        // Rounded up because widget sizes are whole pixels: a text 101.2 wide asks for 102, where
        // truncating to 101 would cut its end.
        return QSize(int(std::ceil(textWidth(style, m_text, scale))),
                     int(std::ceil(textHeight(style, scale))));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintTextLine(p, QRectF(rect()), m_style(typography()), m_text, m_color(colors()),
                      Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    }

private:
    QString m_text;
    StyleOf m_style;
    ColorOf m_color;
};

// The dialog's close button.
// A dense search field with a search icon.
class SearchBox final : public ThemedWidget {
public:
    // The edit is frameless and transparent; the box around it paints the background, the border
    // and the icon.
    explicit SearchBox(QWidget *parent) : ThemedWidget(parent), m_edit(new QLineEdit(this))
    {
        m_edit->setObjectName(QStringLiteral("site-switcher-search"));
        m_edit->setPlaceholderText(QStringLiteral("Search sites…"));
        m_edit->setAccessibleName(QStringLiteral("Search sites"));
        m_edit->setFrame(false);
        m_edit->setClearButtonEnabled(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        style();
    }
    QLineEdit *edit() const { return m_edit; }
    QSize sizeHint() const override { return QSize(240, 40); }

protected:
    void appearanceChanged() override
    {
        style();
        ThemedWidget::appearanceChanged();
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The left 36 pixels hold the icon, which spans 10 to 28, and 8 stay free on the right: in
        // a box 240 wide the edit gets 196. Below 44 the width stops at zero instead of going
        // negative.
        m_edit->setGeometry(36, 0, std::max(0, width() - 44), height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &c = colors();
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl, c.surfaceVariant,
                        m_edit->hasFocus() ? c.accent : c.hairline, elevation().hairlineWidth);
        icons::paintIcon(p, QRectF(10, (height() - 18) / 2.0, 18, 18), icons::search, 18, c.textTertiary);
    }

private:
    void style()
    {
        const auto &c = colors();
        m_edit->setFont(typography().body.font(TextScale::of(this)));
        QPalette pal = m_edit->palette();
        // A transparent base lets the rounded box painted by the parent show through the edit.
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Text, c.textPrimary);
        pal.setColor(QPalette::PlaceholderText, c.textTertiary);
        m_edit->setPalette(pal);
    }
    QLineEdit *m_edit;
};

// A scroll area as tall as its content (the dialog caps it).
class ShrinkScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return QSize(inner.width(), inner.height());
    }
    // A zero minimum lets the layout squeeze the list below its content height, and then it
    // scrolls.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

} // namespace

// Empty until bound; the active site's tile then shows whatever count the fleet status has for it.
const reactive::Provider<std::optional<qint64>>
    activeSiteAlarmCountProvider("activeSiteAlarmCountProvider", [](reactive::Ref &) { return std::optional<qint64>(); });

// The status line of a tile: 0 gives "All clear", 1 gives "1 active alarm" and 3 gives "3 active
// alarms". An unknown or negative count gives no text at all, so a missing reading is not shown as
// clear.
std::optional<QString> siteHealthText(const std::optional<SiteHealth> &health)
{
    if (!health || !health->activeAlarms)
        return std::nullopt;
    const qint64 n = *health->activeAlarms;
    if (n == 0)
        return QStringLiteral("All clear");
    if (n < 0)
        return std::nullopt;
    return QStringLiteral("%1 active alarm%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

SiteList filterSites(const SiteList &sites, const QString &search)
{
    // Both sides are lowered, so case does not matter, and a search of nothing but spaces counts
    // as empty and keeps every site. Matches keep the order of the list.
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return sites;
    SiteList out;
    for (const Site &s : sites)
        if (s.name.toLower().contains(needle) || s.slug.toLower().contains(needle))
            out.append(s);
    return out;
}

// ---- tile ------------------------------------------------------------------

SiteTile::SiteTile(const Site &site, bool selected, const std::optional<SiteHealth> &health, QWidget *parent)
    : SolvaneControl(parent), m_site(site), m_selected(selected), m_health(health),
      m_avatar(new SolvaneAvatar(site.name, spacing().avatar, this)),
      m_anim([this] { update(); }, selected ? 1 : 0)
{
    setObjectName(QStringLiteral("site-switcher-tile"));
    // The tile paints its own text, so the accessible name repeats name and status, as in "North,
    // 2 active alarms".
    QString label = site.name;
    if (const auto status = statusText())
        label += QStringLiteral(", ") + *status;
    setAccessibleName(label);
    setRingRadius(elevation().radiusCard);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SiteTile::sizeHint() const
{
    const auto &sp = spacing();
    const double scale = TextScale::of(this);
    double column = textHeight(typography().body, scale);
    if (statusText())
        column += sp.xs / 4 + textHeight(typography().micro, scale);
    // The taller of avatar and text decides, plus padding, but never less than the tap target plus
    // 8. A text column of 30 leaves the avatar's 40 in charge; one of 52 at a larger text scale
    // makes the tile grow.
    const double h = std::max(sp.minTapTarget + 8, 2 * sp.xs + std::max(40.0, column));
    return QSize(320, int(std::ceil(h)));
}

void SiteTile::resizeEvent(QResizeEvent *)
{
    // The avatar's 40 pixels and left padding appear again in paintEvent, where the text starts,
    // and in sizeHint; change them together or the name will overlap the avatar.
    m_avatar->setGeometry(int(spacing().cardPadding), (height() - 40) / 2, 40, 40);
}

void SiteTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &sp = spacing();
    const auto &type = typography();
    const double scale = TextScale::of(this);
    // Runs from 0, unselected, to 1, selected, and blends fill, border colour and border width
    // together; the border goes from 1 to 1.5.
    const double t = m_anim.value();
    const QColor fill = mixColor(c.surfaceVariant, withAlpha(c.accent, 0.10), t);
    const QColor border = mixColor(c.hairline, c.accent, t);
    const double borderWidth = 1 + 0.5 * t;
    paintRoundedBox(p, QRectF(rect()), elevation().radiusCard, fill, border, borderWidth);

    const double left = sp.cardPadding + 40 + 1.5 * sp.xs;
    // Keeps the mark's square and a gap free at the right edge, so the text area ends before the
    // icon however long the name is.
    const double right = width() - sp.cardPadding - kMark - sp.sm;
    const TextStyle nameStyle = type.body.withWeight(m_selected ? 700 : 500);
    const double nameH = textHeight(nameStyle, scale);
    const auto status = statusText();
    // Includes the gap above the status line, so that name and status are centred as one block;
    // lineH below takes the gap off again.
    const double statusH = status ? sp.xs / 4 + textHeight(type.micro, scale) : 0;
    // In a tile 60 high, a name of 20 and a status of 16 start at 12. Without a status the name
    // alone is centred.
    double y = (height() - nameH - statusH) / 2;
    paintTextLine(p, QRectF(left, y, std::max(0.0, right - left), nameH), nameStyle, m_site.name,
                  c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    if (status) {
        y += nameH + sp.xs / 4;
        const double lineH = statusH - sp.xs / 4;
        p.setPen(Qt::NoPen);
        p.setBrush(hasAlarms() ? c.alarm : c.ok);
        p.drawEllipse(QRectF(left, y + (lineH - kDot) / 2, kDot, kDot));
        paintTextLine(p,
                      QRectF(left + kDot + kDotGap, y, std::max(0.0, right - left - kDot - kDotGap), lineH),
                      type.micro, *status, c.textSecondary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    }
    icons::paintIcon(p, QRectF(width() - sp.cardPadding - kMark, (height() - kMark) / 2, kMark, kMark),
                     m_selected ? kIconSelected : kIconUnselected, kMark,
                     m_selected ? c.accent : c.textTertiary);
}

// ---- request access --------------------------------------------------------

void requestSiteAccess(reactive::Container &container)
{
    // The constant is already percent-encoded, so it is parsed with fromEncoded, which reads %20
    // as the spaces of the subject.
    const UrlLauncher launch = container.read(urlLauncherProvider);
    // Nothing happens where no mail handler is set up.
    launch(QUrl::fromEncoded(QByteArray(kSiteAccessMail)));
}

SiteAccessButton::SiteAccessButton(QWidget *parent) : SolvaneControl(parent)
{
    setObjectName(QStringLiteral("site-switcher-request-access"));
    setAccessibleName(QStringLiteral("Request access to a site"));
    setRingRadius(elevation().radiusControl);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SiteAccessButton::sizeHint() const
{
    // At least 48 high, even if the theme's control height is smaller.
    return QSize(240, int(std::max(48.0, spacing().controlHeight)));
}

void SiteAccessButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = colors();
    const auto &type = typography();
    const double scale = TextScale::of(this);
    if (isHovered() || isPressed())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                        withAlpha(c.accent, isPressed() ? 0.16 : 0.08));
    const QString label = QStringLiteral("Request access to a site");
    const double icon = 18;
    const double gap = spacing().sm;
    const double w = icon + gap + textWidth(type.labelStrong, label, scale);
    // Icon, gap and label are centred as one group: 200 wide in a button of 240, they start at 20.
    // A group wider than the button starts at the left edge, so the label loses its end and the
    // icon stays visible.
    const double x = std::max(0.0, (width() - w) / 2);
    icons::paintIcon(p, QRectF(x, (height() - icon) / 2, icon, icon), kIconRequest, icon, c.accent);
    paintTextLine(p, QRectF(x + icon + gap, 0, std::max(0.0, width() - x - icon - gap), height()),
                  type.labelStrong, label, c.accent, Qt::AlignLeft | Qt::AlignVCenter, scale);
}

// ---- content ---------------------------------------------------------------

SiteSwitcherContent::SiteSwitcherContent(reactive::Container &container, bool inDialog,
                                         std::function<void(std::optional<QString>)> chosen, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_inDialog(inDialog), m_chosen(std::move(chosen))
{
    setObjectName(QStringLiteral("site-switcher"));
    // showSiteSwitcher passes no callback and takes the result from the modal; a caller that
    // passes one decides itself what a choice does.
    if (!m_chosen) {
        // Hosted by a modal: close it with the choice.
        m_chosen = [this](std::optional<QString> slug) {
            // An empty result means dismissed, a string is the chosen slug; showSiteSwitcher
            // awaits exactly this value as a QString.
            closeModal(this, slug ? std::optional<QVariant>(*slug) : std::nullopt);
        };
    }
    const auto &sp = spacing();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(sp.cardPadding), int(sp.cardPadding), int(sp.cardPadding), int(sp.sm));
    layout->setSpacing(int(sp.xs));

    m_header = new QWidget(this);
    auto *titleRow = new QHBoxLayout(m_header);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new TextLine(
        QStringLiteral("Switch site"),
        [](const VorantisTypography &t) -> const TextStyle & { return t.title; },
        [](const VorantisColors &c) { return c.textPrimary; }, m_header);
    title->setObjectName(QStringLiteral("site-switcher-title"));
    setAccessibleRole(title, QAccessible::Heading); // the dialog's name
    titleRow->addWidget(title, 1);
    if (inDialog) {
        auto *close = new SolvaneDialogCloseButton(m_header);
        close->setObjectName(QStringLiteral("site-switcher-close"));
        close->setOnActivate([this] { m_chosen(std::nullopt); });
        titleRow->addWidget(close);
        // Kept because rebuildList starts the tab order from it when there is no search field.
        m_close = close;
    }
    layout->addWidget(m_header);
    layout->addWidget(new TextLine(
        QStringLiteral("Choose which plant to view"),
        [](const VorantisTypography &t) -> const TextStyle & { return t.bodySmall; },
        [](const VorantisColors &c) { return c.textSecondary; }, this));
    layout->addSpacing(int(sp.sm));

    // Decided once, at construction: a list that has no value yet, or has no more than
    // kSiteSearchThreshold sites, gets no search field, and later changes to the list do not add
    // one.
    const SiteList *all = container.read(clientsProvider).valueOrNull();
    if (all && all->size() > kSiteSearchThreshold) {
        auto *box = new SearchBox(this);
        m_search = box->edit();
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            // Stored so that a rebuild caused by new data applies the same filter again.
            m_searchText = text;
            rebuildList();
        });
        layout->addWidget(box);
    }

    m_scroll = new ShrinkScroll(this);
    m_scroll->setObjectName(QStringLiteral("site-switcher-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The tiles take the focus, not the list around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(kRingRoom, int(sp.xs / 2), kRingRoom, int(sp.xs / 2));
    m_listLayout->setSpacing(int(sp.xs));
    // The sites are one group of choices: Tab stops once among them, and the
    // arrow keys move through them.
    moveFocusWithArrows(m_list);
    tabStopsOnceIn(m_list);
    m_scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false); // setWidget turns it on
    layout->addWidget(m_scroll, 1);

    // A super admin already sees every site: there is none to ask for.
    const std::optional<VoClaims> claims = container.read(voClaimsProvider);
    // Missing claims count as an ordinary user, so the button is offered.
    if (!claims || !claims->superAdmin) {
        auto *request = new SiteAccessButton(this);
        request->setOnActivate([&container] { requestSiteAccess(container); });
        layout->addWidget(request);
        m_request = request;
    }

    // All four sources lead to the same full rebuild; there is no partial update of a tile. The
    // first build is the explicit call at the end, after m_list and m_request are set, since
    // rebuildList uses both.
    const auto changed = [this](const auto &) { rebuildList(); };
    reactive::listen(container, clientsProvider, this, changed, false);
    reactive::listen(container, activeSiteProvider, this, changed, false);
    reactive::listen(container, fleetStatusProvider, this, changed, false);
    reactive::listen(container, activeSiteAlarmCountProvider, this, changed, false);
    rebuildList();
}

QList<SiteTile *> SiteSwitcherContent::tiles() const
{
    // Returns the tiles in the order they were added to m_list, which is the order shown.
    // rebuildList relies on that for the tab order, and on a tile dropping out of the result as
    // soon as it loses its parent.
    return m_list->findChildren<SiteTile *>(QString(), Qt::FindDirectChildrenOnly);
}

// Replaces every tile. The order matters: note the old tiles and the focused slug, add the new
// ones, move the focus, retire the old ones, then chain the tab order over what is left.
void SiteSwitcherContent::rebuildList()
{
    SiteList sites;
    std::optional<Site> active;
    FleetStatus fleet;
    if (const SiteList *all = m_container.read(clientsProvider).valueOrNull())
        sites = *all;
    // A provider that throws must not cost the user the list: without an active site the tiles are
    // still built and none is marked as selected.
    try {
        active = m_container.read(activeSiteProvider);
    } catch (...) {
    }
    try {
        // A pending or failed fleet fetch only hides the status lines.
        if (const FleetStatus *f = m_container.read(fleetStatusProvider).valueOrNull())
            fleet = *f;
    } catch (...) {
    }
    // The active site counts what its overview counts, not the fleet's earlier read.
    std::optional<qint64> activeCount;
    try {
        activeCount = m_container.read(activeSiteAlarmCountProvider);
    } catch (...) {
    }
    if (active && activeCount) {
        // The index operator adds an entry when the fleet status has none, so the active site gets
        // its status line even if the fleet fetch failed. With 3 in the fleet status and a bound
        // count of 0, its tile says "All clear".
        SiteHealth &here = fleet[active->slug];
        here.activeAlarms = *activeCount;
    }
    // Taken before new tiles are created, because afterwards tiles() would return old and new
    // together.
    const QList<SiteTile *> old = tiles();
    std::optional<QString> focused;
    for (SiteTile *tile : old) {
        // Remembered by slug, since the tile itself is about to be replaced.
        if (tile->hasFocus())
            focused = tile->site().slug;
        m_listLayout->removeWidget(tile);
    }
    SiteTile *refocus = nullptr;
    for (const Site &site : filterSites(sites, m_searchText)) {
        const auto it = fleet.constFind(site.slug);
        // A site unknown to the fleet status gets no health, and so a tile without a status line.
        const std::optional<SiteHealth> health = it == fleet.constEnd() ? std::nullopt : std::optional(*it);
        auto *tile = new SiteTile(site, active && active->slug == site.slug, health, m_list);
        // The callback outlives the loop and its temporary list, so it holds its own copy of the
        // slug.
        const QString slug = site.slug;
        tile->setOnActivate([this, slug] { m_chosen(slug); });
        m_listLayout->addWidget(tile);
        if (focused == slug)
            refocus = tile;
    }
    // A new health line or site list keeps the keyboard on the site it was on.
    if (refocus) {
        // A child added to a visible parent stays hidden until it is shown, so this comes before
        // the focus. Both come before the old tiles are hidden: hiding the focused one first would
        // let Qt pass the focus to some other widget.
        refocus->show();
        refocus->setFocus(Qt::OtherFocusReason);
    }
    for (SiteTile *tile : old) {
        tile->hide();
        // Deferred deletion lets a tile that is still handling an event finish. Clearing the
        // parent takes it out of m_list at once, so the tiles() call below sees only the new ones.
        tile->deleteLater();
        tile->setParent(nullptr);
    }
    // Tiles made after the access request would come after it in the tab order.
    QWidget *previous = m_search ? static_cast<QWidget *>(m_search) : m_close;
    // Chains search field or close button, first tile, second tile and so on to the access button.
    // With neither of the first two, the chain begins at the first tile.
    for (SiteTile *tile : tiles()) {
        if (previous)
            setTabOrder(previous, tile);
        previous = tile;
    }
    if (previous && m_request)
        setTabOrder(previous, m_request);
    // Fits the list to its new tiles, then tells the surrounding layout that this widget's size
    // hint may have changed.
    m_list->adjustSize();
    updateGeometry();
}

void SiteSwitcherContent::keyPressEvent(QKeyEvent *event)
{
    // Escape does what the dialog's close button does (the sheet's own barrier answers it there).
    if (m_inDialog && event->key() == Qt::Key_Escape) {
        // Accepted, so the key does not travel on to the parent widgets as well.
        event->accept();
        m_chosen(std::nullopt);
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

QSize SiteSwitcherContent::sizeHint() const
{
    // Takes the scroll area's share out of the layout's hint and adds the list's own height: a
    // layout hint of 400 with a scroll area of 250 leaves 150 for everything else.
    const int withoutList = layout()->sizeHint().height() - m_scroll->sizeHint().height();
    return QSize(480, withoutList + m_list->sizeHint().height());
}

// Paints nothing, so the surface of the dialog or sheet shows behind the content.
void SiteSwitcherContent::paintEvent(QPaintEvent *) {}

// ---- showing ---------------------------------------------------------------

void selectSite(reactive::Container &container, const QString &slug,
                const std::function<void(const QString &)> &go)
{
    // The site changes before the navigation, so the root page is opened with the new site already
    // current. Choosing the site that is already active takes the same path and also ends at the
    // root.
    makeSiteCurrent(container, slug);
    go(QStringLiteral("/"));
}

QCoro::Task<> showSiteSwitcher(reactive::Container &container, QWidget *anchor,
                               std::function<void(const QString &)> go)
{
    if (!anchor)
        co_return;
    // The anchor may be destroyed while the modal is open, so only this guard is consulted after
    // the wait.
    QPointer<QWidget> guard(anchor);
    std::optional<QString> chosen;
    const SolvaneFormFactor form = formFactorOf(anchor);
    // Builders are named, not temporaries inside co_await (GCC 12 destroys those twice).
    if (form == SolvaneFormFactor::compact) {
        // The content is told it is not in a dialog, so it has no close button and leaves Escape
        // alone; the sheet's handle and barrier do the dismissing.
        ModalBuilder sheet = [&container](QWidget *parent) -> QWidget * {
            auto *handle = new SheetWithDismissHandle(parent);
            handle->setContent(new SiteSwitcherContent(container, false, {}, handle));
            return handle;
        };
        chosen = co_await showSolvaneBottomSheet<QString>(anchor, std::move(sheet));
    } else {
        const auto &sp = voSpacing(anchor);
        // Only a large window gets the wider limit; the height limit is the same for both.
        const QSizeF max(form == SolvaneFormFactor::large ? sp.dialogWideMaxWidth : sp.dialogMaxWidth,
                         sp.dialogMaxHeight);
        ModalBuilder page = [&container, max](QWidget *parent) -> QWidget * {
            auto *dialog = new SolvaneDialog(max, parent);
            dialog->setChild(new SiteSwitcherContent(container, true, {}, dialog));
            return dialog;
        };
        ModalTransitionBuilder fade = fadeInTransition;
        chosen = co_await showSolvaneGeneralDialog<QString>(anchor, std::move(page), std::move(fade));
    }
    // A dismissed modal or a vanished anchor ends here, with site and location untouched.
    if (!guard || !chosen)
        co_return;
    // The default, used by the header, navigates with the app's router, which is read only once a
    // site has been chosen.
    if (!go)
        go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    selectSite(container, *chosen, go);
}

} // namespace vo

#include "moc_site_switcher.cpp"
