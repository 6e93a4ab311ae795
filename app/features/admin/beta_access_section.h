#pragma once

// Who may sign in to the beta build: everyone the backend knows, each with a
// switch; super admins always may.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/admin/view_as_user.h"
#include "lib/reactive/reactive.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <optional>

class QVBoxLayout;

namespace vo {

class PeopleSearchField;

// The signed-in person's own super-admin flag, and no view-as session.
extern const reactive::Provider<bool> betaAccessVisibleProvider;

class BetaAccessQuery final : public reactive::Notifier<QString> {
public:
    QString build() override { return QString(); }
    void set(QString query) { setState(std::move(query)); }
};
extern const reactive::NotifierProvider<BetaAccessQuery> betaAccessQueryProvider;
extern const reactive::Provider<std::optional<ViewAsMatches>> betaAccessMatchesProvider;

// "Couldn't give <name> beta access." / "Couldn't remove <name>'s beta access.", then the error's wording.
QString betaAccessFailed(const QString &displayName, bool enabled, const std::exception_ptr &error = nullptr);

class BetaAccessPeopleBody final : public ThemedWidget {
    Q_OBJECT
public:
    explicit BetaAccessPeopleBody(reactive::Container &container, QWidget *parent = nullptr);

    bool inFlight(const QString &username) const { return m_inFlight.contains(username); }

private:
    void render();
    void write(const ViewAsUser &person, bool value);

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    PeopleSearchField *m_search;
    QWidget *m_content = nullptr;
    QHash<QString, bool> m_shown;
    QSet<QString> m_inFlight;
};

} // namespace vo
