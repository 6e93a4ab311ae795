#pragma once

// The snack bar of a window: one message at the bottom of the window, the
// top layer of its overlay stack, above its content and its modals. A newer
// message replaces the one shown. Callers that wait before they report an
// outcome take the host first and keep it in a QPointer, so the message still
// shows when their screen closed. A message may carry one action ("Undo"): it
// then stays until the user uses the action or dismisses the message with
// its cross. A message wider than the window wraps onto more lines, never
// cut, and one too long to read in the time asked for stays long enough to
// be read.

#include "app/design_system/theme/themed_widget.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace async {
class TimerHandle;
class TimerSource;
} // namespace async

namespace vo {

class OverlayStack;
class PaintedText;

class SolvaneSnackHost : public ThemedWidget {
    Q_OBJECT
public:
    // The host of the window that holds `anchor`, made on first use; none without an anchor.
    static SolvaneSnackHost *of(QWidget *anchor);
    ~SolvaneSnackHost() override;

    struct Action {
        QString label;
        std::function<void()> run;
    };

    void show(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    // How long a message stays: the time asked for, or longer for a text
    // that takes longer to read (up to kLongestShown).
    static std::chrono::milliseconds shownFor(const QString &text, std::chrono::milliseconds asked);
    static constexpr std::chrono::milliseconds kLongestShown{15000};
    // Stays until the action is used or the message dismissed.
    void show(const QString &text, Action action);
    void hideMessage();
    QString text() const { return m_text; }
    // The message's lines as they are painted (one unless it wraps).
    QStringList shownLines() const;
    bool isShowing() const { return !m_text.isEmpty(); }
    // The label of the shown message's action; empty without one.
    QString actionLabel() const { return m_action.label; }
    // What a click on the action or on the cross does.
    void triggerAction();
    void dismiss() { hideMessage(); }

    // The timers that hide a message (the system's by default); kept, not owned.
    void setTimers(async::TimerSource *timers);

    // Where the window is: its screen and session, as the application names
    // them. A message that stays until it is put away (one with an action)
    // belongs to the place it was shown in and goes when the place changes;
    // one a caller made earlier, in a place left meanwhile, is not shown (see
    // showIn).
    void setPlace(const QString &place);
    QString currentPlace() const { return m_place; }
    // As show, unless the window has left `madeIn` since the caller took it.
    void showIn(const QString &madeIn, const QString &text, Action action);
    void showIn(const QString &madeIn, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class OverlayStack;
    explicit SolvaneSnackHost(OverlayStack *stack);
    void place();
    void present(const QString &text);
    QRectF actionRect() const;
    QRectF crossRect() const;
    QRectF textRect() const;

    QString m_text;
    QString m_place;
    std::unique_ptr<PaintedText> m_lines; // the message as laid out at the bar's width
    Action m_action;
    quint64 m_generation = 0;
    async::TimerSource *m_timers;
    std::shared_ptr<async::TimerHandle> m_hide;
};

// Shows a message on the snack bar of anchor's window.
void showSnackBar(QWidget *anchor, const QString &text,
                  std::chrono::milliseconds duration = std::chrono::seconds(4));

} // namespace vo
