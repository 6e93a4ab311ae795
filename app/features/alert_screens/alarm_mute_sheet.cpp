/*
 * Builds the bottom sheet that asks how long and how widely to mute an alarm, and runs the mute
 * and un-mute from a widget. Free functions work out the end times and targets; SheetCard stacks
 * header, divider and choices in the order of the calls; rows and chips paint themselves. A tap on
 * a row closes the sheet with a MuteRequest, which showAlarmMuteSheet awaits and passes to
 * muteAlarmForMe. The widget behind the sheet may go during an await, so it is held in a QPointer
 * and tested again.
 */
#include "app/features/alert_screens/alarm_mute_sheet.h"

#include "app/core/error/app_exception.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/domain/entities/inert_text.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/painted_text.h"
#include "app/design_system/theme/text_scale.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/alert_screens/alarm_mute_flow.h"
#include "app/features/alerts/alert_mute_source.h"
#include "app/features/auth/demo_session.h"
#include "lib/time/calendar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vo::alert_screens {

using alerts::Alert;
using alerts::AlertMuteScope;

namespace {

constexpr double kOptionGlyph = 18;
constexpr double kOptionGap = 6;

// The sheets' side inset and outer margin, from the spacing tokens.
double sheetInset(const QWidget *w)
{
    return voSpacing(w).lg;
}

double sheetMargin(const QWidget *w)
{
    return voSpacing(w).xs;
}

class SheetDivider final : public ThemedWidget {
public:
    explicit SheetDivider(QWidget *parent) : ThemedWidget(parent)
    {
        setFixedHeight(int(elevation().hairlineWidth));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colors().hairlineFaint.value_or(colors().hairline));
    }
};

} // namespace

// The first 18:00 in the zone strictly after t: 17:59 gives today, 18:00 sharp gives tomorrow.
// Tomorrow is found by adding a calendar day, not 24 hours, so the end stays at 18:00 on the wall
// clock when the zone's offset changes overnight.
QDateTime nextSixPm(const QDateTime &t, const QTimeZone &zone)
{
    const QDate day = caltime::localDate(t, zone);
    const QDateTime today = caltime::atWallClock(day, QTime(18, 0), zone);
    if (t < today)
        return today;
    return caltime::atWallClock(day.addDays(1), QTime(18, 0), zone);
}

// The label is also the key by which the sheet finds the chosen end again, so labels must stay
// unique. The list is not sorted by time: at 17:30 local time the ends are 18:30, 21:30, 01:30 and
// 18:00.
std::vector<MuteEndOption> alarmMuteDurations(const QDateTime &now, const QTimeZone &zone)
{
    return {{QStringLiteral("1 hour"), now.addSecs(3600)},
            {QStringLiteral("4 hours"), now.addSecs(14400)},
            {QStringLiteral("8 hours"), now.addSecs(28800)},
            {QStringLiteral("Until end of shift"), nextSixPm(now, zone)}};
}

QString muteErrorText(std::exception_ptr failure)
{
    if (std::optional<QString> readOnly = actingReadOnlyText(failure))
        return *readOnly;
    try {
        // rethrow_exception needs a non-null pointer; a null failure falls through to the general
        // words, as does any type other than ConflictException.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ConflictException &e) {
        return e.message();
    } catch (...) {
    }
    return QStringLiteral("Couldn't update your mute. Try again.");
}

// An empty label counts as no equipment, so the sheet then shows no scope chips and no request is
// aimed at an empty equipment name.
std::optional<QString> muteEquipmentOf(const Alert &alert)
{
    const auto equipment = alert.label(QStringLiteral("equipment"));
    return equipment && !equipment->isEmpty() ? equipment : std::nullopt;
}

QString muteRuleTargetOf(const Alert &alert)
{
    return alert.label(QStringLiteral("alertname")).value_or(alert.alertname);
}

MuteRequest muteRequestFor(const Alert &alert, AlertMuteScope scope, const QDateTime &until)
{
    const std::optional<QString> equipment = muteEquipmentOf(alert);
    // The equipment scope holds only if the alarm names equipment; otherwise the request falls
    // back to the rule, so it still has a target.
    if (scope == AlertMuteScope::equipment && equipment)
        return {AlertMuteScope::equipment, *equipment, until};
    return {AlertMuteScope::rule, muteRuleTargetOf(alert), until};
}

