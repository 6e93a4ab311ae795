/*
 * Turns a captured report into the short phrases the composer shows. evidenceFor inspects each
 * kind of evidence and yields a label with an empty flag, evidenceSummary keeps the filled ones
 * and joins them, and alwaysIncludedLine builds its sentence separately from the page and session.
 * The functions only read the report they are given and share no state, so they can be called in
 * any order.
 */
#include "app/features/field_report/report_evidence.h"

#include <QStringList>

#include <algorithm>

namespace vo {

namespace {

// The plural is made by appending "s", so the noun must be a regular singular: 0 gives "0 panels",
// 1 gives "1 panel" and 1200 gives "1,200 panels".
QString counted(qint64 n, const QString &noun)
{
    return thousands(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString thousands(qint64 n)
{
    // The magnitude as unsigned, so the most negative number has one too.
    const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString digits = QString::number(magnitude);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is still to come. In 1234567 that is
        // at i = 1 (six left) and i = 4 (three left); i > 0 keeps 123456 from starting with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return n < 0 ? QLatin1Char('-') + out : out;
}

std::vector<EvidenceItem> evidenceFor(const FieldReport &report)
{
    std::vector<EvidenceItem> items;
    // This label stays filled even without a screenshot, unlike the others, so callers must test
    // the empty flag and not the text.
    items.push_back({QStringLiteral("A picture of exactly what you are looking at"), !report.screenshot});

    const std::vector<ReportPanel> &panels = report.page.panels;
    QString panelLabel;
    if (!panels.empty()) {
        // A single failing panel replaces the reading count: three panels with 1200 points read "3
        // panels · 1,200 readings", but with one in error "3 panels · 1 not loading".
        const auto failing = std::count_if(panels.begin(), panels.end(), [](const ReportPanel &p) {
            return p.state == ReportPanelState::error;
        });
        qint64 readings = 0;
        for (const ReportPanel &p : panels)
            readings += p.pointCount;
        panelLabel = counted(qint64(panels.size()), QStringLiteral("panel")) + QStringLiteral(" · ") +
                     (failing == 0 ? thousands(readings) + QStringLiteral(" readings")
                                   : QString::number(failing) + QStringLiteral(" not loading"));
    }
    items.push_back({panelLabel, panels.empty()});
    items.push_back(
        {report.trail.empty() ? QString() : counted(qint64(report.trail.size()), QStringLiteral("screen")),
         report.trail.empty()});
    items.push_back({report.recentFailures.empty()
                         ? QString()
                         : counted(qint64(report.recentFailures.size()), QStringLiteral("failed request")),
                     report.recentFailures.empty()});
    items.push_back(
        {report.logTail.isEmpty() ? QString() : counted(report.logTail.size(), QStringLiteral("line")),
         report.logTail.isEmpty()});
    return items;
}

QString evidenceSummary(const FieldReport &report)
{
    QStringList shown;
    for (const EvidenceItem &item : evidenceFor(report))
        if (!item.empty)
            shown << item.label;
    return shown.join(QStringLiteral(" · "));
}

QString alwaysIncludedLine(const FieldReport &report)
{
    const QString where = report.page.dashboardTitle ? *report.page.dashboardTitle : report.page.route;
    // The slug stands in when the session has no site name. With neither, the separator goes too,
    // so the brackets hold the place alone.
    const std::optional<QString> site = report.session.siteName ? report.session.siteName : report.slug;
    if (site)
        return QStringLiteral("Where you were (") + *site + QStringLiteral(" · ") + where +
               QStringLiteral("), the time window, and this app build.");
    return QStringLiteral("Where you were (") + where +
           QStringLiteral("), the time window, and this app build.");
}

} // namespace vo
