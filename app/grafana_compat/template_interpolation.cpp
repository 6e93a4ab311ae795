#include "app/grafana_compat/template_interpolation.h"

#include "lib/jsregex/js_regex.h"

namespace vo {

namespace {

const QString kAll = QStringLiteral("$__all");

QString quote(const QString &piece)
{
    QString q = piece;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Only multi-value and all-value variables expand; none means "insert the selection raw".
std::optional<QString> expand(const TemplateVariable &v, const QString &selection)
{
    if (!v.multi && !v.includeAll)
        return std::nullopt;
    if (selection != kAll && !selection.isEmpty()) {
        QStringList quoted;
        for (const QString &piece : selection.split(QLatin1Char(','))) {
            const QString p = piece.trimmed();
            if (!p.isEmpty())
                quoted << quote(p);
        }
        return quoted.join(QLatin1String(", "));
    }
    if (v.allValue && !v.allValue->isEmpty())
        return *v.allValue;
    QStringList quoted;
    for (const QString &o : v.options)
        if (o != kAll)
            quoted << quote(o);
    if (!quoted.isEmpty())
        return quoted.join(QLatin1String(", "));
    // Selecting all of a query variable puts the variable's own query into the panel's query.
    if (v.type == QLatin1String("query") && v.query && !v.query->trimmed().isEmpty())
        return v.query->trimmed();
    return std::nullopt;
}

} // namespace

QString interpolateVariables(const QString &text, const QHash<QString, QString> &values,
                             const std::vector<TemplateVariable> &variables)
{
    if (values.isEmpty() && variables.empty())
        return text;
    QHash<QString, const TemplateVariable *> byName;
    for (const auto &v : variables)
        byName.insert(v.name, &v);

    if (text.size() > kMaxInterpolatedLength)
        return text;
    static const auto re = jsregex::RegExp::compile(QStringLiteral("\\$\\{(\\w+)\\}|\\$(\\w+)"));
    const jsregex::Subject subject(text);
    QHash<QString, std::optional<QString>> replacements; // none: the reference stays as written
    QString out;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        const auto m = re->exec(subject, pos);
        if (!m)
            break;
        // Expansions that blow the text up leave it as written.
        if (out.size() > kMaxInterpolatedLength)
            return text;
        out += QStringView(text).mid(pos, m->start() - pos);
        const QString whole = m->captured(text, 0);
        const QString name = m->groups[1].matched() ? m->captured(text, 1) : m->captured(text, 2);
        pos = m->end();
        // Grafana's own macros ($__timeFilter, ${__from} …) go to the server untouched.
        if (name.startsWith(QLatin1String("__"))) {
            out += whole;
            continue;
        }
        // A name gives the same text wherever it stands; work it out once.
        if (auto known = replacements.constFind(name); known != replacements.constEnd()) {
            out += known->value_or(whole);
            continue;
        }
        // Only declared variables are substituted: a selection under any other
        // name came from outside the dashboard and must not reach a query.
        std::optional<QString> replacement;
        if (const TemplateVariable *var = byName.value(name, nullptr)) {
            if (auto sel = values.constFind(name); sel != values.constEnd()) {
                const auto e = expand(*var, *sel);
                replacement = e ? *e : *sel;
            } else {
                replacement = expand(*var, var->current.value_or(QString()));
            }
        }
        replacements.insert(name, replacement);
        out += replacement.value_or(whole);
    }
    out += QStringView(text).mid(pos);
    if (out.size() > kMaxInterpolatedLength)
        return text;
    return out;
}

} // namespace vo
