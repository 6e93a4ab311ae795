// The code form without a feature: each look draws a code entry's state (an
// error, a notice, the wait for a new code, a call under way) in its own
// colours and keys, and passes on only what the state allows.

#include "app/design_system/components/controls/code_entry_flow.h"
#include "app/design_system/components/controls/code_entry_form.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/vorantis_theme.h"
#include "tests/support/find_by_key.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/snapshot.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vo::test {
namespace {

using Running = CodeEntryState::Running;

// Holds a function and not a finished look, so each test builds its own. The name goes into
// failure traces and picture names.
struct Preset {
    const char *name;
    CodeEntryLook (*look)();
};

const Preset kPresets[] = {
    {"second-factor", &CodeEntryLook::secondFactor},
    {"contact-method", &CodeEntryLook::contactMethod},
};

// The application's theme for as long as it lives: parts are made before they have a parent.
struct AppTheme {
    ThemePtr before = applicationTheme();
    AppTheme() { setApplicationTheme(vorantisTheme(AppearanceMode::dark)); }
    ~AppTheme() { setApplicationTheme(before); }
};

// A form inside a modal body, together with a record of what it passed on. The order of the
// members matters: the theme is set before any widget is made and is put back only after the
// window is gone. The callbacks hold a pointer to this object, so it must not be moved.
struct Drawn {
    AppTheme theme;
    CodeEntryLook look;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The window is the parent and deletes the body along with the form, so neither needs an owner
    // here.
    SolvaneModalBody &body = *new SolvaneModalBody(window.get());
    CodeEntryForm *form;
    QStringList did;

    explicit Drawn(CodeEntryLook l) : look(std::move(l))
    {
        body.setTitle(QStringLiteral("Check your phone"));
        body.addParagraph(QStringLiteral("We sent a 6-digit code."), SolvaneModalText::primary);
        form = new CodeEntryForm(&body, look, 6, QStringLiteral("Not now"));
        // The callbacks only write to the record and never change the state. The buttons therefore
        // stay as the last call to show left them, even after one was pressed.
        form->onSubmit = [this](const QString &typed) { did << QStringLiteral("submit ") + typed; };
        form->onResend = [this] { did << QStringLiteral("resend"); };
        form->onCancel = [this] { did << QStringLiteral("cancel"); };
        body.resize(420, body.heightForWidth(420));
        window->show();
    }

    SolvaneTextLabel *line(const QString &key) { return findByKey<SolvaneTextLabel>(&body, key); }
    SolvaneButton *button(const QString &key) { return findByKey<SolvaneButton>(&body, key); }

    QImage draw(const CodeEntryState &state, const QString &name)
    {
        // The state decides which lines are visible and so how tall the body is. It is shown
        // first, then the height for 420 is worked out again, and pending events are handled
        // before the picture is taken.
        form->show(state);
        body.resize(420, body.heightForWidth(420));
        QApplication::processEvents();
        return snapshot(&body, name);
    }

