#pragma once

// The "View as a user" page: the current session, the offer to resume one
// the backend still holds after a restart, and the person picker (search,
// recent people, everyone).

#include "app/domain/entities/settings_summary.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/admin/orbend_admin_client.h"
#include "lib/reactive/reactive.h"

#include <QPointer>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace async {
class TimerHandle;
}

namespace vo {

class PeopleSearchField;

// Reloads at every start, switch and stop.
extern const reactive::FutureProvider<QList<RecentTarget>> viewAsRecentProvider;

class ViewAsQuery final : public reactive::Notifier<QString> {
public:
    QString build() override { return QString(); }
    void set(QString query) { setState(std::move(query)); }
};
extern const reactive::NotifierProvider<ViewAsQuery> viewAsQueryProvider;

// None until everyone is loaded; the signed-in person is never offered.
extern const reactive::Provider<std::optional<ViewAsMatches>> viewAsMatchesProvider;
extern const reactive::Provider<bool> viewAsResumeVisibleProvider;
extern const reactive::Provider<SettingsSummary> viewAsSummaryProvider;

// The first of each user name, at most five.
QList<RecentTarget> recentTargetsToShow(const QList<RecentTarget> &targets);

// "Resume viewing as <name>".
QString viewAsResumeTitle(const QString &displayName);

// Who is being viewed, the time left, the allow-actions switch and Stop.
class ViewAsViewingBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit ViewAsViewingBody(reactive::Container &container, QWidget *parent = nullptr);
    ~ViewAsViewingBody() override;

private:
    void render();
    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    bool m_stopping = false;
    std::shared_ptr<async::TimerHandle> m_tick;
};

class ViewAsResumeBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit ViewAsResumeBody(reactive::Container &container, QWidget *parent = nullptr);
    ~ViewAsResumeBody() override;

private:
    void render();
    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    bool m_busy = false;
    std::shared_ptr<async::TimerHandle> m_tick;
};

class ViewAsPickerBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit ViewAsPickerBody(reactive::Container &container, QWidget *parent = nullptr);

    // The user name whose start is under way.
    const std::optional<QString> &starting() const { return m_starting; }

protected:
    // The lists are watched only while the picker is shown: left, they go;
    // shown again, everyone is read afresh, so the last-active times are
    // those of the moment the admin looks.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void watch();
    void render();
    QWidget *recentBlock(QWidget *parent, bool &shown);
    QWidget *everyoneBlock(QWidget *parent);
    void start(const QString &username, const QString &displayName, const std::optional<QString> &rolesLine);

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    PeopleSearchField *m_search;
    QWidget *m_content = nullptr;
    std::optional<QString> m_starting;
    QList<reactive::WidgetSubscription *> m_watching;
    bool m_left = false; // hidden since the lists were last watched
};

} // namespace vo
