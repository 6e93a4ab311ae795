#pragma once

// A Grafana "stat" panel: one reduced value as a stat card in the panel frame,
// or, under an instrument presentation, the panel's reading as an instrument.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/components/instruments/stat_card.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panels/panel_frame.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace vo {

struct FieldConfigDefaults;

// Whether the value sits in a step whose colour is the theme's red. In
// percentage mode the value's place on [min, max] picks the step, as for the
// reading itself.
bool statBreachesRed(const FieldConfigDefaults &config, std::optional<double> number, bool numberField,
                     const SolvaneGrafanaTheme &theme);

// The card for the frames, read as the panel's options and overrides say.
StatCard::Content statCardContentFor(const std::vector<DataFrame> &frames, const Panel &panel,
                                     const SolvaneGrafanaTheme &theme, const VorantisColors &palette);

class StatPanel : public SingleValuePanel {
    Q_OBJECT
public:
    StatPanel(Panel panel, std::vector<DataFrame> frames, SolvaneGrafanaTheme theme, bool isStale,
              std::optional<QDateTime> staleTimestamp, QWidget *parent = nullptr);
    // The card's content, or none under an instrument presentation.
    std::optional<StatCard::Content> cardContent() const;

protected:
    QWidget *plainBody() override;
    bool updatePlainBody(QWidget *body) override;
    void appearanceChanged() override;

private:
    // The card as drawn: in the stale colour while the data no longer arrives.
    StatCard::Content shownCard() const;
    std::optional<StatCard::Content> m_card; // rebuilt when the palette changes
};

} // namespace vo
