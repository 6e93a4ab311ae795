/*
 * Turns a settings item into a row widget and a card block into a column of such rows.
 * SettingsItemView picks a build method by the item's kind; the method creates the row, connects
 * it to its providers and tap handler, records it in m_row and hands it to place().
 * SettingsCardBlockView watches the visibility of its items and, on a change, throws its content
 * away and builds a new set of item views. Item and block are held by reference, so the registry
 * data must outlive the views.
 */
#include "app/features/settings/screens/settings_item_view.h"

#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_switch_row.h"
#include "app/design_system/components/overlays/snack_host.h"
#include "app/features/settings/screens/settings_link_launcher.h"
#include "app/features/settings/screens/settings_view_support.h"
#include "lib/async/spawn.h"

#include <QVBoxLayout>

namespace vo {

namespace {

constexpr char16_t kDestructiveGlyph = 0xE18E;

// Takes its arguments by value, so the coroutine frame owns them. That matters for onTap: a lambda
// coroutine reaches its captures through the closure, which has to stay alive until the awaited
// task has finished. The container is a plain pointer and must outlive the action.
QCoro::Task<> runAction(QPointer<QWidget> row, reactive::Container *container,
                        std::function<QCoro::Task<>(SettingsContext)> onTap)
{
    // The row may be gone by the time this runs, in which case the action is dropped. This is the
    // one check made; after it the action itself has to cope with the row going away.
    if (!row || !onTap)
        co_return;
    SettingsContext ctx{*container, row.data()};
    QCoro::Task<> task = onTap(ctx);
    co_await std::move(task);
}

} // namespace

SettingsItemView::SettingsItemView(reactive::Container &container, const SettingsItem &item, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_item(item), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-item"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The last branch takes the custom kind: its builder supplies the whole view, so m_row stays
    // null and row() returns none.
    std::visit(
        [this](const auto &kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, SettingsToggle>)
                buildToggle(kind);
            else if constexpr (std::is_same_v<K, SettingsNavigate>)
                buildNavigate(kind);
            else if constexpr (std::is_same_v<K, SettingsAction>)
                buildAction(kind);
            else if constexpr (std::is_same_v<K, SettingsValue>)
                buildValue(kind);
            else if constexpr (std::is_same_v<K, SettingsLink>)
                buildLink(kind);
            else
                place(buildSettingsView(kind.builder, SettingsContext{m_container, this}));
        },
        item.kind);
}

void SettingsItemView::place(QWidget *view)
{
    // A custom builder may build nothing or fail; the item is then left as an empty view.
    if (!view)
        return;
    view->setParent(this);
    m_layout->addWidget(view);
}

void SettingsItemView::buildToggle(const SettingsToggle &toggle)
{
    // An item without a value provider shows as off, and since nothing is listened to below, it
    // stays that way until something else sets the row.
    const bool value = toggle.value && m_container.read(*toggle.value);
    auto *row = new SolvaneSwitchRow(m_item.label, value, this);
    if (!toggle.subtitle.isEmpty())
        row->setSubtitle(toggle.subtitle);
    row->setLeadingGlyph(toggle.icon);
    reactive::Container *c = &m_container;
    // The switch shows the provider's value only; a change goes to the owner.
    row->setOnChanged([c, onChanged = toggle.onChanged](bool next) {
        if (onChanged)
            onChanged(*c, next);
    });
    // The row already carries the value read above, so the listener is there for later changes. It
    // is tied to the row, which its callback uses.
    if (toggle.value)
        reactive::listen(
            m_container, *toggle.value, row, [row](bool v) { row->setValue(v); }, false);
    m_row = row;
    place(row);
}

void SettingsItemView::buildNavigate(const SettingsNavigate &navigate)
{
    auto *row = new SolvaneSettingRow(m_item.label, this);
    row->setKind(SolvaneRowKind::navigate);
    row->setLeadingGlyph(navigate.icon);
    reactive::Container *c = &m_container;
    row->setOnTap([c, location = navigate.location] { goToSettings(*c, location); });
    // Unlike the toggle, no value is read beforehand: text and attention mark both reach the row
    // through this listener, and a row without a summary shows neither.
    if (navigate.summary) {
        const auto show = [row](const SettingsSummary &summary) {
            row->setValue(summary.text);
            row->setAttention(summary.attention);
        };
        reactive::listen(m_container, *navigate.summary, row, show, true);
    }
    m_row = row;
    place(row);
}

