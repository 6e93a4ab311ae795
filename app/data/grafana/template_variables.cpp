/*
 * Holds what is selected for each dashboard variable and works out what can be selected. State
 * starts from the dashboard's saved values; setVariable checks a new value against what is on
 * offer, stores it, then invalidates the options of query variables that mention the name. The
 * options provider goes the other way: it reads the selections, substitutes them into the
 * variable's query and runs that against the site's data source. Thus one variable's choice can
 * narrow another's list.
 */
#include "app/data/grafana/template_variables.h"

#include "app/data/grafana/consolidated_queries.h"
#include "app/data/grafana/time_range.h"
#include "app/grafana_compat/template_interpolation.h"
#include "lib/json/js_number.h"
#include "lib/json/value_text.h"

#include <stdexcept>

namespace vo {

namespace {

const QString kAll = QStringLiteral("$__all");

// What a variable offers now, without starting any load: its own items, the
// options saved with the dashboard, and a query variable's options when held.
QStringList offeredOptions(reactive::Container &container, const DashboardKey &dashboard,
                           const TemplateVariable &v)
{
    const QString query = v.query.value_or(QString());
    // A dashboard belongs to one site: its data-source variable names that site's.
    if (v.type == QLatin1String("datasource"))
        return dashboard.siteId.isEmpty() ? QStringList() : QStringList{dashboard.siteId};
    QStringList offered = v.options;
    if (v.type == QLatin1String("custom")) {
        for (const QString &piece : query.split(QLatin1Char(',')))
            offered.append(piece.trimmed());
    } else if (v.type == QLatin1String("constant")) {
        offered.append(query);
    } else if (v.type == QLatin1String("query")) {
        const auto options = variableOptionsProvider(VariableKey{dashboard.siteId, dashboard.uid, v.name});
        // Existence is tested first because a plain read would create the provider and start its
        // query. Until those options are held, only the saved ones and the default pass the check.
        if (container.exists(options))
            if (const QStringList *held = container.read(options).valueOrNull())
                offered += *held;
    }
    return offered;
}

// The selection when the variable offers it, else the dashboard's own default.
// Selections come from pickers and from links, so they are checked before a
// query can carry them.
QString checkedSelection(const TemplateVariable &v, const QString &selection, const QStringList &offered)
{
    const QString fallback = v.current.value_or(QString());
    // The default passes without being looked up, since every refusal below returns it anyway.
    if (selection == fallback || selection.isEmpty())
        return selection;
    if (selection == kAll)
        return v.includeAll ? selection : fallback;
    // Without multi or includeAll the value is compared whole, so an option that itself contains a
    // comma can match.
    if (!v.multi && !v.includeAll)
        return offered.contains(selection) ? selection : fallback;
    // A single unknown piece rejects the whole list: with a and b on offer, "a, b" is kept as
    // written, while "a,c" becomes the default, not "a". Blank pieces are skipped.
    for (const QString &piece : selection.split(QLatin1Char(','))) {
        const QString p = piece.trimmed();
        if (!p.isEmpty() && !offered.contains(p))
            return fallback;
    }
    return selection;
}

} // namespace

VariableValues VariableState::build(const DashboardKey &key)
{
    // Watched, so a new dashboard value rebuilds the state and selections return to the saved
    // ones.
    const auto &dashboard = ref().watch(dashboardProvider(key));
    VariableValues values;
    if (const CachedData<Dashboard> *held = dashboard.valueOrNull())
        for (const TemplateVariable &v : held->value.templating)
            values = withValue(std::move(values), v.name, v.current.value_or(QString()));
    return values;
}

void VariableState::setVariable(const QString &name, const QString &value)
{
    reactive::Container &container = ref().container();
    const auto &dashboard = container.read(dashboardProvider(arg()));
    const CachedData<Dashboard> *held = dashboard.valueOrNull();
    // Without the dashboard nothing can be checked; its arrival resets the selections anyway.
    if (!held)
        return;
    // The variable that interpolation substitutes: of two with one name, the later.
    const TemplateVariable *variable = nullptr;
    for (const TemplateVariable &v : held->value.templating)
        if (v.name == name)
            variable = &v;
    const QString checked =
        variable ? checkedSelection(*variable, value, offeredOptions(container, arg(), *variable)) : value;
    // Stored before the invalidation below, so options that reload find the new selection.
    setState(withValue(state(), name, checked));
    const QString plain = QStringLiteral("$") + name;
    const QString braced = QStringLiteral("${") + name + QStringLiteral("}");
    for (const TemplateVariable &v : held->value.templating) {
        if (v.type != QLatin1String("query") || !v.query)
            continue;
        // A substring test, so for a variable named host a query with $hostname matches too; that
        // costs only an extra reload.
        if (v.query->contains(plain) || v.query->contains(braced))
            container.invalidate(variableOptionsProvider(VariableKey{arg().siteId, arg().uid, v.name}));
    }
}

// An alternative of Cell not named in the branches lands in the last one and is passed to
// json::valueText.
QString cellText(const Cell &cell)
{
    return std::visit(
        [](const auto &v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<V, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<V, qint64>)
                return QString::number(v);
            else if constexpr (std::is_same_v<V, double>)
                return json::jsNumberToString(v);
            else if constexpr (std::is_same_v<V, QString>)
                return v;
            else
                return json::valueText(v);
        },
        cell);
}

