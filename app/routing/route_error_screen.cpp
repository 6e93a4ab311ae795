/*
 * Lays out a centred column with an icon, a headline, the requested location, an explanation and a
 * home button. The constructor creates the widgets first, then applyPalette() gives them fonts and
 * colours, and does so again on each appearance change. The location is cut to two lines by hand,
 * from the full text kept in m_location, whenever the fonts or the width may have changed.
 */
#include "app/routing/route_error_screen.h"

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/tokens/font_files.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vo {

namespace {

// The icon font's magnifying glass; drawn by hand when the font is missing.
class SearchGlyph final : public QWidget {
public:
    // The size is read once here, while the colour is read on each paint, so a change of colours
    // needs no more than an update().
    explicit SearchGlyph(QWidget *parent) : QWidget(parent), m_family(iconFontFamily())
    {
        const int side = int(voSpacing(this).pageIcon);
        setFixedSize(side, side);
        setAccessibleName(QStringLiteral("Not found"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_family.isEmpty()) {
            QFont f(m_family);
            f.setPixelSize(height());
            p.setFont(f);
            p.setPen(voColors(this).textTertiary);
            p.drawText(rect(), Qt::AlignCenter, icons::glyph(icons::search));
            return;
        }
        const qreal s = width() / 24.0; // drawn on a 24-unit grid
        QPen pen(voColors(this).textTertiary, 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawEllipse(QPointF(11 * s, 11 * s), 8 * s, 8 * s);
        // The handle meets the circle's edge: on the diagonal, the edge lies at 11 + 8 × 0.707,
        // about 16.66 on both axes.
        p.drawLine(QPointF(21 * s, 21 * s), QPointF(16.65 * s, 16.65 * s));
    }

private:
    QString m_family;
};

} // namespace

// Lets QTextLayout break the text, then elides the last line together with all that did not fit. A
// text of 100 characters whose two lines end at 38 and 75 keeps its first line, and characters 38
// to 99 are elided into the second. Without a positive width the text comes back uncut; with a
// maxLines of 0 the result is empty.
QString elideToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    if (width <= 0 || text.isEmpty())
        return text;
    QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks inside a word when it must, since a location can be one long run without spaces.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line has no extent until its width is set, so its start and length are read after
        // this.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Appending the rest makes the last line too long for the width, which is what makes
    // elidedText() add the ellipsis.
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = fm.elidedText(lines.last() + text.mid(consumed), Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

RouteErrorScreen::RouteErrorScreen(const QString &location, std::function<void()> goHome, QWidget *parent)
    : QWidget(parent), m_location(location)
{
    setObjectName(QStringLiteral("route-error-screen"));
    setAutoFillBackground(true);

    const auto &sp = voSpacing(this);
    auto *column = new QWidget(this);
    column->setMaximumWidth(kMaxWidth);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_icon = new SearchGlyph(column);
    v->addWidget(m_icon, 0, Qt::AlignHCenter);
    v->addSpacing(int(5 * sp.xs));

    m_headline = new QLabel(QStringLiteral("This page doesn’t exist"), column);
    m_headline->setObjectName(QStringLiteral("route-error-headline"));
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setAlignment(Qt::AlignHCenter);
    m_headline->setWordWrap(true);
    v->addWidget(m_headline);
    v->addSpacing(int(sp.sm));

    m_locationLabel = new QLabel(column);
    m_locationLabel->setObjectName(QStringLiteral("route-error-location"));
    m_locationLabel->setTextFormat(Qt::PlainText); // the location comes from outside
    m_locationLabel->setAlignment(Qt::AlignHCenter);
    // The label's text may be cut, so the accessible name and the tooltip carry the whole
    // location. Word wrap stays off here, as the line breaks come from elideToLines().
    m_locationLabel->setAccessibleName(location);
    m_locationLabel->setToolTip(plainToolTip(location));
    v->addWidget(m_locationLabel);
    v->addSpacing(int(sp.md));

    m_body = new QLabel(
        QStringLiteral("The link may be stale, or the dashboard it pointed at may have been renamed."), column);
    m_body->setObjectName(QStringLiteral("route-error-body"));
    m_body->setTextFormat(Qt::PlainText);
    m_body->setAlignment(Qt::AlignHCenter);
    m_body->setWordWrap(true);
    v->addWidget(m_body);
    v->addSpacing(int(sp.xl));

    m_home = new QPushButton(QStringLiteral("Go to Overview"), column);
    m_home->setObjectName(QStringLiteral("route-error-home"));
    m_home->setAccessibleName(m_home->text());
    m_home->setFlat(true);
    // An empty goHome is allowed; the button then does nothing.
    connect(m_home, &QPushButton::clicked, this, [goHome = std::move(goHome)] {
        if (goHome)
            goHome();
    });
    v->addWidget(m_home, 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    // elideLocation() subtracts this same margin on both sides, so the two must change together.
    const int margin = int(sp.xl);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // Needs all the widgets above, since it writes to them without checking for null.
    applyPalette();
    onAppearanceChanged(this, [this] { applyPalette(); });
}

void RouteErrorScreen::applyPalette()
{
    const auto &colors = voColors(this);
    const auto &type = voType(this);
    m_headline->setFont(type.title.font());
    // A copy, so the theme's own style keeps its figures and family.
    TextStyle small = type.bodySmall;
    small.tabularFigures = true;
    small.family = kInterTabularFamily;
    m_locationLabel->setFont(small.font());
    m_body->setFont(type.body.font());

    QPalette tertiary = m_locationLabel->palette();
    tertiary.setColor(QPalette::WindowText, colors.textTertiary);
    m_locationLabel->setPalette(tertiary);
    QPalette secondary = m_body->palette();
    secondary.setColor(QPalette::WindowText, colors.textSecondary);
    m_body->setPalette(secondary);

    // Accent-tinted outline button: accent text and border on a 16 % accent fill.
    QColor fill = colors.accent;
    fill.setAlphaF(0.16);
    m_home->setMinimumHeight(qRound(voSpacing(this).minTapTarget));
    // The fill is written with its alpha (HexArgb); HexRgb would drop it and make the button
    // solid.
    m_home->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1;"
                                         " border-radius: 8px; padding: 0 20px; }")
                              .arg(colors.accent.name(QColor::HexRgb), fill.name(QColor::HexArgb)));
    m_icon->update();
    // Comes after the fonts are set, because the line breaks are measured with the label's font.
    elideLocation();
}

void RouteErrorScreen::elideLocation()
{
    // With an xl of 24, a screen 400 px wide leaves 352 px and one 1000 px wide is held to 420.
    // When nothing is left, the full 420 is used, as a width of 0 would return the text uncut.
    const int width = std::min(kMaxWidth, std::max(0, this->width() - 2 * int(voSpacing(this).xl)));
    // Starts from m_location, not from the label's text, so a wider screen brings back what was
    // cut.
    m_locationLabel->setText(elideToLines(m_location, m_locationLabel->font(), width > 0 ? width : kMaxWidth, 2));
}

void RouteErrorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideLocation();
}

} // namespace vo

#include "moc_route_error_screen.cpp"
