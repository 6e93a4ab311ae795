/*
 * Lays out the appearance controls and ties each one to a device preference in both directions. A
 * user's change goes to the preference's notifier, and a listener on the same provider sets the
 * control, so the provider stays the one source of truth. The wall-mount row also depends on the
 * resolved theme and on the window's width, so the body watches its top-level window for resizes.
 * Fonts and colours of the plain labels are set by hand and renewed when the appearance changes.
 */
#include "app/features/settings/sections/appearance_card_body.h"

#include "app/core/config/device_preferences.h"
#include "app/core/config/wall_mount.h"
#include "app/core/platform/appearance_providers.h"
#include "app/design_system/components/controls/solvane_segmented.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/controls/solvane_theme_picker.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/appearance.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vo {

namespace {

QLabel *textLabel(const QString &text, const QString &key, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(key);
    // Plain text keeps Qt from guessing at rich text, so characters such as angle brackets appear
    // as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The switch starts off whatever the preference says. The listener at the end of the constructor
// gives it the stored value.
SolvaneSwitchRow *switchRow(const QString &label, const QString &subtitle, const QString &key,
                            QWidget *parent)
{
    auto *row = new SolvaneSwitchRow(label, false, parent);
    row->setObjectName(key);
    row->setSubtitle(subtitle);
    return row;
}

} // namespace

AppearanceCardBody::AppearanceCardBody(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("solvane-appearance-body"));
    const auto &s = spacing();
    auto *layout = new QVBoxLayout(this);
    // Margins and spacing are zero because the rows and dividers set their own distances.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_picker = new SolvaneThemePicker(container.read(appearanceModeProvider), this);
    // The callback only writes the mode. The picker's selection is then confirmed by the listener
    // on the same provider, which also covers changes made elsewhere.
    m_picker->setOnChanged(
        [this](AppearanceMode mode) { m_container.notifier(appearanceModeProvider).setMode(mode); });
    auto *pickerBox = new QVBoxLayout;
    // Qt margins are whole pixels, so the cast drops any fraction: 12.5 would become 12.
    pickerBox->setContentsMargins(0, int(s.md), 0, int(s.md));
    pickerBox->addWidget(m_picker);
    layout->addLayout(pickerBox);

    // This divider is kept in a member, unlike the others, because it has to disappear together
    // with the wall-mount row. Otherwise two dividers would meet.
    m_wallMountDivider = new SolvaneRowDivider(this);
    layout->addWidget(m_wallMountDivider);
    m_wallMount =
        switchRow(QStringLiteral("Wall-mount display"),
                  QStringLiteral("Chrome-free big board on the Overview — board-scale tiles and alarms. "
                                 "Dims the display for a wall-mounted board."),
                  QStringLiteral("solvane-appearance-wall-mount"), this);
    m_wallMount->setOnChanged(
        [this](bool on) { m_container.notifier(wallMountPrefProvider).setEnabled(on); });
    layout->addWidget(m_wallMount);

    layout->addWidget(new SolvaneRowDivider(this));
    m_reduceMotion =
        switchRow(QStringLiteral("Reduce motion"), QStringLiteral("Minimise animation across the app"),
                  QStringLiteral("solvane-appearance-reduce-motion"), this);
    m_reduceMotion->setOnChanged(
        [this](bool on) { m_container.notifier(reduceMotionProvider).setEnabled(on); });
    layout->addWidget(m_reduceMotion);

    layout->addWidget(new SolvaneRowDivider(this));
    auto *density = new QWidget(this);
    density->setObjectName(QStringLiteral("solvane-appearance-density"));
    auto *densityBox = new QVBoxLayout(density);
    densityBox->setContentsMargins(0, int(s.md), 0, int(s.md));
    densityBox->setSpacing(int(s.sm));
    m_densityTitle = textLabel(QStringLiteral("Dashboard density"),
                               QStringLiteral("solvane-appearance-density-title"), density);
    densityBox->addWidget(m_densityTitle);
    // The first string of each pair is the id that the change callback receives and that the
    // listener selects by. It has to match the names used by dashboardDensityPrefNamed and
    // dashboardDensityPrefName.
    m_density = new SolvaneSegmented({{QStringLiteral("auto"), QStringLiteral("Auto")},
                                      {QStringLiteral("compact"), QStringLiteral("Compact")},
                                      {QStringLiteral("comfortable"), QStringLiteral("Comfortable")}},
                                     density);
    m_density->setAccessibleName(QStringLiteral("Dashboard density"));
    m_density->setOnChanged([this](const QString &value) {
        // An id that names no preference is ignored, and the stored density stays as it was.
        if (const auto pref = dashboardDensityPrefNamed(value))
            m_container.notifier(dashboardDensityPrefProvider).setPref(*pref);
    });
    densityBox->addWidget(m_density);
    m_densityHelp = textLabel(QStringLiteral("Auto is compact in a wide window, comfortable in a narrow one. "
                                             "Compact fits a plant overview on one screen."),
                              QStringLiteral("solvane-appearance-density-help"), density);
    densityBox->addWidget(m_densityHelp);
    layout->addWidget(density);

