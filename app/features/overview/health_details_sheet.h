#pragma once

// The sheet that explains the plant-health figure: what it is computed from,
// what was left out and why, which alert rules are firing, and how each system
// group contributes, worst first.

#include "app/features/alerts/alert.h"
#include "app/features/overview/health_breakdown.h"
#include "app/design_system/theme/themed_widget.h"

#include "lib/reactive/container.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace vo {
class SolvaneModalBody;
}

namespace vo::overview {

struct AlarmConditions;
struct OverviewSnapshot;

// "41 healthy · 2 warnings · 1 critical".
QString healthCountsText(int healthy, int warning, int critical);
// The explanation paragraph after its formula: what the figure counts, what
// was left out and why, and what the counts cover.
struct HealthExplanationInput {
    int noValue = 0;
    int noThresholds = 0;
    int stale = 0;
    int unchartedFiring = 0;
    std::optional<QString> asOfClock; // the snapshot's stale time, when stale
};
QString healthExplanationTail(const HealthExplanationInput &input);

// Active alerts that are not info, oldest start first (ties by name).
std::vector<alerts::Alert> firingByOnset(const std::vector<alerts::Alert> &active);

enum class ContributionTone { none, healthy, warning, alarm };
struct ContributionText {
    QString status;
    QString detail;
    ContributionTone tone = ContributionTone::none;
    int counted = 0; // healthy + warning + alarm readings; 0 for the uncharted row
    bool operator==(const ContributionText &) const = default;
};
// A group row (contribution given) or the row of alert rules over data the
// overview does not chart (`uncharted`, or no contribution).
ContributionText contributionTextFor(const GroupContribution *contribution, int critical, int warning,
                                     bool uncharted);

class HealthDetailsSheet final : public ThemedWidget {
    Q_OBJECT
public:
    explicit HealthDetailsSheet(reactive::Container &container, QWidget *parent = nullptr);
    ~HealthDetailsSheet() override;

    SolvaneModalBody *body() const { return m_body; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void rebuild();

    reactive::Container &m_container;
    QVBoxLayout *m_layout;
    SolvaneModalBody *m_body = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};

// Presents the sheet over `anchor`'s window and returns when it has closed.
QCoro::Task<void> showHealthDetails(QWidget *anchor, reactive::Container &container);

} // namespace vo::overview
