#pragma once

// Opens the run sheet when the overview is reached with a run in its location
// ("/?commandRun=<id>", where a push message about a command result leads),
// once per run, and afterwards takes the run out of the location so that the
// sheet does not open again.

#include "app/design_system/theme/themed_widget.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace reactive {
class Container;
}

namespace vo {

class CommandResultLanding final : public ThemedWidget {
    Q_OBJECT
public:
    CommandResultLanding(reactive::Container &container, QString site, std::optional<QString> runId,
                         QWidget *parent = nullptr);

    // What it shows, unchanged; a previous child is deleted.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    const QString &site() const { return m_site; }
    // A new run id from the location; one that is absent, names no single
    // run ("", ".", "..") or was opened last opens nothing.
    void setRunId(std::optional<QString> runId);
    const std::optional<QString> &lastOpened() const { return m_lastOpened; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool wantsToOpen() const;
    void maybeOpen();
    static QCoro::Task<> open(QPointer<CommandResultLanding> self, QString runId);

    reactive::Container &m_container;
    QString m_site;
    std::optional<QString> m_runId;
    std::optional<QString> m_lastOpened;
    bool m_openPending = false;
    bool m_openWhenShown = false;
    QPointer<QWidget> m_child;
};

} // namespace vo
