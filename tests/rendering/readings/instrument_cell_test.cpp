// The instrument cell shows the form that fits the height it is given, and
// builds again when a resize crosses a form boundary.

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/theme/theme_access.h"
#include "app/rendering/readings/instrument_cell.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace vo;

TEST(InstrumentCell, ShowsEachFormForItsHeight)
{
    // Counts the builder calls, so that a rebuild which leaves the same form in place would still
    // be noticed.
    int builds = 0;
    InstrumentCell cell({InstrumentDensity::comfortable, false}, QStringLiteral("Normal 0–80 · Alarm 80–100"),
                        [&](InstrumentForm form) {
                            ++builds;
                            auto *label = new QLabel(diagnosticText(form));
                            // The object name ties the built widget to the form it was asked for;
                            // the loop below compares it with the expected form.
                            label->setObjectName(diagnosticText(form));
                            return label;
                        });
    setTheme(&cell, vorantisTheme(AppearanceMode::dark));
    // A child reports itself visible only while its ancestors are shown, so the visibility check
    // below depends on this call.
    cell.show();
    struct Case {
        int height;
        InstrumentForm form;
    };
    const Case cases[] = {{200, InstrumentForm::comfortable},
                          {120, InstrumentForm::phone},
                          {80, InstrumentForm::stacked},
                          {40, InstrumentForm::ledger}};
    for (const auto &c : cases) {
        cell.resize(160, c.height);
        EXPECT_EQ(cell.form(), c.form) << c.height;
        ASSERT_TRUE(cell.content()) << c.height;
        EXPECT_EQ(cell.content()->objectName(), diagnosticText(c.form));
        EXPECT_TRUE(cell.content()->isVisible());
        // No event loop runs between the resizes, so an old label that merely waited for a
        // deferred deletion would still be counted here.
        EXPECT_EQ(cell.findChildren<QLabel *>().size(), 1) << "the previous form is gone";
    }
    const int before = builds;
    // Heights 40 and 45 both fall in the ledger range.
    cell.resize(160, 45);
    EXPECT_EQ(builds, before) << "the same form is not built again";
    EXPECT_EQ(cell.toolTip(), plainToolTip(QStringLiteral("Normal 0–80 · Alarm 80–100")));

    // High contrast sets type 1.2 times larger, so a phone tile needs more room.
    cell.resize(160, 110);
    EXPECT_EQ(cell.form(), InstrumentForm::phone);
    setTheme(&cell, vorantisTheme(AppearanceMode::highContrast));
    // The height moves by one pixel because Qt sends no resize event for an unchanged size.
    cell.resize(160, 111);
    EXPECT_EQ(cell.form(), InstrumentForm::stacked);
}

TEST(InstrumentCell, FailingBuilderLeavesTheCellEmpty)
{
    // The exception must stay inside the cell: one that escaped from the resize would fail the
    // test.
    InstrumentCell cell({InstrumentDensity::compact, true}, QString(),
                        [](InstrumentForm) -> QWidget * { throw std::runtime_error("no reading"); });
    setTheme(&cell, vorantisTheme(AppearanceMode::dark));
    cell.show();
    cell.resize(100, 100);
    EXPECT_EQ(cell.content(), nullptr);
    // The form follows from the height alone, so it is set even though no content could be built
    // for it.
    EXPECT_EQ(cell.form(), InstrumentForm::stacked);
    EXPECT_TRUE(cell.toolTip().isEmpty());
}

} // namespace
