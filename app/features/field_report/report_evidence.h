#pragma once

// What the composer tells the user a captured report already carries, so that
// nobody has to explain what is known: five kinds of evidence, and one
// sentence naming what every report carries.

#include "app/features/field_report/field_report.h"

#include <QString>

#include <vector>

namespace vo {

struct EvidenceItem {
    QString label;
    bool empty = false; // the report carries nothing of this kind
    bool operator==(const EvidenceItem &) const = default;
};

// Picture, panels, route trail, failed requests and log tail, in that order.
std::vector<EvidenceItem> evidenceFor(const FieldReport &report);
// The labels of the items that are not empty, joined with " · ".
QString evidenceSummary(const FieldReport &report);
// "Where you were (<site> · <where>), the time window, and this app build."
QString alwaysIncludedLine(const FieldReport &report);
// 1234567 reads 1,234,567.
QString thousands(qint64 n);

} // namespace vo