// An alarm can be muted by its rule, its equipment or both, so up to two pairs come back, rule
// first; the result is empty when neither key is among the user's mutes.
std::vector<std::pair<AlertMuteScope, QString>> unmuteTargets(const Alert &alert,
                                                              const QSet<QString> &muteKeys)
{
    std::vector<std::pair<AlertMuteScope, QString>> out;
    // The labels only: a mute is stored under the label, never the display name.
    if (const auto rule = alert.label(QStringLiteral("alertname"));
        rule && muteKeys.contains(alerts::alertMuteKey(AlertMuteScope::rule, *rule)))
        out.emplace_back(AlertMuteScope::rule, *rule);
    if (const auto equipment = alert.label(QStringLiteral("equipment"));
        equipment && muteKeys.contains(alerts::alertMuteKey(AlertMuteScope::equipment, *equipment)))
        out.emplace_back(AlertMuteScope::equipment, *equipment);
    return out;
}

// ---- the pieces

SheetOptionRow::SheetOptionRow(const QString &label, std::function<void()> onTap, QWidget *parent)
    : SolvaneControl(parent), m_label(label)
{
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(label);
    setOnActivate(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    useHeightForWidth(this);
}

QSize SheetOptionRow::sizeHint() const
{
    const double w = 2 * sheetInset(this) + kOptionGlyph + kOptionGap +
                     PaintedText::forWidget(this, typography().body, m_label).maxIntrinsicWidth();
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

QSize SheetOptionRow::minimumSizeHint() const
{
    // Zero width lets a narrow sheet squeeze the row; heightForWidth then gives the label the
    // height it needs.
    return QSize(0, int(spacing().minTapTarget));
}

int SheetOptionRow::heightForWidth(int width) const
{
    PaintedText text = PaintedText::forWidget(this, typography().body, m_label);
    // The label gets what the insets, glyph and gap leave: with an inset of 16, a row 300 wide
    // leaves 300 - 32 - 18 - 6 = 244. paintEvent lays the label out at the same width, so the two
    // must change together or the text may outgrow the row.
    text.layout(std::max(0.0, width - 2.0 * sheetInset(this) - kOptionGlyph - kOptionGap));
    return std::max(int(spacing().minTapTarget), int(std::ceil(text.height() + 2 * spacing().xs)));
}

void SheetOptionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    if (isPressed() || isHovered())
        p.fillRect(rect(), withAlpha(c.textPrimary, isPressed() ? 0.10 : 0.05));
    const QRectF glyph(sheetInset(this), (height() - kOptionGlyph) / 2, kOptionGlyph, kOptionGlyph);
    icons::paintIcon(p, glyph, icons::bellOff, kOptionGlyph, c.textTertiary);
    PaintedText text = PaintedText::forWidget(this, typography().body, m_label);
    const double x = sheetInset(this) + kOptionGlyph + kOptionGap;
    text.layout(std::max(0.0, width() - x - sheetInset(this)));
    text.paint(p, QPointF(x, (height() - text.height()) / 2), c.textPrimary);
}

MuteScopeChip::MuteScopeChip(const QString &label, bool selected, std::function<void()> onTap,
                             QWidget *parent)
    : SolvaneControl(parent), m_label(label), m_selected(selected)
{
    setAccessibleRole(this, QAccessible::RadioButton);
    setAccessibleName(label);
    setAccessibleSelected(this, selected);
    setAccessibleChecked(this, selected);
    setOnActivate(std::move(onTap));
    setRingRadius(4);
}

void MuteScopeChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleSelected(this, selected);
    setAccessibleChecked(this, selected);
    // The selected label is heavier (600 against 500) and may be wider, so the layout has to ask
    // sizeHint again; a repaint alone would not do.
    updateGeometry();
    update();
}

QSize MuteScopeChip::sizeHint() const
{
    const TextStyle style = typography().body.withWeight(m_selected ? 600 : 500);
    PaintedText text = PaintedText::forWidget(this, style, m_label, 1);
    text.layout();
    // The chip drawn around its label is small; the tap target around it is
    // as tall as any other, which keeps the row of chips clear of the
    // explanation above and the divider below.
    const int chip = int(std::ceil(text.height())) + 8;
    // The 12 is 6 px on each side of the label, the same offsets paintEvent uses; the 8 added to
    // the chip's height is 4 px over and under it.
    return QSize(int(std::ceil(text.width())) + 12, std::max(chip, int(std::ceil(spacing().minTapTarget))));
}

// The part of the widget drawn as the chip, centred in the taller tap target: a label 20 high in a
// widget 44 high gives a box of 28 starting at 8. A widget lower than the chip caps the box at its
// own height.
QRectF MuteScopeChip::chipBox() const
{
    const TextStyle style = typography().body.withWeight(m_selected ? 600 : 500);
    PaintedText text = PaintedText::forWidget(this, style, m_label, 1);
    text.layout();
    const double h = std::min<double>(height(), std::ceil(text.height()) + 8);
    return QRectF(0, (height() - h) / 2, width(), h);
}

void MuteScopeChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    // Drawn in by half the 1.5 px selected border, so that the stroke is not cut off at the
    // widget's edge.
    const QRectF box = chipBox().adjusted(0.75, 0.75, -0.75, -0.75);
    if (m_selected)
        paintRoundedBox(p, box, 4, withAlpha(c.accent, 0.12), c.accent, 1.5);
    else
        paintRoundedBox(p, box, 4, QColor(Qt::transparent), c.hairlineFaint.value_or(c.hairline), elevation().hairlineWidth);
    if (isPressed() || isHovered())
        paintRoundedBox(p, box, 4, withAlpha(c.textPrimary, isPressed() ? 0.10 : 0.05));
    const TextStyle style = typography().body.withWeight(m_selected ? 600 : 500);
    PaintedText text = PaintedText::forWidget(this, style, m_label, 1, true);
    text.layout(std::max(0, width() - 12));
    text.paint(p, QPointF(6, (height() - text.height()) / 2), m_selected ? c.textPrimary : c.textSecondary);
}

SheetCard::SheetCard(QWidget *parent) : ThemedWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The sheet itself has no fill: the card is what shows.
    setDrawsOwnSheetSurface(this);
    m_column = new QVBoxLayout(this);
    // paintEvent insets the card by the same sheetMargin, so the children lie inside what is
    // painted.
    const int margin = int(sheetMargin(this));
    // The last option row is followed by 4 px of the card.
    m_column->setContentsMargins(margin, margin, margin, 2 * margin);
    m_column->setSpacing(0);
}

void SheetCard::addHeader(const QString &title, const QString &explanation, const QString &key)
{
    auto *header = new QVBoxLayout;
    const int inset = int(sheetInset(this));
    header->setContentsMargins(inset, inset, inset, int(spacing().xs));
    header->setSpacing(int(spacing().xs / 2));
    auto *heading = new SolvaneTextLabel(title, key + QStringLiteral("-title"), &VorantisTypography::title,
                                         &VorantisColors::textPrimary, this);
    setAccessibleRole(heading, QAccessible::Heading); // the sheet's name
    header->addWidget(heading);
    auto *body = new SolvaneTextLabel(explanation, key + QStringLiteral("-explanation"),
                                      &VorantisTypography::body, &VorantisColors::textSecondary, this);
    body->setWordWrap(true);
    header->addWidget(body);
    m_column->addLayout(header);
}

void SheetCard::addDivider()
{
    m_column->addWidget(new SheetDivider(this));
}

// Hands back an empty column for the caller to fill. The rows sit in a widget of their own because
// the arrow-key handling is installed on that group, apart from the rest of the sheet.
QVBoxLayout *SheetCard::addChoices(const QString &key)
{
    auto *group = new QWidget(this);
    group->setObjectName(key);
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(m_column->spacing());
    moveFocusWithArrows(group);
    m_column->addWidget(group);
    return rows;
}

void SheetCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    // The extra half pixel puts a thin border on pixel centres, where an antialiased 1 px line
    // stays sharp.
    const double m = sheetMargin(this) + 0.5;
    const QRectF card = QRectF(rect()).adjusted(m, m, -m, -m);
    paintRoundedBox(p, card, elevation().radiusCard, c.surfaceVariant, c.hairlineFaint.value_or(c.hairline),
                    elevation().hairlineWidth);
}

// ---- the sheet

