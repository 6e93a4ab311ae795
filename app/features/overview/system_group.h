#pragma once

// The card of one system group: a header with the title, the group's status
// (a pill or a compact count), an optional note why the group is flagged and,
// when collapsible, a chevron that opens and shuts the body. The overview puts
// a GroupGrid in the body; the wall-mount board its own cell lines.
//
// What the header says and how its line breaks are pure functions, so the
// rules are checked without fonts; the card only draws what they decide.

#include "app/features/overview/group_health.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/typography.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLabel;

namespace vo::overview {

enum class GroupStatusTone { alarm, warning, noData, ok };

// "CRITICAL", "WARNING", "NO DATA" or "OK", with what is spoken.
struct GroupStatus {
    QString text;
    QString spoken;
    GroupStatusTone tone = GroupStatusTone::ok;
    bool operator==(const GroupStatus &) const = default;
};
GroupStatus groupStatusFor(const GroupHealth &health, bool noData);

// The status element beside the title: the pill, the chip text, or none.
enum class GroupStatusElement { none, pill, chip };
GroupStatusElement groupStatusElementFor(const GroupHealth &health, bool showStatusPill);

// One-line widths of the header's parts; a width of 0 is a part that is not there.
struct GroupHeaderMeasures {
    double title = 0;
    double status = 0; // the status element's width (pill: text + 3 units)
    bool hasStatus = false;
    std::optional<double> note; // present for a non-empty note
    bool hasChevron = false;
    double unit = 4;
};

struct GroupHeaderLayout {
    bool statusBesideTitle = false; // else under the first line (when present)
    bool noteOnFirstLine = false;   // else on its own line (when present)
    bool operator==(const GroupHeaderLayout &) const = default;
};
GroupHeaderLayout groupHeaderLayoutFor(double width, const GroupHeaderMeasures &m);

struct SystemGroupProps {
    QString title{};
    GroupHealth health{};
    // The body; the card takes ownership.
    QWidget *body = nullptr;
    bool collapsible = false;
    bool showStatusPill = false;
    bool noData = false;
    std::optional<QString> note{};
    bool healthBorder = false;
    // Overrides the title style; the title then ignores the user's text size.
    std::optional<TextStyle> titleStyle{};
};

class SystemGroup : public ThemedWidget {
    Q_OBJECT
public:
    explicit SystemGroup(SystemGroupProps props, QWidget *parent = nullptr);
    ~SystemGroup() override;

    // New data for the same group: keeps `expanded`. A different body replaces
    // (and deletes) the old one; a null body keeps it.
    void setProps(SystemGroupProps props);
    const SystemGroupProps &props() const { return m_props; }

    bool expanded() const { return m_expanded; }
    // What a tap on a collapsible header does; ignored when not collapsible.
    void toggle();

    GroupStatus status() const;
    GroupStatusElement statusElement() const;
    GroupHeaderLayout headerLayout() const { return m_layout; }
    bool hasHeader() const;
    QWidget *header() const;
    QWidget *body() const { return m_body; }
    QString statusSpoken() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void appearanceChanged() override;
    bool event(QEvent *event) override;

private:
    struct Parts;
    void rebuild();
    void relayout();
    void applyBodyOpacity();
    int layoutAt(int width, bool apply);
    GroupHeaderMeasures measures();

    SystemGroupProps m_props;
    // The body, gone when someone deleted it.
    QPointer<QWidget> m_body;
    bool m_expanded = true;
    GroupHeaderLayout m_layout;
    std::unique_ptr<Parts> m_parts;
};

} // namespace vo::overview
