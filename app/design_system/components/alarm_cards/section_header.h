#pragma once

// The heading above a section of the plant overview and of the cards on it:
// a small upper-case title, an optional count in a pill whose tone says how
// serious the counted items are, an optional caption, and an optional action
// link at the right edge. The pill is usable on its own.

#include "app/design_system/components/controls/solvane_control.h"

#include <functional>
#include <optional>

namespace vo {

class CardButton;
class CardText;
class CardWrap;

enum class CountTone { neutral, critical, warning };

struct SectionCountPillLook {
    QColor fill;
    QColor foreground;
    std::optional<BorderSide> outline;
    bool operator==(const SectionCountPillLook &) const = default;
};
SectionCountPillLook sectionCountPillLook(const VorantisTheme &theme, CountTone tone);
// A stadium of at least 20 × 20 with 6 px at the sides: the size for a count.
QSizeF sectionCountPillSize(const VorantisTheme &theme, int count, double textScale);
void paintSectionCountPill(QPainter &p, const QSizeF &size, const VorantisTheme &theme, int count,
                           CountTone tone, double textScale);

class SectionCountPill : public ThemedWidget {
    Q_OBJECT
public:
    SectionCountPill(int count, CountTone tone, QWidget *parent = nullptr);
    void setCount(int count, CountTone tone);
    int count() const { return m_count; }
    CountTone tone() const { return m_tone; }
    SectionCountPillLook look() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_count;
    CountTone m_tone;
};

struct OverviewSectionHeaderProps {
    QString title; // in capitals, as callers write it
    SolvaneFormFactor formFactor = SolvaneFormFactor::large;
    std::optional<int> count = std::nullopt; // none: no pill
    CountTone tone = CountTone::neutral;
    std::optional<QString> caption = std::nullopt;
    std::optional<QString> actionLabel = std::nullopt; // given with onAction
    std::function<void()> onAction{};
    bool liveRegion = false;
};

class OverviewSectionHeader : public ThemedWidget {
    Q_OBJECT
public:
    explicit OverviewSectionHeader(OverviewSectionHeaderProps props, QWidget *parent = nullptr);

    void setProps(OverviewSectionHeaderProps props);
    const OverviewSectionHeaderProps &props() const { return m_props; }

    // "ACTIVE ALARMS" with 3 is spoken "Active alarms, 3".
    static QString semanticLabel(const QString &title, std::optional<int> count);
    QString semanticLabel() const { return semanticLabel(m_props.title, m_props.count); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;

private:
    void refresh();
    double arrange(double width, bool apply);

    OverviewSectionHeaderProps m_props;
    QWidget *m_heading;
    CardText *m_title;
    SectionCountPill *m_pill;
    CardText *m_caption;
    CardButton *m_action;
};

} // namespace vo