AlarmMuteSheet::AlarmMuteSheet(Alert alert, std::function<QDateTime()> now, QWidget *parent)
    : SheetCard(parent), m_alert(std::move(alert)), m_now(std::move(now))
{
    setObjectName(QStringLiteral("alarm-mute-sheet"));
    QVBoxLayout *column = this->column();
    addHeader(kMuteSheetTitle, kMuteSheetExplanation, QStringLiteral("alarm-mute"));

    // Without equipment there is only the rule to mute, so no chips are made; choose tests both
    // pointers for that case.
    if (const std::optional<QString> equipment = muteEquipmentOf(m_alert)) {
        // The scopes are one choice of two, apart from the ends.
        auto *scopes = new QWidget(this);
        scopes->setObjectName(QStringLiteral("alarm-mute-scopes"));
        chooseWithArrows(scopes);
        auto *chips = new QHBoxLayout(scopes);
        const int inset = int(sheetInset(this));
        chips->setContentsMargins(inset, 0, inset, int(spacing().xs));
        chips->setSpacing(int(spacing().xs));
        // This chip starts selected, so m_scope has to start as the rule for the sheet to send
        // what it shows.
        m_rule = new MuteScopeChip(
            QStringLiteral("Just this alarm"), true, [this] { choose(AlertMuteScope::rule); }, scopes);
        m_rule->setObjectName(QStringLiteral("alarm-mute-scope-rule"));
        // Direction marks are made inert for the chip's label alone; the request takes the raw
        // equipment label through muteRequestFor, since unmuteTargets looks mutes up by it.
        m_equipment = new MuteScopeChip(
            QStringLiteral("All ") + withInertDirections(*equipment), false,
            [this] { choose(AlertMuteScope::equipment); }, scopes);
        m_equipment->setObjectName(QStringLiteral("alarm-mute-scope-equipment"));
        chips->addWidget(m_rule);
        chips->addWidget(m_equipment);
        chips->addStretch(1);
        column->addWidget(scopes);
    }
    addDivider();
    QVBoxLayout *ends = addChoices(QStringLiteral("alarm-mute-options"));
    int index = 0;
    // Only the labels of this first reading are used: in a sheet opened at 10:00 and tapped at
    // 10:20, "1 hour" ends at 11:20.
    for (const MuteEndOption &option : alarmMuteDurations(m_now())) {
        const QString label = option.label;
        auto *row = new SheetOptionRow(
            label,
            [this, label] {
                // The end is read again at the tap: the sheet may have stood open a while.
                for (const MuteEndOption &o : alarmMuteDurations(m_now()))
                    if (o.label == label)
                        close(o.until);
            },
            this);
        row->setObjectName(QStringLiteral("alarm-mute-option-%1").arg(index++));
        ends->addWidget(row);
    }
}

// What each row would send if tapped now, built by the same muteRequestFor call as a real tap; the
// ends move with the clock between calls.
std::vector<MuteRequest> AlarmMuteSheet::offered() const
{
    std::vector<MuteRequest> out;
    for (const MuteEndOption &o : alarmMuteDurations(m_now()))
        out.push_back(muteRequestFor(m_alert, m_scope, o.until));
    return out;
}

void AlarmMuteSheet::choose(AlertMuteScope scope)
{
    m_scope = scope;
    if (m_rule)
        m_rule->setSelected(scope == AlertMuteScope::rule);
    if (m_equipment)
        m_equipment->setSelected(scope == AlertMuteScope::equipment);
}

void AlarmMuteSheet::close(const QDateTime &until)
{
    // The variant must hold a MuteRequest, the type showAlarmMuteSheet asks the bottom sheet for.
    closeModal(this, QVariant::fromValue(muteRequestFor(m_alert, m_scope, until)));
}

QCoro::Task<> showAlarmMuteSheet(QWidget *contextWidget, reactive::Container &container, Alert alert)
{
    QPointer<QWidget> context(contextWidget);
    if (!context)
        co_return;
    bool demo = false;
    // A demo session is turned away before the sheet opens; if the provider cannot be read, the
    // session is taken as a real one.
    try {
        demo = container.read(demoSessionProvider);
    } catch (...) {
        demo = false;
    }
    if (demo) {
        showSnackBar(context, kMuteDemoRefusal, std::chrono::seconds(4));
        co_return;
    }
    ModalBuilder builder = [alert](QWidget *parent) -> QWidget * {
        return new AlarmMuteSheet(
            alert, [] { return QDateTime::currentDateTimeUtc(); }, parent);
    };
    const std::optional<MuteRequest> request =
        co_await showSolvaneBottomSheet<MuteRequest>(context, std::move(builder));
    // No request means the sheet closed without a choice; if the widget has gone meanwhile,
    // nothing is sent either.
    if (!request || !context)
        co_return;
    const std::optional<QString> failed = co_await muteAlarmForMe(container, *request);
    // By now the write is over, so a widget gone here costs only the message.
    if (failed && context)
        showSnackBar(context, *failed);
}

QCoro::Task<> unmuteAlarmForMe(QWidget *contextWidget, reactive::Container &container, Alert alert)
{
    QPointer<QWidget> context(contextWidget);
    // No sheet is awaited first, so the widget matters only for the message, and a null one still
    // lets the un-mute run.
    const std::optional<QString> failed = co_await liftAlarmMutesForMe(container, std::move(alert));
    if (failed && context)
        showSnackBar(context, *failed);
}

} // namespace vo::alert_screens
