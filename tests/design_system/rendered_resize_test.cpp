// Qt sends the pending move and resize events of a window's hidden widgets
// whenever a part of the window is rendered (an opacity effect paints, a grab),
// with each receiver's updates off for its one event. Children a widget builds
// in that event still paint once it shows.

#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/ui_context.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace vo;

namespace {

class FilledPatch final : public QWidget {
public:
    explicit FilledPatch(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// Builds its content at its first resize, as screens that need their width do.
class BuiltOnResize final : public QWidget {
public:
    explicit BuiltOnResize(QWidget *parent = nullptr) : QWidget(parent) {}
    QWidget *content = nullptr;
    QWidget *inner = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        if (!content) {
            // Made parentless and placed after, as builders often do, with a
            // child of its own.
            content = new QWidget;
            inner = new FilledPatch(content);
            content->setParent(this);
        }
        content->setGeometry(QRect(QPoint(), event->size()));
        inner->setGeometry(content->rect());
    }
};

struct Window {
    QWidget root;
    QWidget *faded = new FilledPatch(&root);
    BuiltOnResize *hidden = new BuiltOnResize(&root);

    Window()
    {
        root.resize(200, 100);
        faded->setGeometry(0, 0, 200, 100);
        hidden->hide();
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
};

const std::function<void(Window &)> kRenders[] = {
    // A widget painting through an opacity effect.
    [](Window &w) {
        setFadeOpacity(w.faded, 0.5);
        w.root.repaint();
    },
    // A picture of the window (a field report's screenshot).
    [](Window &w) { (void)w.root.grab(); },
};

} // namespace

TEST(RenderedResize, ContentBuiltInAResizeSentWhileTheWindowRendersPaints)
{
    ScopedUiContext ui;
    for (const auto &render : kRenders) {
        Window w;
        w.hidden->setGeometry(0, 0, 120, 80); // pending while hidden
        render(w);
        ASSERT_TRUE(w.hidden->content) << "the resize came with the render";

        setFadeOpacity(w.faded, 1);
        w.faded->hide();
        w.hidden->show();
        EXPECT_TRUE(w.hidden->updatesEnabled());
        EXPECT_TRUE(w.hidden->content->updatesEnabled());
        EXPECT_TRUE(w.hidden->inner->updatesEnabled());
        // What the window shows is what the content draws.
        w.root.repaint();
        const QImage shown = w.root.grab().toImage();
        EXPECT_EQ(shown.pixelColor(60, 40), QColor(Qt::red));
        // And what assistive technology is told shows is drawn.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w.hidden->inner);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->state().invisible);
    }
}

// Updates switched off on purpose stay off through such a resize, and come
// back with the widget's own.
TEST(RenderedResize, UpdatesSwitchedOffOnPurposeStayOff)
{
    ScopedUiContext ui;
    Window w;
    w.hidden->setUpdatesEnabled(false);
    w.hidden->setGeometry(0, 0, 120, 80);
    (void)w.root.grab();
    ASSERT_TRUE(w.hidden->content);
    EXPECT_FALSE(w.hidden->updatesEnabled());
    EXPECT_FALSE(w.hidden->content->updatesEnabled());
    w.hidden->setUpdatesEnabled(true);
    EXPECT_TRUE(w.hidden->content->updatesEnabled());
    EXPECT_TRUE(w.hidden->inner->updatesEnabled());
}
