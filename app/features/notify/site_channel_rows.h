#pragma once

// The small rows that tell and switch how alarms of one site reach the user,
// sized for a settings card: one verdict for the site, push to the app on or
// off, text messages on or off, and the one-line error under a row. The two
// switch rows show the document they are given (their parent follows the
// site's routing and hands each new one on) and run their own writes.

#include "app/core/sites/site.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/notify/notify_self.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace reactive {
class Container;
}

namespace vo {

class SiteNotifyFlows;
class SolvaneSettingRow;
class SolvaneSwitchRow;
class SolvaneTextLabel;

// One line of text in the small body type and the attention colour, with a
// gap of one spacing unit below it.
class InlineError final : public ThemedWidget {
    Q_OBJECT
public:
    InlineError(const QString &message, const QString &key = QStringLiteral("inline-error"),
                QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;

private:
    SolvaneTextLabel *m_text;
};

// "Alerts at <site>" with the site's verdict; keyed "site-verdict-row".
class ContactMethodsVerdictRow final : public ThemedWidget {
    Q_OBJECT
public:
    ContactMethodsVerdictRow(reactive::Container &container, Site site, QWidget *parent = nullptr);
    SolvaneSettingRow *row() const { return m_row; }

private:
    void render();

    reactive::Container &m_container;
    Site m_site;
    SolvaneSettingRow *m_row;
};

// "Push to the Vorantis app": a switch where push works here, a read-only row
// where it cannot be changed or read. The row is keyed "site-push-row", its
// warning "site-push-warning" and its error "site-push-error".
class SitePushSwitchRow final : public ThemedWidget {
    Q_OBJECT
public:
    SitePushSwitchRow(reactive::Container &container, Site site, NotifySelf document,
                      QWidget *parent = nullptr);
    void setDocument(NotifySelf document);
    SiteNotifyFlows &flows() const { return *m_flows; }
    // The row shown now: a SolvaneSwitchRow while the switch is offered.
    SolvaneSettingRow *row() const { return m_row; }

private:
    void scheduleRender();
    void render();
    void turn(bool on);

    reactive::Container &m_container;
    Site m_site;
    NotifySelf m_document;
    SiteNotifyFlows *m_flows;
    SolvaneSettingRow *m_row = nullptr;
    bool m_switchShown = false;
    InlineError *m_warning;
    InlineError *m_error;
    bool m_renderQueued = false;
};

// "Text message": empty (taking no space) where the site offers no text
// channel and the user has no number. Keyed "site-text-row", its error
// "site-text-error".
class SiteTextSwitchRow final : public ThemedWidget {
    Q_OBJECT
public:
    SiteTextSwitchRow(reactive::Container &container, Site site, NotifySelf document,
                      QWidget *parent = nullptr);
    void setDocument(NotifySelf document);
    SiteNotifyFlows &flows() const { return *m_flows; }
    SolvaneSettingRow *row() const { return m_row; }

    // What a flip of the switch runs; awaitable for callers and tests.

private:
    void scheduleRender();
    void render();

    reactive::Container &m_container;
    Site m_site;
    NotifySelf m_document;
    SiteNotifyFlows *m_flows;
    SolvaneSettingRow *m_row = nullptr;
    bool m_switchShown = false;
    InlineError *m_error;
    bool m_renderQueued = false;
};

} // namespace vo
