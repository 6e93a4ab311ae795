#pragma once

// The snack bar of a window: one short message at the bottom of the window,
// above its content and its modals. A newer message replaces the one shown.
// Callers that wait before they report an outcome take the host first and
// keep it in a QPointer, so the message still shows when their screen closed.

#include "app/design_system/theme/themed_widget.h"

#include <QPointer>
#include <QString>

#include <chrono>

namespace vo {

class SolvaneSnackHost : public ThemedWidget {
    Q_OBJECT
public:
    // The host of the window that holds `anchor`, made on first use; none without an anchor.
    static SolvaneSnackHost *of(QWidget *anchor);

    void show(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    void hideMessage();
    QString text() const { return m_text; }
    bool isShowing() const { return !m_text.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SolvaneSnackHost(QWidget *window);
    void place();

    QString m_text;
    quint64 m_generation = 0;
};

// Shows a message on the snack bar of anchor's window.
void showSnackBar(QWidget *anchor, const QString &text,
                  std::chrono::milliseconds duration = std::chrono::seconds(4));

} // namespace vo
