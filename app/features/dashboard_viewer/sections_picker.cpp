#include "app/features/dashboard_viewer/sections_picker.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/appearance.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vo {

namespace {

constexpr char16_t kShowingGlyph = 0xE0BA; // an open eye
constexpr char16_t kHiddenGlyph = 0xE0BB;  // a struck-through eye
constexpr double kSectionIcon = 18;
constexpr double kDialogWidth = 520;

TextStyle tileTitleStyle(const VorantisTypography &t)
{
    return t.body; // 15, weight 400
}

TextStyle stateWordStyle(const VorantisTypography &t)
{
    TextStyle s = t.micro; // 11, weight 400
    s.tabularFigures = true;
    return s;
}

// A text button: a leading glyph and a label in one colour, no frame.
class PickerTextButton : public SolvaneControl {
public:
    PickerTextButton(char16_t glyph, QWidget *parent) : SolvaneControl(parent), m_glyph(glyph)
    {
        setAccessibleRole(this, QAccessible::Button);
    }

    void setLabel(const QString &label)
    {
        m_label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    void setForeground(QColor VorantisColors::*color)
    {
        m_color = color;
        update();
    }
    void setEnabledAction(std::function<void()> action)
    {
        setAccessibleDisabled(this, !action);
        setOnActivate(std::move(action));
        update();
    }
    const QString &label() const { return m_label; }
    QColor foreground() const
    {
        // A disabled button is drawn faded.
        const QColor c = colors().*m_color;
        return isActivatable() ? c : withAlpha(c, 0.38);
    }
    // Centred in the full width, or at the start.
    void setCentred(bool centred) { m_centred = centred; }

    QSize sizeHint() const override
    {
        const double tap = spacing().minTapTarget;
        const double w = 12 + kSectionIcon + 8 + textWidth(typography().label, m_label, TextScale::of(this)) + 12;
        return QSize(int(std::ceil(std::max(tap, w))), int(std::ceil(tap)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fg = foreground();
        if (isActivatable() && isHovered())
            paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                            withAlpha(fg, isPressed() ? 0.16 : 0.08));
        const double natural = sizeHint().width();
        double x = m_centred ? std::max(0.0, (width() - natural) / 2) : 0.0;
        x += 12;
        icons::paintIcon(p, QRectF(x, (height() - kSectionIcon) / 2, kSectionIcon, kSectionIcon), m_glyph, kSectionIcon, fg);
        x += kSectionIcon + 8;
        paintTextLine(p, QRectF(x, 0, std::max(0.0, width() - x - 12), height()), typography().label, m_label,
                      fg, Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
    }
    void appearanceChanged() override
    {
        updateGeometry();
        SolvaneControl::appearanceChanged();
    }

private:
    char16_t m_glyph;
    QString m_label;
    QColor VorantisColors::*m_color = &VorantisColors::accent;
    bool m_centred = false;
};

// A scroll area as tall as its content, which gives way when the room is shorter.
class FittingScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget *w = widget();
        if (!w)
            return QScrollArea::sizeHint();
        const int h = w->hasHeightForWidth() ? w->heightForWidth(viewport()->width()) : -1;
        return QSize(w->sizeHint().width(), h > 0 ? h : w->sizeHint().height());
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

} // namespace

QString sectionsButtonLabel(int hidden)
{
    return hidden > 0 ? QStringLiteral("Sections · %1 hidden").arg(hidden) : QStringLiteral("Sections");
}

QString sectionsSummaryText(int hidden, int total)
{
    return hidden > 0 ? QStringLiteral("%1 of %2 sections are hidden.").arg(hidden).arg(total)
                      : QStringLiteral("Every section is showing.");
}

// ---- the button -------------------------------------------------------------

SectionsButton::SectionsButton(int hiddenCount, std::function<void()> onPressed, QWidget *parent)
    : SolvaneControl(parent), m_hidden(hiddenCount)
{
    setObjectName(QStringLiteral("sections-button"));
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(label());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnActivate(std::move(onPressed));
}

void SectionsButton::setHiddenCount(int hiddenCount)
{
    if (hiddenCount == m_hidden)
        return;
    m_hidden = hiddenCount;
    setAccessibleName(label());
    updateGeometry();
    update();
}

QColor SectionsButton::foreground() const
{
    return m_hidden > 0 ? colors().accent : colors().textSecondary;
}

QSize SectionsButton::sizeHint() const
{
    const double tap = spacing().minTapTarget;
    const double w = 8 + kSectionIcon + 8 + textWidth(typography().label, label(), TextScale::of(this)) + 8;
    return QSize(int(std::ceil(std::max(tap, w))), int(std::ceil(tap)));
}

void SectionsButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = foreground();
    if (isActivatable() && isHovered())
        paintRoundedBox(p, QRectF(rect()), elevation().radiusControl,
                        withAlpha(fg, isPressed() ? 0.16 : 0.08));
    double x = 8;
    icons::paintIcon(p, QRectF(x, (height() - kSectionIcon) / 2, kSectionIcon, kSectionIcon),
                     m_hidden > 0 ? kHiddenGlyph : kShowingGlyph, kSectionIcon, fg);
    x += kSectionIcon + 8;
    paintTextLine(p, QRectF(x, 0, std::max(0.0, width() - x - 8), height()), typography().label, label(), fg,
                  Qt::AlignLeft | Qt::AlignVCenter, TextScale::of(this));
}

void SectionsButton::appearanceChanged()
{
    updateGeometry();
    SolvaneControl::appearanceChanged();
}

// ---- a section --------------------------------------------------------------

SectionTile::SectionTile(Panel row, bool collapsed, SectionCounts counts, std::function<void()> onTap,
                         QWidget *parent)
    : SolvaneControl(parent), m_row(std::move(row)), m_collapsed(collapsed), m_counts(counts)
{
    setObjectName(QStringLiteral("section-tile-%1").arg(m_row.id));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setRingRadius(elevation().radiusCard);
    // One node for assistive technology: a toggle that is on while the section shows.
    setAccessibleRole(this, QAccessible::CheckBox);
    setAccessibleChecked(this, !m_collapsed);
    setAccessibleName(m_row.title + m_counts.semanticsSuffix());
    if (m_counts.hasChips()) {
        m_chips = new SectionCountChips(m_counts, this);
        m_chips->setAttribute(Qt::WA_TransparentForMouseEvents);
        hideFromAccessibility(m_chips);
    }
    setOnActivate(std::move(onTap));
}

QString SectionTile::stateWord() const
{
    return m_collapsed ? QStringLiteral("Hidden") : QStringLiteral("Showing");
}

double SectionTile::stateWordWidth() const
{
    return textWidth(stateWordStyle(typography()), stateWord(), TextScale::of(this));
}

QSize SectionTile::sizeHint() const
{
    const double scale = TextScale::of(this);
    const VorantisSpacing &s = spacing();
    double w = 16 + kSectionIcon + s.sm + textWidth(tileTitleStyle(typography()), m_row.title, scale);
    if (m_chips)
        w += s.xs + m_chips->sizeHint().width();
    w += s.xs + stateWordWidth() + 16;
    const double h =
        std::max(spacing().minTapTarget + 8, textHeight(tileTitleStyle(typography()), scale) + 8);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize SectionTile::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void SectionTile::placeChips()
{
    if (!m_chips)
        return;
    const QSize chips = m_chips->sizeHint();
    const double right = width() - 16 - stateWordWidth() - spacing().xs;
    const double left = 16 + kSectionIcon + spacing().sm;
    // The chips keep their size; the title gives way to them.
    const double x = std::max(left, right - chips.width());
    m_chips->setGeometry(
        QRectF(x, (height() - chips.height()) / 2.0, chips.width(), chips.height()).toAlignedRect());
}

void SectionTile::resizeEvent(QResizeEvent *)
{
    placeChips();
}

void SectionTile::appearanceChanged()
{
    updateGeometry();
    placeChips();
    SolvaneControl::appearanceChanged();
}

void SectionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VorantisColors &c = colors();
    const VorantisTypography &t = typography();
    const double scale = TextScale::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, elevation().radiusCard, c.surfaceVariant, c.hairline, elevation().hairlineWidth);
    if (isActivatable() && isHovered())
        paintRoundedBox(p, box, elevation().radiusCard, withAlpha(c.textPrimary, isPressed() ? 0.10 : 0.05));

