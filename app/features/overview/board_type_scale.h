#pragma once

// The wall board's type: a fixed text scale for its content, and the hero's
// wall-mount type scale.

#include <QWidget>

#include <memory>

namespace vo::overview {

// Scales the text of its content by a fixed factor, replacing any scaling
// the user or the platform asked for (1.3 for the board body, 1.25 for the
// freshness cluster, 1 for the eruption card).
class BoardTextScale final : public QWidget {
    Q_OBJECT
public:
    BoardTextScale(double factor, QWidget *content, QWidget *parent = nullptr);
    double factor() const { return m_factor; }
    QWidget *content() const { return m_content; }

private:
    double m_factor;
    QWidget *m_content;
};

// Gives the hero the wall-mount type scale (larger section titles), derived
// again only when the ambient typography changes.
class WallMountHeroTheme final : public QWidget {
    Q_OBJECT
public:
    explicit WallMountHeroTheme(QWidget *hero, QWidget *parent = nullptr);
    ~WallMountHeroTheme() override;
    QWidget *hero() const { return m_hero; }

protected:
    bool event(QEvent *event) override;

private:
    void derive();
    QWidget *m_hero;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace vo::overview
