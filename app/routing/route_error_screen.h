#pragma once

// The page for a location that matches nothing: what was asked for, why it
// may be gone, and a way back to the overview. Shown without the shell.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vo {

class RouteErrorScreen final : public QWidget {
    Q_OBJECT
public:
    RouteErrorScreen(const QString &location, std::function<void()> goHome, QWidget *parent = nullptr);

    static constexpr int kMaxWidth = 420;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyPalette();
    void elideLocation();

    QString m_location;
    QWidget *m_icon = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_locationLabel = nullptr;
    QLabel *m_body = nullptr;
    QPushButton *m_home = nullptr;
};

// The location text cut to at most `maxLines` lines of `width`, the last one
// ending in an ellipsis when the text is longer.
QString elideToLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace vo
