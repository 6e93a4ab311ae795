/*
 * Puts a child widget in a margin-free container that changes the type its subtree sees: one
 * container provides a fixed text scale, the other sets a theme whose typography comes from
 * wallMountHero(). The theme container derives in its constructor, then again on appearance
 * changes and under a new parent, and its cache skips the work while the surrounding theme is the
 * same object.
 */
#include "app/features/overview/board_type_scale.h"

#include "app/design_system/theme/text_scale.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vo::overview {

// ---- BoardTextScale ----

BoardTextScale::BoardTextScale(double factor, QWidget *content, QWidget *parent)
    : QWidget(parent), m_factor(factor), m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    TextScale::provide(this, factor);
}

// ---- WallMountHeroTheme ----

struct WallMountHeroTheme::Cache {
    std::weak_ptr<const VorantisTheme> source;
    const VorantisTheme *sourceAddress = nullptr;
    ThemePtr derived;
};

WallMountHeroTheme::WallMountHeroTheme(QWidget *hero, QWidget *parent)
    : QWidget(parent), m_hero(hero), m_cache(std::make_unique<Cache>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (hero)
        layout->addWidget(hero);
    onAppearanceChanged(this, [this] { derive(); });
    derive();
}

WallMountHeroTheme::~WallMountHeroTheme() = default;

bool WallMountHeroTheme::event(QEvent *event)
{
    // Moved under another theme: derive from that one.
    if (event->type() == QEvent::ParentChange)
        derive();
    return QWidget::event(event);
}

void WallMountHeroTheme::derive()
{
    // The theme around us, not our own.
    const QWidget *above = parentWidget();
    // Reading our own theme here would apply wallMountHero() to its own result.
    ThemePtr ambient = above ? themeOf(above) : applicationTheme();
    if (!ambient)
        ambient = applicationTheme();
    if (!ambient || !ambient->typography)
        return;
    // The address alone is not enough: a new theme can be allocated where a freed one stood, so
    // the weak pointer must still be alive too.
    if (m_cache->derived && m_cache->sourceAddress == ambient.get() && !m_cache->source.expired())
        return;
    auto theme = std::make_shared<VorantisTheme>(*ambient);
    theme->typography = std::make_shared<const VorantisTypography>(ambient->typography->wallMountHero());
    m_cache->source = ambient;
    m_cache->sourceAddress = ambient.get();
    m_cache->derived = theme;
    // The cache is filled first, so a derive() set off by this call returns early.
    setTheme(this, theme);
}

} // namespace vo::overview
