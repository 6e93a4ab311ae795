#pragma once

// The tile of one Grafana panel on a dashboard: a row header, a text panel, a
// loading frame (which admits after 30 s that the range is long), an error
// frame with "Try again" and "Report this", or the panel drawn by its
// renderer; a long press reports the panel. It rebuilds only when what it
// shows changes (its view, panel_tile_view.h), not on every change of the
// providers it depends on.

#include "app/data/grafana/cached_data.h"
#include "app/data/grafana/dashboard_providers.h"
#include "app/data/models/data_frame.h"
#include "app/design_system/theme/themed_widget.h"

#include "lib/reactive/async_value.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace vo {

using TilePanelFrames = CachedData<std::vector<DataFrame>>;

// The part of a panel's data state the tile shows.
struct PanelDataView {
    bool hasError = false;    // also an error kept while a new attempt runs
    bool showLoading = false; // loading afresh, not a refresh over shown data
    std::optional<QString> timeoutMessage;
    std::optional<TilePanelFrames> value;
    bool stale = false; // the value no longer arrives: from the local cache, or kept after a failed read
    bool operator==(const PanelDataView &) const = default;
};
PanelDataView panelDataViewOf(const reactive::AsyncValue<TilePanelFrames> &state);

enum class PanelTileBody { row, text, loading, error, panel };
// pendingRetry: a timed-out query of this panel waits for its retry time.
PanelTileBody panelTileBodyFor(const QString &panelType, const PanelDataView &view, bool pendingRetry);

// The panel with the dashboard's template variables filled into its title and
// description.
Panel interpolatedPanel(reactive::Container &container, const DashboardKey &key, const Panel &panel);
// The same in a provider's build, which then depends on the dashboard's
// variables and on their values.
Panel interpolatedPanel(reactive::Ref &ref, const DashboardKey &key, const Panel &panel);

struct RecorderFeeds;
// For a "timeseries" panel bound to one of the dashboard's consolidated
// queries: the comparison-track loader, and a pan feed when that query can be
// stitched from chunks. Null for any other panel.
std::shared_ptr<const RecorderFeeds> recorderFeedsFor(reactive::Container &container, const DashboardKey &key,
                                                      const Panel &panel);

struct PanelTileView;

class DashboardPanelTile : public ThemedWidget {
    Q_OBJECT
public:
    DashboardPanelTile(reactive::Container &container, DashboardKey key, Panel panel,
                       QWidget *parent = nullptr);
    ~DashboardPanelTile() override;

    const Panel &panel() const { return m_panel; }
    PanelTileBody body() const { return m_body; }
    QWidget *content() const { return m_content; }
    // How often the tile has built or updated its content (tests, benchmarks).
    int rebuilds() const { return m_rebuilds; }

private:
    // Shows the view, unless it is the one shown.
    void apply(const PanelTileView &view);
    void show(QWidget *content);

    reactive::Container &m_container;
    DashboardKey m_key;
    Panel m_panel;
    std::unique_ptr<const PanelTileView> m_shown;
    PanelTileBody m_body = PanelTileBody::loading;
    QWidget *m_holder = nullptr; // where the content goes, inside the report wrappers
    QPointer<QWidget> m_content;
    int m_rebuilds = 0;
};

} // namespace vo