    // Pixels of `color` where the line is drawn.
    int inked(const QImage &image, SolvaneTextLabel *label, QColor VorantisColors::*color)
    {
        const QRectF at(label->mapTo(&body, QPoint(0, 0)), QSizeF(label->size()));
        return pixelsNear(image, at, voColors(&body).*color, 40);
    }
};

TEST(CodeEntryForm, EachLookDrawsTheLinesOfTheStateInItsOwnColours)
{
    for (const Preset &preset : kPresets) {
        SCOPED_TRACE(preset.name);
        Drawn d(preset.look());
        const CodeEntryLook &l = d.look;

        // Error, notice and cooldown are set together, so that their order and colours can be
        // compared in a single picture.
        CodeEntryState state;
        state.error = QStringLiteral("That code isn't right. 4 tries left.");
        state.notice = QStringLiteral("We sent a new code.");
        state.cooldown = 30;
        const QImage all = d.draw(state, QStringLiteral("code-entry-form-%1-lines").arg(preset.name));
        SolvaneTextLabel *cooldown = d.line(l.cooldownKey);
        SolvaneTextLabel *notice = d.line(l.noticeKey);
        SolvaneTextLabel *error = d.line(l.errorKey);
        ASSERT_TRUE(cooldown && notice && error);
        EXPECT_EQ(cooldown->text(), QStringLiteral("You can send a new code in 30s."));
        EXPECT_EQ(notice->text(), *state.notice);
        EXPECT_EQ(error->text(), *state.error);
        EXPECT_TRUE(cooldown->isVisible() && notice->isVisible() && error->isVisible());
        // The lines stand in the look's order under the field.
        EXPECT_LT(cooldown->y(), std::min(notice->y(), error->y()));
        // The cooldown comes first in both looks; which of the other two follows is up to the
        // look's flag.
        EXPECT_EQ(error->y() < notice->y(), l.errorAboveNotice);
        EXPECT_GT(d.inked(all, error, l.errorColor), 0);
        // Together with the check before it, this shows that the error colour is really on the
        // error line and does not also colour the notice.
        EXPECT_EQ(d.inked(all, notice, l.errorColor), 0);

        // The wait is over and nothing went wrong: only the field and the actions.
        const QImage none = d.draw(CodeEntryState{}, QStringLiteral("code-entry-form-%1-clear").arg(preset.name));
        EXPECT_FALSE(cooldown->isVisible() || notice->isVisible() || error->isVisible());
        // A hidden label keeps its last position, so the same area can be searched again. No trace
        // of the error colour may be left there.
        EXPECT_EQ(d.inked(none, error, l.errorColor), 0);
    }
}

TEST(CodeEntryForm, EachLookPassesOnOnlyWhatTheStateAllows)
{
    struct Case {
        const char *name;
        Running running;
        int cooldown;
        bool cancels, resends, checks;
    };
    // A cooldown of 12 blocks only the resend button, so a code that has already arrived can still
    // be checked. While either call is running, all three buttons are off, including cancel.
    const Case cases[] = {
        {"idle", Running::nothing, 0, true, true, true},
        {"resend-wait", Running::nothing, 12, true, false, true},
        {"checking", Running::check, 0, false, false, false},
        {"resending", Running::resend, 0, false, false, false},
    };
    for (const Preset &preset : kPresets) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(preset.name) + " " + c.name);
            Drawn d(preset.look());
            CodeEntryState state;
            state.running = c.running;
            state.cooldown = c.cooldown;
            d.draw(state, QStringLiteral("code-entry-form-%1-%2").arg(preset.name, c.name));
            SolvaneButton *cancel = d.button(d.look.cancelKey);
            SolvaneButton *resend = d.button(d.look.resendKey);
            SolvaneButton *check = d.button(d.look.checkKey);
            ASSERT_TRUE(cancel && resend && check);
            EXPECT_EQ(cancel->isEnabledButton(), c.cancels);
            EXPECT_EQ(resend->isEnabledButton(), c.resends);
            EXPECT_EQ(check->isEnabledButton(), c.checks);
            // One look spins the button whose call runs, the other the check for either.
            const bool busy = c.running != Running::nothing;
            EXPECT_EQ(resend->isLoading(), d.look.eachButtonSpins && c.running == Running::resend);
            // During a resend, a look with eachButtonSpins spins the resend button and leaves
            // check still. Without the flag, check spins and resend does not.
            EXPECT_EQ(check->isLoading(), d.look.eachButtonSpins ? c.running == Running::check : busy);

            // Typed with spaces, as a code may be pasted. The callback has to receive 123456, so
            // the form removes them before submitting.
            d.form->edit()->setText(QStringLiteral("12 34 56"));
            // Pressed in the order cancel, resend, check. The expected list below is built in the
            // same order, because the two are compared entry by entry.
            for (SolvaneButton *b : {cancel, resend, check})
                if (b->isEnabledButton())
                    b->activate();
            QStringList expected;
            if (c.cancels)
                expected << QStringLiteral("cancel");
            if (c.resends)
                expected << QStringLiteral("resend");
            if (c.checks)
                expected << QStringLiteral("submit 123456");
            EXPECT_EQ(d.did, expected);
        }
    }
}

TEST(CodeEntryForm, TheEmphasisMovesToANewCodeWhenTheOwnerAsks)
{
    Drawn d(CodeEntryLook::contactMethod());
    d.form->show(CodeEntryState{});
    SolvaneButton *resend = d.button(d.look.resendKey);
    SolvaneButton *check = d.button(d.look.checkKey);
    EXPECT_EQ(check->variant(), SolvaneButtonVariant::primary);
    EXPECT_EQ(resend->variant(), SolvaneButtonVariant::secondary);
    // The owner asks for this separately from the state, which stays the same. The two buttons
    // swap their variants, so there is still exactly one primary button among them.
    d.form->setNewCodeFirst(true);
    EXPECT_EQ(check->variant(), SolvaneButtonVariant::secondary);
    EXPECT_EQ(resend->variant(), SolvaneButtonVariant::primary);
}

} // namespace
} // namespace vo::test
