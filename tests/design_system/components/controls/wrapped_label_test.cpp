// A wrapped label answers its measures from what was measured before: the
// answers must be the ones a label set up alike gives, for every text, font
// and width, and never an answer kept for another text or font.

#include "app/design_system/components/controls/wrapped_label.h"
#include "tests/design_system/components/controls/controls_fixture.h"

namespace {

using namespace vo;

struct WrappedLabelMeasures : vo::test::ControlsTest {};

void expectSameMeasures(const WrappedLabel &kept, const QString &what)
{
    QLabel plain(kept.text());
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(true);
    plain.setFont(kept.font());
    plain.setContentsMargins(kept.contentsMargins());
    plain.setIndent(kept.indent());
    EXPECT_EQ(kept.sizeHint(), plain.sizeHint()) << qPrintable(what);
    EXPECT_EQ(kept.minimumSizeHint(), plain.minimumSizeHint()) << qPrintable(what);
    for (int width : {0, 40, 120, 333, 900})
        EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width)) << qPrintable(what) << " at " << width;
}

TEST_F(WrappedLabelMeasures, AnswerAsAPlainLabelDoesAndFollowTheirTextFontAndMargins)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("This site"),
        QStringLiteral("Everything a manager can do, plus shelve alarms for the whole site and manage the "
                       "people who use it."),
        QStringLiteral("Averyveryveryverylongwordwithoutanyplacetobreakitatall and more"),
    };
    WrappedLabel label;
    // Asked twice: the second answer comes from what the first measured.
    for (int round = 0; round < 2; ++round)
        for (const QString &text : texts) {
            label.setText(text);
            expectSameMeasures(label, text);
        }
    label.setText(texts[2]);
    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.6);
    label.setFont(larger);
    expectSameMeasures(label, QStringLiteral("larger font"));
    label.setContentsMargins(12, 4, 30, 4);
    expectSameMeasures(label, QStringLiteral("with margins"));
    label.setIndent(18);
    expectSameMeasures(label, QStringLiteral("indented"));
}

} // namespace
