#pragma once

// The cards of the "Sign-in & verification" section: passkeys (with the add
// and per-passkey sheets), passkey sign-in, the mobile number, the devices
// that can approve and the e-mail address for codes. Each card draws from the
// security overview and changes it only through its notifier; a result that
// arrives after its card or sheet went away is dropped.

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/features/settings/registry/settings_section.h"
#include "app/features/stepup/orbend_security_client.h"
#include "lib/reactive/reactive.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vo {

class ApproverChanges;
class LoginTextField;
class SecurityOverviewNotifier;
class SettingsIconTile;
class SolvaneButton;
class SolvaneModalBody;

// The section's first block: the passkeys card on its page, its entry row on
// the hub and in the index pane.
QWidget *securityEntryBlock(const SettingsContext &ctx);

class SecurityEntryRow final : public SolvaneSettingRow {
    Q_OBJECT
public:
    SecurityEntryRow(std::function<void()> onOpen, bool inIndex, bool selected, QWidget *parent = nullptr);
    // Follows the index pane's selection.
    void setEntrySelected(bool selected);

private:
    SettingsIconTile *m_tile;
};

// The load-error row every card of the section shows; a tap reloads the overview.
SolvaneSettingRow *errorRow(reactive::Container &container, const std::exception_ptr &error);

// A row of the kind, named by its key.
SolvaneSettingRow *securityRow(const QString &key, const QString &label, SolvaneRowKind kind);

// The base of the cards: a column of rows rebuilt from the providers they watch.
class SecurityCardBody : public ThemedWidget {
    Q_OBJECT
public:
    explicit SecurityCardBody(reactive::Container &container, const QString &key, QWidget *parent = nullptr);

protected:
    // Replaces the rows, with a divider before each row that has one above it,
    // except the rows in `undivided`.
    void setRows(const QList<QWidget *> &rows, const QList<QWidget *> &undivided = {});
    // The loading row or the error row while no overview is at hand; null when one is.
    QWidget *placeholderRow(const QString &loadingLabel);
    void watchOverview();
    // Renders once the current turn's provider changes have settled: a
    // listener must not read providers while they are being rebuilt.
    void scheduleRender();
    const reactive::AsyncValue<SecurityOverview> &overviewState() const;
    SecurityOverviewNotifier &notifier() const;
    QDateTime now() const;
    virtual void render() = 0;

    reactive::Container &m_container;

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_shownRows;
    bool m_renderQueued = false;
};

class PasskeysBody final : public SecurityCardBody {
    Q_OBJECT
public:
    explicit PasskeysBody(reactive::Container &container, QWidget *parent = nullptr);

    // The add row's action.
    void add();

protected:
    void render() override;

private:
    static QCoro::Task<> runAdd(QPointer<PasskeysBody> self, SecurityOverview overview);
    void openPasskey(const PasskeySummary &passkey);

    std::optional<SecurityOverview> m_shown;
    bool m_watchingPlatform = false;
};

class AddPasskeyBody final : public ThemedWidget {
    Q_OBJECT
public:
    AddPasskeyBody(reactive::Container &container, QString stepUp, QWidget *parent = nullptr);

    void create();
    bool isBusy() const { return m_busy; }
    // The error line, empty when none shows.
    QString errorText() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runCreate(QPointer<AddPasskeyBody> self, QString name);
    void sync();
    void setError(const std::optional<QString> &text);

    reactive::Container &m_container;
    QString m_stepUp;
    bool m_busy = false;
    bool m_focused = false;
    SolvaneModalBody *m_body;
    LoginTextField *m_name;
    QLabel *m_error;
    SolvaneButton *m_cancel;
    SolvaneButton *m_create;
};

class PasskeySheet final : public ThemedWidget {
    Q_OBJECT
public:
    PasskeySheet(reactive::Container &container, PasskeySummary passkey, QWidget *parent = nullptr);

    void save();
    void remove();
    bool isBusy() const { return m_busy; }
    QString errorText() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    static QCoro::Task<> runRename(QPointer<PasskeySheet> self, QString name);
    static QCoro::Task<> runRemove(QPointer<PasskeySheet> self);
    void setBusy(bool busy);
    void setError(const std::optional<QString> &text);
    void fail(const std::exception_ptr &error);

    reactive::Container &m_container;
    PasskeySummary m_passkey;
    bool m_busy = false;
    SolvaneModalBody *m_body;
    LoginTextField *m_name;
    QLabel *m_error;
    SolvaneButton *m_remove;
    SolvaneButton *m_save;
};

class PasskeyLoginBody final : public SecurityCardBody {
    Q_OBJECT
public:
    explicit PasskeyLoginBody(reactive::Container &container, QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }

protected:
    void render() override;

private:
    static QCoro::Task<> runSet(QPointer<PasskeyLoginBody> self, bool enabled);
    bool m_busy = false;
};

class MobileNumberBody final : public SecurityCardBody {
    Q_OBJECT
public:
    explicit MobileNumberBody(reactive::Container &container, QWidget *parent = nullptr);

protected:
    void render() override;

private:
    // The display name of the site with the slug; none for no slug.
    std::optional<QString> siteName(const std::optional<QString> &slug) const;
    void openNotifications();
    void verify(const QString &masked);
};

class ApprovalDevicesBody final : public SecurityCardBody {
    Q_OBJECT
public:
    explicit ApprovalDevicesBody(reactive::Container &container, QWidget *parent = nullptr);
    const std::optional<QString> &runningId() const;

protected:
    void render() override;

private:
    void askRemove(const ApprovalDeviceSummary &device);
    static QCoro::Task<> runRemove(QPointer<ApprovalDevicesBody> self, ApprovalDeviceSummary device);
    bool actionsAllowed() const;

    // The removals and re-allowings: their state and their calls.
    ApproverChanges *m_changes;
};

class EmailCodesBody final : public SecurityCardBody {
    Q_OBJECT
public:
    explicit EmailCodesBody(reactive::Container &container, QWidget *parent = nullptr);

protected:
    void render() override;
};

} // namespace vo
