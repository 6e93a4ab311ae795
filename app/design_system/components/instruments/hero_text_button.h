#pragma once

// A line of text of the plant-health banner with an optional mark before it
// (the verdict) or after it (the details link); a button when it has an action.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/instruments/kardel_hero_state.h"

#include <QColor>

#include <functional>
#include <optional>
#include <vector>

namespace vo {

class HeroTextButton final : public SolvaneControl {
public:
    HeroTextButton(const QString &key, QWidget *parent);

    void setContent(std::vector<hero_text::Span> spans, HeroMark mark, double markSize, const QColor &color,
                    int maxLines);
    void setTappable(std::function<void()> onTap);
    // A line the tool tip adds under the text (what its figures count).
    void setNote(const QString &note);
    const QString &text() const { return m_plain; }

    double markWidth() const;
    double naturalWidth() const;
    // The hero asks on every paint; the text is laid out again only for a
    // new width, scale or content.
    double heightAt(double width, double minHeight) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void syncToolTip();
    std::vector<hero_text::Span> m_spans;
    QString m_plain;
    QString m_note;
    HeroMark m_mark = HeroMark::none;
    double m_markSize = 18;
    QColor m_color;
    int m_maxLines = 1;
    struct Measured {
        double width = 0;
        double scale = 0;
        double height = 0;
    };
    mutable std::optional<Measured> m_measured;
};

} // namespace vo
