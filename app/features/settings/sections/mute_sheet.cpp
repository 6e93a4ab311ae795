/*
 * Shows the sheet that asks how long to silence this device. Each fixed option closes the modal
 * with its end time, counted from the moment the sheet opened; the last row opens a date picker
 * first and closes with the end of the chosen day. The sheet mutes nothing itself: the time only
 * goes back as the modal's result.
 */
#include "app/features/settings/sections/mute_sheet.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/icons/icon_font.h"
#include "app/features/settings/sections/device_mute.h"
#include "lib/async/spawn.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr double kMuteGlyphSize = 18;

} // namespace

MuteOptionRow::MuteOptionRow(QString label, QWidget *parent)
    : SolvaneControl(parent), m_label(std::move(label))
{
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Adds up the same parts that paintEvent() lays out. If lg were 16 and md 12, a label 100 wide
// would ask for 32 + 18 + 12 + 100 = 162. Rounding up keeps a fractional width from falling short
// and eliding the label.
QSize MuteOptionRow::sizeHint() const
{
    const QFontMetricsF metrics(typography().body.font());
    const double width = spacing().lg * 2 + kMuteGlyphSize + spacing().md + metrics.horizontalAdvance(m_label);
    const double height = std::max(spacing().minTapTarget, metrics.height() + spacing().md * 2);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void MuteOptionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (isHovered() || isPressed())
        p.fillRect(box, colors().surfaceVariant);
    const double x = spacing().lg;
    icons::paintIcon(p, QRectF(x, (box.height() - kMuteGlyphSize) / 2, kMuteGlyphSize, kMuteGlyphSize), icons::bellOff,
                     kMuteGlyphSize, colors().textTertiary);
    p.setFont(typography().body.font());
    p.setPen(colors().textPrimary);
    const double gap = spacing().md;
    // What is left after both margins, the glyph and the gap: in a row 162 wide with that same
    // spacing, 162 - 32 - 18 - 12 = 100, just the label's width. In a narrower row the label ends
    // in an ellipsis.
    const QRectF text(x + kMuteGlyphSize + gap, 0, box.width() - x * 2 - kMuteGlyphSize - gap, box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetricsF(p.font()).elidedText(m_label, Qt::ElideRight, text.width()));
}

MuteSheetBody::MuteSheetBody(QDateTime now, QWidget *parent)
    : ThemedWidget(parent), m_now(std::move(now)), m_body(new SolvaneModalBody(this))
{
    setObjectName(QStringLiteral("mute-sheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    m_body->setTitle(QStringLiteral("Mute notifications"));
    m_body->addParagraph(
        QStringLiteral("Silence all alert push on this device. It turns back on automatically "
                       "when the time is up — no need to remember."));
    m_body->addContent(new SolvaneRowDivider);
    int index = 0;
    for (const MuteOption &option : muteOptions(m_now)) {
        auto *row = new MuteOptionRow(option.label);
        row->setObjectName(QStringLiteral("mute-option-%1").arg(index++));
        const QDateTime end = option.end;
        row->setOnActivate([this, end] { closeModal(this, QVariant(end)); });
        m_body->addContent(row);
    }
    auto *pick = new MuteOptionRow(QStringLiteral("Pick a date…"));
    pick->setObjectName(QStringLiteral("mute-option-pick-date"));
    pick->setOnActivate([this] { pickDate(); });
    m_body->addContent(pick);
    m_body->addGap(int(spacing().sm));
}

QSize MuteSheetBody::sizeHint() const
{
    return m_body->sizeHint();
}

int MuteSheetBody::heightForWidth(int width) const
{
    return m_body->heightForWidth(width);
}

void MuteSheetBody::pickDate()
{
    // The lambda has no captures because run is destroyed when pickDate() returns, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine's frame; captures
    // are not.
    auto run = [](QPointer<MuteSheetBody> self, QDateTime now) -> QCoro::Task<> {
        // Whole days of the user's calendar.
        const QTimeZone zone = SolvaneFormats::localZone();
        QDateTime first = now.toTimeZone(zone);
        // 604,800 seconds are 7 days of 86,400, so a sheet opened on 1 March starts the picker on
        // 8 March; 31,536,000 are 365 such days and set the latest date.
        QDateTime initial = now.addSecs(604'800).toTimeZone(zone);
        QDateTime last = now.addSecs(31'536'000).toTimeZone(zone);
        QString help = QStringLiteral("Mute until");
        QWidget *context = self.data();
        const std::optional<QDate> day = co_await showSolvaneDatePicker(
            context, std::move(first), std::move(help), std::move(initial), std::move(last));
        // Leaving the picker without a date keeps the sheet open, so another option can still be
        // chosen.
        if (!day || !self)
            co_return;
        closeModal(self, QVariant(muteEndOfDay(*day, zone)));
    };
    async::spawn(run(QPointer<MuteSheetBody>(this), m_now), QStringLiteral("mute-date"));
}

} // namespace vo

#include "moc_mute_sheet.cpp"
