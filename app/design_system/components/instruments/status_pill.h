#pragma once

// The one colouring rule of the small status indicators, and the pill and dot that
// use it. A red band colour floods its surface so an alarm reads as a solid
// red block; any other colour is a light tint with a faint border and text
// graded for contrast; high contrast draws plain surface, text and a heavy border.

#include "app/design_system/theme/themed_widget.h"

#include <optional>

namespace vo {

struct StatusRecipe {
    QColor fill;
    QColor foreground; // text and glyphs on the fill
    std::optional<BorderSide> border;
    bool flooded = false; // the fill is the status colour itself

    bool operator==(const StatusRecipe &) const = default;

    // `surface` is what the tint is seen over (the card surface when none).
    static StatusRecipe resolve(const VorantisTheme &theme, const QColor &color, bool flood = true,
                                std::optional<QColor> surface = std::nullopt);
    static StatusRecipe resolve(const QWidget *context, const QColor &color, bool flood = true,
                                std::optional<QColor> surface = std::nullopt);
    // A state without a status colour.
    static StatusRecipe neutral(const VorantisTheme &theme, bool loud);
    static StatusRecipe neutral(const QWidget *context, bool loud);
};

enum class StatusEmphasis { calm, loud }; // a calm indicator never floods

// The exact alarm or deep alarm red of the palette; one bit off is not red.
bool isRedBandColor(const QColor &color, const VorantisColors &colors);

// A capsule with an upper-case word.
class StatusPill : public ThemedWidget {
    Q_OBJECT
public:
    StatusPill(const QString &text, const QColor &color, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setColor(const QColor &color);
    void setEmphasis(StatusEmphasis emphasis);
    // The colour the pill sits on, for grading its text (the card surface when none).
    void setSurface(std::optional<QColor> surface);
    // What assistive technology reads; the text when none.
    void setSemanticLabel(std::optional<QString> label);

    StatusRecipe recipe() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void sync();

    QString m_text;
    QColor m_color;
    StatusEmphasis m_emphasis = StatusEmphasis::loud;
    std::optional<QColor> m_surface;
    std::optional<QString> m_semanticLabel;
};

// A plain coloured disc.
class StatusDot : public ThemedWidget {
    Q_OBJECT
public:
    StatusDot(const QColor &color, double size, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    double m_size;
};

} // namespace vo
