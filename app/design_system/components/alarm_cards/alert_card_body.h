#pragma once

// What the alert card's files share: the body both variants lay out inside the
// shell (the list row and the focus card), the severity colours and the small
// pieces both bodies use. Only the alert card's own files include it.

#include "app/design_system/art/safety_glyph.h"
#include "app/design_system/components/alarm_cards/alarm_card_parts.h"
#include "app/design_system/components/alarm_cards/alert_card.h"
#include "app/design_system/icons/icon_font.h"

#include <QEvent>

#include <cmath>
#include <optional>

namespace vo::alert_card {

// From this width the focus card lays its evidence and actions beside the text.
inline constexpr double kFocusMedium = 560;
inline constexpr double kGlyph = 20;

struct SeverityColors {
    QColor color;
    QColor text;
};

inline SeverityColors severityColors(AlertSeverity severity, const VorantisColors &c)
{
    switch (severity) {
    case AlertSeverity::critical:
        return {c.alarm, c.alarmText};
    case AlertSeverity::warning:
        return {c.warning, c.warningText};
    case AlertSeverity::info:
        break;
    }
    return {c.info, c.info};
}

inline SafetySeverity safetyOf(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::critical:
        return SafetySeverity::critical;
    case AlertSeverity::warning:
        return SafetySeverity::warning;
    case AlertSeverity::info:
        break;
    }
    return SafetySeverity::info;
}

inline CardButtonLook flatLook(const QColor &fg, double radius)
{
    return CardButtonLook{fg, QColor(), QColor(), 1, radius};
}

// The shelving and mute line: the status icon, 3 px, a one-line caption.
inline void setChip(IconCaption *chip, const std::optional<QString> &text, const VorantisColors &c,
                    const VorantisTypography &t)
{
    chip->setVisible(text.has_value());
    if (text)
        chip->setContent(icons::bellOff, 15, c.textTertiary, 3,
                         {StyledRun{*text, t.caption, c.textSecondary}});
}

// The card's content inside the shell's insets, laid out by width.
class AlertBody : public ThemedWidget {
public:
    explicit AlertBody(QWidget *parent) : ThemedWidget(parent) {}
    virtual void refresh(const AlertCardProps &props) = 0;
    virtual double heightAt(double width) const = 0;
    virtual void layoutAt(double width) = 0;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(heightAt(width))); }

protected:
    void resizeEvent(QResizeEvent *) override { layoutAt(width()); }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest) {
            layoutAt(width());
            updateGeometry();
        }
        return ThemedWidget::event(e);
    }
};

AlertBody *newRowBody(QWidget *parent);
AlertBody *newFocusBody(QWidget *parent);

} // namespace vo::alert_card
