// Exceptions never cross into Qt's event loop: a throwing paint or click is
// reported through the one unhandled-error reporter and the process goes on.

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/theme/ui_context.h"
#include "lib/async/guarded.h"
#include "lib/async/spawn.h"

#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vo;

namespace {

// Collects what reaches the reporter while it lives.
struct Reports {
    QStringList contexts;
    QStringList messages;
    Reports()
    {
        // The lambda holds this object's address, so the object must stay in place while it is
        // installed. Both lists grow together, so the same index in each belongs to one report.
        async::setErrorReporter([this](std::exception_ptr e, const QString &context) {
            contexts << context;
            messages << async::describe(e);
        });
    }
    // Installing an empty reporter takes away the lambda before the lists it writes to are gone.
    ~Reports() { async::setErrorReporter({}); }
};

// Counts before it throws, so paints is the number of attempts and not of completed paints.
class ThrowingPainter final : public ThemedWidget {
public:
    // The object name ends up in the report's context, which the test compares as "paint
    // throwing-painter".
    ThrowingPainter() { setObjectName("throwing-painter"); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        throw std::runtime_error("bad reading");
    }
};

} // namespace

TEST(QtBoundary, AThrowingPaintIsReportedAndTheWidgetStaysUsable)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // Declared before the widget, so it is destroyed after it and the reporter is in place for the
    // widget's whole life.
    Reports reports;
    ThrowingPainter widget;
    widget.resize(40, 30);
    widget.grab();
    // grab() renders at once without showing the widget. The second one proves that the first
    // throw left the widget able to paint again.
    widget.grab();
    EXPECT_EQ(widget.paints, 2);
    ASSERT_EQ(reports.contexts.size(), 2);
    EXPECT_EQ(reports.contexts.first(), "paint throwing-painter");
    EXPECT_TRUE(reports.messages.first().contains("bad reading"));
}

TEST(QtBoundary, AThrowingClickCallbackIsReported)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    Reports reports;
    SolvaneButton button("Acknowledge");
    button.setObjectName("solvane-ack");
    int calls = 0;
    // The count goes up before the throw, so two calls and two reports together show that the
    // first exception did not disable the button.
    button.setOnActivate([&] {
        ++calls;
        throw std::runtime_error("backend refused");
    });
    button.resize(160, 44);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(reports.contexts.size(), 2);
    EXPECT_EQ(reports.contexts.first(), "activate solvane-ack");
    EXPECT_TRUE(reports.messages.first().contains("backend refused"));
}

TEST(QtBoundary, GuardedSlotsReportAndGiveADefaultValue)
{
    Reports reports;
    // The label given here becomes the context of a report, and the wrapper keeps the lambda's int
    // result.
    auto slot = async::guarded("tap", [](int n) -> int {
        if (n < 0)
            throw std::invalid_argument("negative");
        return n * 2;
    });
    EXPECT_EQ(slot(4), 8);
    // The throw is swallowed and the caller gets a default int, 0, not the -2 that doubling would
    // give. The call with 4 returns 8 and reports nothing, so "tap" is listed once.
    EXPECT_EQ(slot(-1), 0);
    EXPECT_EQ(reports.contexts, QStringList{"tap"});
}