    const double h = height();
    double x = 16;
    icons::paintIcon(p, QRectF(x, (h - kSectionIcon) / 2, kSectionIcon, kSectionIcon), m_collapsed ? kHiddenGlyph : kShowingGlyph,
                     kSectionIcon, m_collapsed ? c.textTertiary : c.textSecondary);
    x += kSectionIcon + spacing().sm;
    const double wordWidth = stateWordWidth();
    const double wordLeft = width() - 16 - wordWidth;
    const double titleRight = (m_chips ? m_chips->x() : wordLeft) - spacing().xs;
    paintTextLine(p, QRectF(x, 0, std::max(0.0, titleRight - x), h), tileTitleStyle(t), m_row.title,
                  m_collapsed ? c.textTertiary : c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, scale);
    paintTextLine(p, QRectF(wordLeft, 0, wordWidth + 1, h), stateWordStyle(t), stateWord(),
                  m_collapsed ? c.textTertiary : c.accent, Qt::AlignLeft | Qt::AlignVCenter, scale);
}

// ---- the picker -------------------------------------------------------------

SectionsPickerContent::SectionsPickerContent(std::vector<Panel> rows, IsRowCollapsed isCollapsed,
                                             SetRowCollapsed setCollapsed, SectionCountsFor countsFor,
                                             bool inDialog, QWidget *parent)
    : ThemedWidget(parent), m_rows(std::move(rows)), m_isCollapsed(std::move(isCollapsed)),
      m_setCollapsed(std::move(setCollapsed)), m_countsFor(std::move(countsFor)), m_inDialog(inDialog)
{
    setObjectName(QStringLiteral("sections-picker"));
    const VorantisSpacing &sp = spacing();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(int(sp.xl), int(sp.lg), int(sp.md), int(sp.xs));
    auto *title = new SolvaneTextLabel(QStringLiteral("Sections"), QStringLiteral("sections-picker-title"),
                                       &VorantisTypography::titleLarge, &VorantisColors::textPrimary, header);
    title->setAccessibleName(title->text());
    setAccessibleRole(title, QAccessible::Heading); // the dialog's name
    headerRow->addWidget(title, 1);
    if (m_inDialog) {
        auto *close = new SolvaneDialogCloseButton(header);
        close->setObjectName(QStringLiteral("sections-picker-close"));
        headerRow->addWidget(close);
    }
    column->addWidget(header);

    m_summary = new SolvaneTextLabel({}, QStringLiteral("sections-picker-summary"),
                                     &VorantisTypography::caption, &VorantisColors::textTertiary, this);
    m_summary->setContentsMargins(int(sp.xl), 0, int(sp.xl), int(sp.md));
    column->addWidget(m_summary);

    auto *scroll = new FittingScroll(this);
    scroll->setObjectName(QStringLiteral("sections-picker-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    // Half the smallest step above and below every tile.
    const int half = int(sp.xs / 2);
    m_listLayout->setContentsMargins(int(sp.md), half, int(sp.md), int(sp.sm) + half);
    m_listLayout->setSpacing(int(sp.xs));
    scroll->setWidget(m_list);
    m_list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto *showAll = new PickerTextButton(kShowingGlyph, this);
    showAll->setObjectName(QStringLiteral("sections-picker-show-all"));
    showAll->setLabel(QStringLiteral("Show all sections"));
    showAll->setCentred(true);
    showAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_showAll = showAll;
    auto *showAllRow = new QHBoxLayout;
    showAllRow->setContentsMargins(int(sp.lg), int(sp.xs), int(sp.lg), int(sp.md));
    showAllRow->addWidget(showAll);
    column->addLayout(showAllRow);

    rebuild();
}

int SectionsPickerContent::hiddenCount() const
{
    int hidden = 0;
    for (const Panel &row : m_rows)
        if (m_isCollapsed(row))
            ++hidden;
    return hidden;
}

QList<SectionTile *> SectionsPickerContent::tiles() const
{
    QList<SectionTile *> out;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto *tile = qobject_cast<SectionTile *>(m_listLayout->itemAt(i)->widget()))
            out.append(tile);
    return out;
}

QString SectionsPickerContent::summaryText() const
{
    return m_summary->text();
}

void SectionsPickerContent::toggle(const Panel &row)
{
    m_setCollapsed(row, !m_isCollapsed(row));
    rebuild();
}

void SectionsPickerContent::showAll()
{
    for (const Panel &row : m_rows)
        if (m_isCollapsed(row))
            m_setCollapsed(row, false);
    rebuild();
}

void SectionsPickerContent::rebuild()
{
    const int hidden = hiddenCount();
    m_summary->setText(sectionsSummaryText(hidden, int(m_rows.size())));
    m_summary->setAccessibleName(m_summary->text());

    // The tile under a tap is replaced on the next turn, not from inside it.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const Panel &row : m_rows) {
        auto *tile = new SectionTile(
            row, m_isCollapsed(row), m_countsFor(row), [this, row] { toggle(row); }, m_list);
        m_listLayout->addWidget(tile);
        // Shown now, not on the next turn, so the new state is there at once.
        tile->show();
    }
    auto *button = static_cast<PickerTextButton *>(m_showAll);
    if (hidden > 0)
        button->setEnabledAction([this] { showAll(); });
    else
        button->setEnabledAction({});
    updateGeometry();
}

QSize SectionsPickerContent::sizeHint() const
{
    return QSize(int(kDialogWidth), layout()->sizeHint().height());
}

QCoro::Task<> showSectionsPicker(QWidget *context, SectionCountsFor countsFor, IsRowCollapsed isCollapsed,
                                 SetRowCollapsed setCollapsed, std::vector<Panel> rows)
{
    if (!context)
        co_return;
    // The viewer's callbacks are used only while the viewer is there; its
    // going away closes the picker on the next turn.
    QPointer<QWidget> opener(context);
    IsRowCollapsed query = [opener, isCollapsed = std::move(isCollapsed)](const Panel &row) {
        return opener && isCollapsed(row);
    };
    SetRowCollapsed setter = [opener, setCollapsed = std::move(setCollapsed)](const Panel &row,
                                                                              bool collapsed) {
        if (opener)
            setCollapsed(row, collapsed);
    };
    SectionCountsFor counts = [opener, countsFor = std::move(countsFor)](const Panel &row) {
        return opener ? countsFor(row) : SectionCounts::zero;
    };
    // Builders are named, not temporaries inside co_await (GCC 12 destroys those twice).
    if (formFactorOf(context) == SolvaneFormFactor::compact) {
        ModalBuilder sheet = [rows, query, setter, counts](QWidget *parent) -> QWidget * {
            auto *handle = new SheetWithDismissHandle(parent);
            handle->setContent(new SectionsPickerContent(rows, query, setter, counts, false, handle));
            return handle;
        };
        co_await showSolvaneBottomSheet<QVariant>(context, std::move(sheet));
    } else {
        ModalBuilder page = [rows, query, setter, counts](QWidget *parent) -> QWidget * {
            auto *dialog = new SolvaneDialog(QSizeF(kDialogWidth, voSpacing(parent).dialogMaxHeight), parent);
            dialog->setChild(new SectionsPickerContent(rows, query, setter, counts, true, dialog));
            return dialog;
        };
        co_await showSolvaneDialog<QVariant>(context, std::move(page));
    }
}

} // namespace vo

#include "moc_sections_picker.cpp"
