#pragma once
// The threshold-breach band's own widgets: the explainer beside the entries,
// the "SHOW 2 MORE" disclosure, the dashed outline's frame, a hairline rule
// and the holder of one entry.
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/overview/dashed_outline_painter.h"

#include <QString>

class QHBoxLayout;

namespace vo {
class SectionCountPill;
}

namespace vo::overview {

class BandText;
class BandIcon;
class OutlineOverlay;

// A hairline rule, horizontal or vertical.
class HairlineRule final : public ThemedWidget {
public:
    HairlineRule(Qt::Orientation orientation, QWidget *parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Qt::Orientation m_orientation;
};

// The explainer: the title with the count, and why these are set apart.
class BreachExplainer final : public ThemedWidget {
public:
    explicit BreachExplainer(QWidget *parent);
    void setCount(int count);
    int count() const;

protected:
    void appearanceChanged() override;

private:
    void restyle();

    QWidget *m_heading;
    BandText *m_title;
    SectionCountPill *m_pill;
    QWidget *m_gap;
    QHBoxLayout *m_line;
    BandIcon *m_icon;
    BandText *m_caption;
};

// "SHOW 2 MORE" with a chevron: flips the disclosure.
class AmberDisclosure final : public SolvaneControl {
public:
    explicit AmberDisclosure(QWidget *parent);
    void set(const QString &text, bool expanded);
    QString text() const { return m_text; }
    bool expanded() const { return m_expanded; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *e) override;

private:
    double iconPx() const;
    QString m_text;
    bool m_expanded = false;
};

// The frame inside the dashed outline: keeps the outline over everything it holds.
class OutlineFrame final : public ThemedWidget {
public:
    explicit OutlineFrame(QWidget *parent);
    DashedOutlinePainter outlinePainter() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void childEvent(QChildEvent *e) override;

private:
    OutlineOverlay *m_overlay = nullptr;
};

// An entry with its bottom gap; its object name is the entry's key.
class BreachBandItem final : public ThemedWidget {
public:
    BreachBandItem(const QString &key, bool card, QWidget *parent);
    bool isCard() const { return m_card; }
    QWidget *inner() const { return m_inner; }
    void setInner(QWidget *w);

protected:
    void appearanceChanged() override;

private:
    void restyle();
    bool m_card;
    QWidget *m_inner = nullptr;
};

} // namespace vo::overview