void SettingsItemView::buildAction(const SettingsAction &action)
{
    auto *row = new SolvaneSettingRow(m_item.label, this);
    row->setKind(SolvaneRowKind::action);
    if (!action.subtitle.isEmpty())
        row->setSubtitle(action.subtitle);
    // A destructive action shows the shared glyph even when it names an icon of its own.
    row->setLeadingGlyph(action.destructive ? std::optional<char16_t>(kDestructiveGlyph) : action.icon);
    reactive::Container *c = &m_container;
    // The handler passes on a guarded pointer, because the spawned coroutine can outlive the row,
    // for instance when the action changes visibility and the card is rebuilt.
    QPointer<QWidget> self(row);
    row->setOnTap([self, c, onTap = action.onTap] {
        async::spawn(runAction(self, c, onTap), QStringLiteral("settings action"));
    });
    m_row = row;
    place(row);
}

void SettingsItemView::buildValue(const SettingsValue &value)
{
    auto *row = new SolvaneSettingRow(m_item.label, this);
    row->setKind(SolvaneRowKind::readOnly);
    if (value.value)
        reactive::listen(
            m_container, *value.value, row,
            [row](const std::optional<QString> &text) { row->setValue(text); }, true);
    m_row = row;
    place(row);
}

void SettingsItemView::buildLink(const SettingsLink &link)
{
    auto *row = new SolvaneSettingRow(m_item.label, this);
    row->setKind(SolvaneRowKind::external);
    row->setLeadingGlyph(link.icon ? std::optional<char16_t>(link.icon) : std::nullopt);
    reactive::Container *c = &m_container;
    // The address is read at the tap, not when the row is built, so the link opens whatever the
    // provider holds at that moment. The label is copied for the message.
    row->setOnTap([row, c, uri = link.uri, label = m_item.label] {
        bool opened = false;
        // A provider or launcher that throws counts as a link that did not open, so the user gets
        // the same message as for a missing address or a launcher that returns false.
        try {
            const QUrl url = uri ? c->read(*uri) : QUrl();
            const UrlLauncher launch = c->read(settingsLinkLauncherProvider);
            opened = url.isValid() && !url.isEmpty() && launch && launch(url);
        } catch (...) {
            opened = false;
        }
        if (!opened)
            showSnackBar(row, QStringLiteral("Couldn't open ") + label);
    });
    m_row = row;
    place(row);
}

SettingsCardBlockView::SettingsCardBlockView(reactive::Container &container, const SettingsCardBlock &block,
                                             QWidget *parent, SettingsCardBlockOptions options)
    : ThemedWidget(parent), m_container(container), m_block(block), m_options(std::move(options)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settings-card-block"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    std::vector<SettingsVisibility> visibility;
    // Hidden items are watched too, otherwise they could not come back. The watch is set up once
    // here, not in rebuild(), so listeners do not pile up.
    for (const SettingsItem &item : block.items)
        visibility.push_back(item.visible);
    watchSettingsVisibility(container, visibility, this, [this] { rebuild(); });
    rebuild();
}

void SettingsCardBlockView::rebuild()
{
    // The old content may hold the row whose tap caused this rebuild, so it is detached now and
    // deleted later. On the first call m_shown is null, which is accepted.
    discardSettingsWidget(m_shown);
    QWidget *rowParent = nullptr;
    // A null m_card also selects the plain list further down, where this function adds the
    // dividers itself.
    if (m_options.bare) {
        m_card = nullptr;
        m_shown = rowParent = new QWidget(this);
        m_shown->setObjectName(QStringLiteral("settings-card-rows"));
    } else {
        m_card = new SolvaneSettingCard(m_block.title, this);
        m_shown = m_card;
        rowParent = m_card->cardBody();
    }
    QList<QWidget *> rows;
    for (const SettingsItem &item : m_block.items) {
        if (m_container.read(visibilityOf(item.visible)))
            rows.append(new SettingsItemView(m_container, item, rowParent));
    }
    // Called again on every rebuild with the new parent, so it has to return a fresh widget each
    // time; the previous one goes away with the old content.
    if (m_options.extraRow) {
        if (QWidget *extra = m_options.extraRow(rowParent))
            rows.append(extra);
    }
    if (m_card) {
        m_card->addRows(rows);
    } else {
        auto *list = new QVBoxLayout(rowParent);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        // Dividers go between rows, not around them: three rows get two, a single row none.
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0)
                list->addWidget(new SolvaneRowDivider(rowParent));
            list->addWidget(rows[i]);
        }
    }
    m_layout->addWidget(m_shown);
}

} // namespace vo

#include "moc_settings_item_view.cpp"
