#pragma once

// The pieces the field report composer builds its body from: the safety
// notice, the line shown while the screen is read, the reveal of what is
// attached, the thumbnail's picture, the tappable cards of the thumbnail and
// the problem categories, and the message field.

#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/field_report/field_report_composer_rules.h"

#include <QImage>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace vo {

class ReportGlyph;

namespace report_composer {

inline constexpr char16_t kMarkupGlyph = 0xE1F9;
inline constexpr char16_t kCheckedGlyph = 0xE06C;
inline constexpr char16_t kRefusedGlyph = 0xE077;

// Shows its one child moved down by a share of its height and faded, for the reveal.
class RevealBox final : public QWidget {
public:
    RevealBox(QWidget *child, QWidget *parent);
    void setProgress(double t);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    QWidget *m_child;
    double m_t = 1;
};

// The blue notice that reports never reach the plant.
class SafetyNotice final : public ThemedWidget {
public:
    explicit SafetyNotice(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
};

// The still heartbeat line while the screen is read.
class GatheringLine final : public ThemedWidget {
public:
    explicit GatheringLine(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The picture scaled to cover its box from the top, with rounded corners.
class ThumbPicture final : public ThemedWidget {
public:
    ThumbPicture(const QByteArray &png, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_image;
};

// A card that is one tap target; what it holds ignores the pointer.
class TapCard : public SolvaneControl {
public:
    explicit TapCard(QWidget *parent) : SolvaneControl(parent) {}
    void setSelected(bool selected);
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool m_selected = false;
};

// Lets the pointer through to the card under the widget.
void passThrough(QWidget *w);

// One problem category: a glyph, its title and what it means.
class CategoryRow final : public TapCard {
public:
    CategoryRow(const CategoryChoice &choice, QWidget *parent);
    void setChosen(bool chosen);

private:
    ReportGlyph *m_glyph;
    QLabel *m_title;
    QLabel *m_description;
};

// The typed words: two to four lines tall, 2000 characters at most.
class MessageField final : public ThemedWidget {
public:
    explicit MessageField(QWidget *parent);
    QPlainTextEdit *edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;
    void appearanceChanged() override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void restyle();
    void onChanged();
    void fitLines();
    void keepInView();
    QPlainTextEdit *m_edit;
    QPointer<QScrollArea> m_area;
};

} // namespace report_composer

} // namespace vo
