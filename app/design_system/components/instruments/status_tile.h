#pragma once

// A titled box with a status word, coloured through StatusRecipe. Expanded, it
// fills its height and fits the word as large as it goes; a word that would
// shrink below the fallback size wraps in the fallback style instead.

#include "app/design_system/components/instruments/status_pill.h"

namespace vo {

// How a word of w × h (large style) goes into a box W × H (unbounded: infinite).
struct FittedWordLayout {
    bool large = true; // one line in the large style at `scale`; else the fallback on two lines
    double scale = 1;
    bool operator==(const FittedWordLayout &) const = default;
};
FittedWordLayout fittedWordFor(double boxWidth, double boxHeight, double wordWidth, double wordHeight,
                               double largeSize, double fallbackSize);

class StatusTile : public ThemedWidget {
    Q_OBJECT
public:
    struct Content {
        QString title{};
        QString status{};
        QColor color{};
        bool hasData = true;
        bool stale = false;
        // With stale: the time of the data ("Data from 9:57 PM"), beside the title.
        std::optional<QString> staleText{};
        bool expand = false;
    };
    explicit StatusTile(Content content, QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }
    StatusRecipe recipe() const;
    // The word as drawn: upper case with data, as given without.
    QString word() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return !m_content.expand; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void sync();
    Content m_content;
};

} // namespace vo
