/*
 * Provides the widgets that surround a list of people: a search field, placeholder rows, note rows
 * and a retry row. The search field reports typing and clearing through callbacks and leaves the
 * filtering to its owner. While the people are not there yet, peopleListPending() looks at
 * viewAsUsersProvider and returns either placeholders or a retry row, whose button invalidates
 * that provider. Sizes are mostly multiples of the theme's spacing unit, so the painted shapes and
 * the layout margins have to be changed together.
 */
#include "app/features/admin/people_search_field.h"

#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/icons/icon_font.h"
#include "app/core/error/team_error_text.h"
#include "app/features/admin/admin_glyph.h"
#include "app/features/admin/orbend_admin_client.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace vo {

namespace {

// These code points lie in Unicode's private use area and show as icons only in the icon font. Any
// text that uses one needs that font set, as the clear button does.
constexpr char16_t kSearchGlyph = 0xE151;
constexpr char16_t kClearGlyph = 0xE1B2;
constexpr char16_t kWarningGlyph = 0xE1AF;

// Stands in for a person while loading, painted as a circle with two bars beside it. It is hidden
// from assistive technology because the holder made by viewAsSkeletonRows() announces the loading
// once for all rows.
class SkeletonRow final : public ThemedWidget {
public:
    explicit SkeletonRow(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("view-as-skeleton-row"));
        hideFromAccessibility(this);
    }
    QSize sizeHint() const override
    {
        // With u = 4 and a minimum tap target of 44, the hint is 120 wide and max(44, 20) + 8 = 52
        // high.
        const double u = spacing().xs;
        return QSize(int(30 * u), int(std::max(spacing().minTapTarget, 5 * u) + 2 * u));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors().neutralFill);
        const double u = spacing().xs;
        const double x0 = spacing().lg;
        const double cy = height() / 2.0;
        p.drawEllipse(QRectF(x0, cy - 2.5 * u, 5 * u, 5 * u));
        const double bx = x0 + 5 * u + 2 * u;
        const double barH = 1.5 * u;
        // Centres the two bars and the gap between them as one block. With u = 4 a bar is 6 high
        // and the block 16, so the first bar starts 8 above the centre and the second ends 8 below
        // it.
        const double top = cy - (2 * barH + u) / 2;
        p.drawRoundedRect(QRectF(bx, top, 18 * u, barH), barH / 2, barH / 2);
        p.drawRoundedRect(QRectF(bx, top + barH + u, 10 * u, barH), barH / 2, barH / 2);
    }
};

} // namespace