    layout->addWidget(new SolvaneRowDivider(this));
    m_fill = switchRow(QStringLiteral("Fill the screen"),
                       QStringLiteral("Zoom an under-full dashboard to fill the height. Never past 1.6×."),
                       QStringLiteral("solvane-appearance-fill"), this);
    m_fill->setOnChanged([this](bool on) { m_container.notifier(dashboardFillPrefProvider).setEnabled(on); });
    layout->addWidget(m_fill);

    layout->addWidget(new SolvaneRowDivider(this));
    m_note = textLabel(QStringLiteral("Wall-mount display is offered in a window 600 px wide or wider while the "
                                      "theme is dark."),
                       QStringLiteral("solvane-appearance-note"), this);
    m_note->setContentsMargins(0, int(s.md), 0, int(s.md));
    layout->addWidget(m_note);
    // Must come after all three labels exist, since it dereferences each of them.
    styleTexts();

    // The listeners come last because they touch the controls made above. Apart from the picker,
    // no control has been given its stored value before this point. Each listener is registered
    // with this widget, whose members it uses.
    reactive::listen(container, appearanceModeProvider, this,
                     [this](AppearanceMode mode) { m_picker->setSelected(mode); });
    // The resolved appearance is followed here, not the chosen mode, because the mode may leave
    // light or dark to the system. The value is stored first, as syncWallMountRow reads the
    // member.
    reactive::listen(container, resolvedAppearanceProvider, this, [this](AppearanceMode resolved) {
        m_resolved = resolved;
        syncWallMountRow();
    });
    reactive::listen(container, wallMountPrefProvider, this, [this](bool on) { m_wallMount->setValue(on); });
    reactive::listen(container, reduceMotionProvider, this,
                     [this](bool on) { m_reduceMotion->setValue(on); });
    reactive::listen(container, dashboardDensityPrefProvider, this, [this](DashboardDensityPref pref) {
        m_density->setSelected(QString::fromLatin1(dashboardDensityPrefName(pref)));
    });
    reactive::listen(container, dashboardFillPrefProvider, this, [this](bool on) { m_fill->setValue(on); });
}

// Label fonts and palettes are copies of theme values, so they do not follow a new theme or text
// scale by themselves.
void AppearanceCardBody::appearanceChanged()
{
    styleTexts();
    ThemedWidget::appearanceChanged();
}

// The window is looked up on show because the body may have been built before it was placed in its
// final window, or moved to another since.
void AppearanceCardBody::showEvent(QShowEvent *event)
{
    followWindow();
    ThemedWidget::showEvent(event);
}

bool AppearanceCardBody::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the followed window matter. The event is passed on to the base class and not
    // consumed, so the window still handles it.
    if (watched == m_window && event->type() == QEvent::Resize)
        syncWallMountRow();
    return ThemedWidget::eventFilter(watched, event);
}

// The board is offered by the window's width, not the card's: the card keeps
// a reading width in a wide window.
void AppearanceCardBody::followWindow()
{
    QWidget *current = window();
    if (current != m_window) {
        // The QPointer is null if the old window has been destroyed, and then there is no filter
        // left to remove. Removing it from a living window stops resizes there from reaching this
        // body.
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = current;
        // Without a parent, window() returns the body itself, and it is not made a filter of its
        // own events.
        if (current && current != this)
            current->installEventFilter(this);
    }
    // Runs even when the window is the same, so each show starts with the row in the right state.
    syncWallMountRow();
}

void AppearanceCardBody::syncWallMountRow()
{
    // Both conditions must hold: a dark theme in a compact window gives false, and so does a light
    // theme in a wide one. Only the visibility changes; the stored wall-mount preference is left
    // alone.
    const bool offered =
        m_resolved == AppearanceMode::dark && formFactorOf(this) != SolvaneFormFactor::compact;
    m_wallMountDivider->setVisible(offered);
    m_wallMount->setVisible(offered);
}

void AppearanceCardBody::styleTexts()
{
    const double scale = TextScale::of(this);
    // The scale is read once and captured, so the three labels agree. The palette is copied and
    // only its text colour replaced, which keeps the label's other colours.
    const auto setStyle = [scale](QLabel *label, const TextStyle &style, const QColor &color) {
        label->setFont(style.font(scale));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    };
    setStyle(m_densityTitle, typography().body, colors().textPrimary);
    setStyle(m_densityHelp, typography().caption, colors().textSecondary);
    setStyle(m_note, typography().caption, colors().textSecondary);
}

} // namespace vo

#include "moc_appearance_card_body.cpp"