const reactive::FutureFamily<QStringList, VariableKey> variableOptionsProvider(
    "variableOptionsProvider", [](reactive::Ref &ref, VariableKey key) -> QCoro::Task<QStringList> {
        const DashboardKey dashboardKey{key.siteId, key.uid};
        auto dashboardTask = ref.watch(dashboardProvider(dashboardKey).future());
        auto dashboardWait = dashboardTask.byRef();
        const Dashboard &dashboard = (co_await dashboardWait).value;
        const TemplateVariable *variable = nullptr;
        for (const TemplateVariable &v : dashboard.templating)
            if (v.name == key.name) {
                variable = &v;
                break;
            }
        // An undeclared name fails the future, which callers can tell from a variable that merely
        // has no options.
        if (!variable)
            throw std::logic_error("No element");
        QStringList options;
        const QString query = variable->query.value_or(QString());
        if (variable->type == QLatin1String("custom")) {
            // Blank pieces are dropped: "a, ,b" offers a and b.
            for (const QString &piece : query.split(QLatin1Char(',')))
                if (!piece.trimmed().isEmpty())
                    options.append(piece.trimmed());
            co_return options;
        }
        if (variable->type == QLatin1String("constant"))
            co_return QStringList{query};
        // The options are those of the dashboard's own site, not of whichever
        // site is active now: a switch of site must not ask this site's server
        // again, under the other site's name.
        if (variable->type == QLatin1String("datasource"))
            co_return QStringList{key.siteId};
        if (variable->type != QLatin1String("query"))
            co_return options;

        // Watching the selections and, below, the time range reruns this load when either changes.
        const VariableValues selections = ref.watch(variableStateProvider(dashboardKey));
        const QString text = interpolateVariables(query, toHash(selections), dashboard.templating);
        auto dataSource = ref.watch(siteDataSourceProvider(key.siteId));
        const QString &slug = key.siteId;
        // The selections decide first; failing that, a dashboard with consolidated queries uses
        // the solvane source, and the rest use a mysql reference under the site's slug.
        std::optional<DataSourceRef> datasource = resolveDatasourceForVariables(selections, dashboard, slug);
        if (!datasource) {
            const bool consolidated = dashboard.solvane && !dashboard.solvane->queries.empty();
            datasource =
                consolidated ? solvaneDatasource(slug) : DataSourceRef{slug, QStringLiteral("mysql")};
        }
        const TimeRange range = ref.watch(timeRangeProvider);
        std::vector<Target> targets{Target{QStringLiteral("var"), text, std::nullopt, std::nullopt}};
        const QueryResult result =
            co_await dataSource->query(*datasource, selections, targets, range, dashboard.templating);
        // Guards the front() calls below: an answer without frames or fields means no options, not
        // an error.
        if (result.frames.empty() || result.frames.front().fields.empty())
            co_return options;
        const Column &values = result.frames.front().fields.front().values;
        // Only the first field of the first frame is read. Row order and duplicates are kept and
        // empty texts dropped, so cells a, null, 3, a give a, 3, a.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const QString option = cellText(values.at(i));
            if (!option.isEmpty())
                options.append(option);
        }
        co_return options;
    });

const reactive::NotifierFamily<VariableState, DashboardKey> variableStateProvider =
    reactive::NotifierFamily<VariableState, DashboardKey>("variableStateProvider");

} // namespace vo
