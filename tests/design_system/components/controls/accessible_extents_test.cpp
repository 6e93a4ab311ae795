// What a screen reader is told of where things are: a row scrolled out of
// its list's viewport is visible but not showing, and every box is in the
// screen's own pixels, which under a scale factor are not the widgets'.

#include "app/design_system/components/controls/solvane_accessible.h"
#include "tests/design_system/components/controls/controls_fixture.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <vector>

namespace accessible_extents_test {

using namespace vo;

// Qt's own interface for a widget, as it would be without this layer's.
struct QtsOwnInterface : QAccessibleWidget {
    using QAccessibleWidget::QAccessibleWidget;
    ~QtsOwnInterface() override = default;
};

class AccessibleExtents : public vo::test::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        installAccessibleInterfaces();
    }
    // A list 200 high of ten rows 60 high: the even ones are controls, the
    // odd ones plain rows that hold a label.
    QScrollArea *list()
    {
        auto *area = new QScrollArea(window.get());
        area->setGeometry(20, 20, 300, 200);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < 10; ++i) {
            auto *row = new QWidget(content);
            row->setFixedHeight(60);
            if (i % 2 == 0) {
                setAccessibleRole(row, QAccessible::Button);
                row->setAccessibleName(QStringLiteral("Row %1").arg(i));
            } else {
                labels.push_back(new QLabel(QStringLiteral("Row %1").arg(i), row));
                labels.back()->setGeometry(8, 20, 200, 20);
            }
            column->addWidget(row);
            rows.push_back(row);
        }
        area->setWidget(content);
        // The last row scrolls a strip of its own (a bank of bars).
        inner = new QScrollArea(rows.back());
        inner->setGeometry(0, 0, 200, 60);
        inner->setWidget(new QWidget);
        return area;
    }
    static QAccessible::State stateOf(QWidget *w)
    {
        return QAccessible::queryAccessibleInterface(w)->state();
    }

    std::vector<QWidget *> rows;
    std::vector<QLabel *> labels;
    QScrollArea *inner = nullptr;
};

TEST_F(AccessibleExtents, RowsScrolledOutOfTheirListAreVisibleButNotShowing)
{
    QScrollArea *area = list();
    showWindow();
    struct Look {
        const char *when;
        int scrolledTo;
        std::vector<bool> showing;       // per row
        std::vector<bool> labelsShowing; // per odd row, whose label lies 20 to 40 down it
    };
    const std::vector<Look> looks{
        {"at the top: rows 0 to 3 (the fourth in part, without its label)",
         0,
         {1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0}},
        {"scrolled by 250: rows 4 to 7 (the first and last in part)",
         250,
         {0, 0, 0, 0, 1, 1, 1, 1, 0, 0},
         {0, 0, 1, 1, 0}},
        {"at the end", 400, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1}},
    };
    for (const Look &look : looks) {
        SCOPED_TRACE(look.when);
        area->verticalScrollBar()->setValue(look.scrolledTo);
        QApplication::processEvents();
        for (size_t i = 0; i < rows.size(); ++i) {
            const QAccessible::State s = stateOf(rows[i]);
            EXPECT_FALSE(s.invisible) << "row " << i << " is still there to be read";
            EXPECT_EQ(!s.offscreen, look.showing[i]) << "row " << i;
        }
        for (size_t i = 0; i < labels.size(); ++i) {
            const QAccessible::State s = stateOf(labels[i]);
            EXPECT_FALSE(s.invisible);
            EXPECT_EQ(!s.offscreen, look.labelsShowing[i]) << "the label of row " << 2 * i + 1;
        }
        EXPECT_EQ(!stateOf(inner).offscreen, look.showing.back()) << "the strip in the last row";
    }
    // What the list holds is out of view with it when the list is folded away.
    area->verticalScrollBar()->setValue(0);
    area->resize(300, 0);
    QApplication::processEvents();
    EXPECT_TRUE(stateOf(rows[0]).offscreen);
    EXPECT_FALSE(stateOf(area->widget()).invisible);
    EXPECT_TRUE(stateOf(area->widget()).offscreen) << "the list's content";
}

// Run again under QT_SCALE_FACTOR=1.5 (the "controls-scaled" test), where
// Qt's own interface reports the widgets' pixels.
TEST_F(AccessibleExtents, BoxesAreInTheScreensPixelsAsAReaderMeasuresThem)
{
    window->move(40, 30);
    list();
    showWindow();
    const qreal factor = window->windowHandle()->devicePixelRatio();
    if (const QByteArray asked = qgetenv("QT_SCALE_FACTOR"); !asked.isEmpty()) {
        ASSERT_DOUBLE_EQ(factor, asked.toDouble());
    }
    const QPoint origin = window->windowHandle()->screen()->geometry().topLeft();
    const auto inScreenPixels = [&](const QRect &r) {
        const QPointF topLeft = QPointF(origin) + QPointF(r.topLeft() - origin) * factor;
        return QRect(topLeft.toPoint(), r.size() * factor);
    };
    for (QWidget *w : {rows[0], rows[1], static_cast<QWidget *>(labels[0]), window.get()}) {
        SCOPED_TRACE(w->accessibleName().toStdString());
        QtsOwnInterface qtsOwn(w);
        ASSERT_FALSE(qtsOwn.rect().isEmpty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->rect(), inScreenPixels(qtsOwn.rect()));
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rows[1])->rect().size(),
              QSize(rows[1]->width(), 60) * factor);
    // A point a reader asks about comes back to the widgets' own.
    const QPoint inRow = rows[1]->mapToGlobal(QPoint(8, 10));
    EXPECT_EQ(fromAccessibleScreenPoint(rows[1], inScreenPixels(QRect(inRow, QSize(1, 1))).topLeft()), inRow);
}

} // namespace accessible_extents_test
