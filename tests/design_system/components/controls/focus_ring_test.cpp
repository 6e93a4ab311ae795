// The keyboard focus ring drawn whole around a control whose parent hugs it
// (a title row, a list as wide as its rows), following the moves of the
// containers between them; scrolled content keeps its ring in the viewport,
// and a container that places its children by hand is left alone.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_header.h"
#include "app/design_system/components/controls/time_range_control.h"
#include "app/design_system/theme/theme_access.h"
#include "tests/design_system/components/controls/controls_fixture.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using namespace vo;

class FocusRing : public vo::test::ControlsTest {
protected:
    SolvaneButton *focusedButton(QWidget *parent)
    {
        auto *button = new SolvaneButton(QStringLiteral("Close"), parent);
        button->setOnPressed([] {});
        button->resize(button->sizeHint());
        return button;
    }
    void focusByKeyboard(SolvaneButton *button)
    {
        UiContext::current().setKeyboardFocusMode(true);
        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // The window as drawn.
    QImage drawn()
    {
        QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        window->render(&image);
        return image;
    }
    // The ring's colour in the middle of each of its four sides.
    static void expectWhole(const QImage &image, const QRect &control, const QColor &ring)
    {
        // The 2-wide border lies 2 outside the control: its middle is 1 inside the outline.
        const QRect outline = control.adjusted(-2, -2, 2, 2);
        const QPoint c = outline.center();
        const std::vector<std::pair<const char *, QPoint>> sides{{"left", {outline.left() + 1, c.y()}},
                                                                 {"right", {outline.right(), c.y()}},
                                                                 {"top", {c.x(), outline.top() + 1}},
                                                                 {"bottom", {c.x(), outline.bottom()}}};
        for (const auto &[side, at] : sides) {
            const QColor got = image.pixelColor(at);
            EXPECT_LE(std::abs(got.red() - ring.red()) + std::abs(got.green() - ring.green()) +
                          std::abs(got.blue() - ring.blue()),
                      24)
                << side << " at " << at.x() << "," << at.y() << ": " << got.name().toStdString();
        }
    }
};

TEST_F(FocusRing, IsWholeAroundAControlItsParentHugs)
{
    struct Case {
        const char *name;
        QPoint inParent; // where the button sits in its container
        QSize extra;     // the container beyond the button's size
    };
    const std::vector<Case> cases{
        {"a container as big as the control", {0, 0}, {0, 0}},
        {"the control in a container's corner", {0, 0}, {40, 0}},
        {"the control at a container's far end", {40, 0}, {40, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        setTheme(window.get(), vorantisTheme(AppearanceMode::dark));
        auto *column = new QWidget(window.get());
        column->setGeometry(20, 20, 360, 160);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(30, 40, 0, 0);
        auto *row = new QWidget;
        SolvaneButton *button = focusedButton(row);
        row->setFixedSize(button->size() + c.extra);
        button->move(c.inParent);
        layout->addWidget(row, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        showWindow();
        focusByKeyboard(button);
        ASSERT_TRUE(button->focusRingShown());
        const QRect inWindow(button->mapTo(window.get(), QPoint()), button->size());
        const QColor ring = voEffects(button).focusBorder.color;
        expectWhole(drawn(), inWindow, ring);

        // It follows when a container between them moves.
        layout->setContentsMargins(42, 48, 0, 0);
        QApplication::processEvents();
        ASSERT_EQ(row->pos(), QPoint(42, 48));
        expectWhole(drawn(), QRect(button->mapTo(window.get(), QPoint()), button->size()), ring);
    }
}

// The time-range strip in the header: a segment's ring is drawn on all four
// sides, not cut to its left and right edges by the strip it stands in.
TEST_F(FocusRing, IsWholeAroundATimeRangeSegmentInTheHeader)
{
    window->resize(1200, 120);
    auto *header = new SolvaneHeader(window.get());
    header->setGeometry(0, 0, 1200, header->height());
    auto *range = new TimeRangeControl(TimeRangeControlVariant::expanded);
    range->setPresets(standardTimeRangePresets());
    range->setActiveId(QStringLiteral("24h"));
    range->setOnSelected([](const TimeRangePreset &) {});
    header->setTrailing({range});
    showWindow();
    for (const char *key : {"solvane-time-range-segment-1h", "solvane-time-range-segment-24h",
                            "solvane-time-range-segment-1y"}) {
        SCOPED_TRACE(key);
        auto *segment = window->findChild<SolvaneControl *>(QString::fromLatin1(key));
        ASSERT_NE(segment, nullptr);
        UiContext::current().setKeyboardFocusMode(true);
        segment->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(segment->focusRingShown());
        expectWhole(drawn(), QRect(segment->mapTo(window.get(), QPoint()), segment->size()),
                    voEffects(segment).focusBorder.color);
    }
}

// A page host that gives every child of its own its whole size (as a router's
// does) would take a ring for one of its pages.
TEST_F(FocusRing, DoesNotClimbIntoAContainerThatPlacesItsChildrenByHand)
{
    class FillsEveryChild final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void resizeEvent(QResizeEvent *) override
        {
            for (QObject *child : children())
                if (auto *w = qobject_cast<QWidget *>(child))
                    w->setGeometry(rect());
        }
    };
    auto *host = new FillsEveryChild(window.get());
    host->setGeometry(20, 20, 300, 120);
    auto *page = new QWidget(host);
    page->setGeometry(host->rect());
    SolvaneButton *button = focusedButton(page);
    showWindow();
    focusByKeyboard(button);
    ASSERT_TRUE(button->focusRingShown());
    EXPECT_EQ(button->focusRing()->parentWidget(), page);
    host->resize(280, 100);
    EXPECT_EQ(page->size(), QSize(280, 100));
    EXPECT_EQ(button->focusRing()->parentWidget(), page);
}

TEST_F(FocusRing, StaysInsideTheViewportOfScrolledContent)
{
    auto *area = new QScrollArea(window.get());
    area->setGeometry(20, 20, 300, 120);
    auto *content = new QWidget;
    SolvaneButton *button = focusedButton(content);
    content->resize(button->size());
    area->setWidget(content);
    showWindow();
    focusByKeyboard(button);
    ASSERT_TRUE(button->focusRingShown());
    QWidget *host = button->focusRing()->parentWidget();
    EXPECT_TRUE(host == area->viewport() || area->viewport()->isAncestorOf(host))
        << "scrolled out of view, the ring goes with its control";
}

} // namespace
