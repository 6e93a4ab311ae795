// Roles given to painted controls and labels reach a screen reader: a label
// made a heading after it took its text is read as a heading named by that
// text, and a tip written as markup (so that it wraps) describes a control
// in plain words, not at all when it only repeats the name.

#include "app/design_system/components/controls/plain_tool_tip.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/tokens/colors.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace accessible_roles_test {

using namespace vo;

std::unique_ptr<SolvaneTextLabel> label(const QString &text)
{
    return std::make_unique<SolvaneTextLabel>(text, QStringLiteral("label"), &VorantisTypography::title,
                                              &VorantisColors::textPrimary);
}

TEST(AccessibleRoles, ALabelMadeAHeadingIsReadAsOne)
{
    auto title = label(QStringLiteral("Mark it up"));
    setAccessibleRole(title.get(), QAccessible::Heading);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(title.get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Heading);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Mark it up"));
    title->setText(QStringLiteral("Mark it up again"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Mark it up again"));
    title->setAccessibleName(QStringLiteral("Markup"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Markup")) << "a name given wins over the text";
}

TEST(AccessibleRoles, ATipDescribesInPlainWords)
{
    QWidget w;
    setAccessibleRole(&w, QAccessible::StaticText);
    w.setAccessibleName(QStringLiteral("Tank levels"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&w);
    w.setToolTip(plainToolTip(QStringLiteral("Tank levels")));
    EXPECT_EQ(a->text(QAccessible::Description), QString()) << "the tip only repeats the name";
    w.setToolTip(plainToolTip(QStringLiteral("Levels of tanks 1 < 3")));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Levels of tanks 1 < 3"));
    w.setAccessibleDescription(QStringLiteral("Three tanks"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Three tanks"));
}

} // namespace accessible_roles_test