PeopleSearchField::PeopleSearchField(const QString &fieldKey, const QString &clearKey, const QString &query,
                                     std::function<void(const QString &)> onChanged, std::function<void()> onClear,
                                     QWidget *parent)
    : ThemedWidget(parent)
{
    // The plain key goes to the inner line edit, so a lookup by fieldKey finds the input and not
    // this frame.
    setObjectName(fieldKey + QStringLiteral("-field"));
    auto *row = new QHBoxLayout(this);
    const double u = spacing().xs;
    // The left margin keeps the text clear of the search icon, which paintEvent() draws from 2u to
    // 7u. Moving or resizing the icon there means changing this sum as well.
    row->setContentsMargins(int(2 * u + 5 * u), 0, int(u), 0);
    row->setSpacing(int(u));
    m_edit = new QLineEdit(query, this);
    m_edit->setObjectName(fieldKey);
    m_edit->setPlaceholderText(QStringLiteral("Search by name or email"));
    m_edit->setFrame(false);
    m_edit->setFont(typography().body.font());
    m_edit->setAccessibleName(QStringLiteral("Search by name or email"));
    // The field's own box is painted here; the input draws only its text.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors().textPrimary);
    palette.setColor(QPalette::PlaceholderText, colors().textTertiary);
    m_edit->setPalette(palette);
    m_edit->setAutoFillBackground(false);
    row->addWidget(m_edit, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(clearKey);
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFont(icons::iconFont(18));
    m_clear->setText(QString(QChar(kClearGlyph)));
    m_clear->setFixedSize(int(spacing().minTapTarget - 2 * u), int(spacing().minTapTarget - 2 * u));
    row->addWidget(m_clear);
    // Sets the clear button's first visibility for a prefilled query, so it has to come after
    // m_clear is created.
    setQuery(query);
    // textEdited fires for the user's edits, not for setText() or clear(). Code that changes the
    // text through edit() gets no onChanged and has to call setQuery() itself.
    connect(m_edit, &QLineEdit::textEdited, this, [this, onChanged](const QString &text) {
        setQuery(text);
        if (onChanged)
            onChanged(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this, onClear] {
        // Clearing here emits no textEdited, so the button is hidden by hand and the owner hears
        // onClear in place of onChanged. The input is already empty when onClear runs. The
        // callback must leave this field alive, since the focus goes back to the input afterwards.
        m_edit->clear();
        setQuery(QString());
        if (onClear)
            onClear();
        m_edit->setFocus();
    });
    setFixedHeight(int(spacing().minTapTarget));
}

// Does not touch the text in the input. A query of spaces counts as not empty, so the button shows
// for it.
void PeopleSearchField::setQuery(const QString &query)
{
    m_clear->setVisible(!query.isEmpty());
}

QSize PeopleSearchField::sizeHint() const
{
    return QSize(int(60 * spacing().xs), int(spacing().minTapTarget));
}

void PeopleSearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path. The half-pixel inset keeps a one-pixel border inside the
    // widget, where it would otherwise be cut in half at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_edit->hasFocus() ? colors().accent : colors().border, elevation().hairlineWidth));
    p.setBrush(colors().surfaceVariant);
    p.drawRoundedRect(box, elevation().radiusChip, elevation().radiusChip);
    const double u = spacing().xs;
    icons::paintIcon(p, QRectF(2 * u, (height() - 5 * u) / 2, 5 * u, 5 * u), kSearchGlyph, 18, colors().textTertiary);
}

QWidget *peopleSearchLine(PeopleSearchField *field, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *pad = new QVBoxLayout(line);
    const VorantisSpacing &s = voSpacing(line);
    pad->setContentsMargins(int(s.lg), int(s.md), int(s.lg), int(s.xs));
    // The line becomes the field's parent and deletes it along with itself, whatever parent the
    // field had before.
    field->setParent(line);
    pad->addWidget(field);
    return line;
}

QWidget *peopleListPending(reactive::Container &container, QWidget *parent)
{
    const auto &users = container.read(viewAsUsersProvider);
    // Anything but an error gives placeholders, even a list that has loaded, so callers should ask
    // for this widget only while they have no people to show.
    if (!users.hasError())
        return viewAsSkeletonRows(3, parent);
    // The retry callback keeps this pointer, so the container has to outlive the row.
    reactive::Container *c = &container;
    return new ViewAsRetryRow(QStringLiteral("Couldn't load people"), teamErrorText(users.error()),
                              QStringLiteral("Retry loading people"), [c] { c->invalidate(viewAsUsersProvider); },
                              parent);
}

QWidget *peopleNoteRow(const QString &text, const QString &key, QWidget *parent)
{
    auto *row = new SolvaneSettingRow(text, parent);
    row->setObjectName(key);
    row->setKind(SolvaneRowKind::readOnly);
    return row;
}

// Expects the caller to have trimmed the query; spaces alone would be reported as a search without
// a match.
QString peopleNoMatchText(const QString &trimmedQuery)
{
    return trimmedQuery.isEmpty() ? QStringLiteral("No one to pick from") : viewAsNoMatch(trimmedQuery);
}

QWidget *viewAsSkeletonRows(int count, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("view-as-skeleton"));
    holder->setAccessibleName(QStringLiteral("Loading"));
    holder->setAccessibleDescription(QStringLiteral("Loading"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Dividers go between rows only: three rows get two dividers, and a count of zero leaves the
    // holder empty.
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            column->addWidget(new SolvaneRowDivider(holder));
        column->addWidget(new SkeletonRow(holder));
    }
    return holder;
}

ViewAsRetryRow::ViewAsRetryRow(const QString &title, const QString &errorText, const QString &retryLabel,
                               std::function<void()> onRetry, QWidget *parent)
    : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("view-as-retry-row"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, int(spacing().lg), 0);
    layout->setHorizontalSpacing(int(3 * spacing().xs));
    layout->setVerticalSpacing(0);
    m_row = new SolvaneSettingRow(title, this);
    m_row->setKind(SolvaneRowKind::readOnly);
    m_row->setSubtitle(errorText);
    m_row->setLeading(new AdminGlyph(kWarningGlyph, 20, &VorantisColors::warning));
    m_button = new SolvaneButton(QStringLiteral("Try again"), this);
    m_button->setObjectName(QStringLiteral("view-as-retry"));
    m_button->setVariant(SolvaneButtonVariant::secondary);
    m_button->setSemanticLabel(retryLabel);
    m_button->setOnPressed(std::move(onRetry));
    layout->addWidget(m_row, 0, 0);
    // The button starts in the second column to agree with m_beside, which starts as true. If the
    // two differed, resizeEvent() could take the layout for correct and leave the button in the
    // wrong place.
    layout->addWidget(m_button, 0, 1, Qt::AlignVCenter);
}

void ViewAsRetryRow::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    const bool beside = width() >= 420;
    // Work is needed only when the width crosses the limit, for example from 420 to 419. Returning
    // early spares a new layout pass on every other resize.
    if (beside == m_beside)
        return;
    m_beside = beside;
    // The cast relies on the constructor having installed a QGridLayout.
    auto *layout = static_cast<QGridLayout *>(this->layout());
    // Takes the button out of its old cell without deleting it, so that it can be added to the new
    // one.
    layout->removeWidget(m_button);
    if (beside)
        layout->addWidget(m_button, 0, 1, Qt::AlignVCenter);
    else
        layout->addWidget(m_button, 1, 0, Qt::AlignRight | Qt::AlignTop);
    layout->setVerticalSpacing(beside ? 0 : int(spacing().xs));
    // Stacking changes the height the row needs, so the parent layout has to ask for its size
    // again.
    updateGeometry();
}

} // namespace vo
