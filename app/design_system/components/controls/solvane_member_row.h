#pragma once

// A person with an avatar: one row of a team roster in three densities, and
// the identity header at the top of a person's or device's sheet.

#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/paint/solvane_selection_chrome.h"

#include <memory>

namespace vo {

enum class TeamRowDensity { stacked, inline_, columned };

// Whether the text, in the style at that width, needs more than maxLines lines
// (never in an unbounded width).
bool titleOverflows(const QWidget *context, int maxLines, const TextStyle &style, const QString &text,
                    double width);

class SolvaneMemberRow : public SolvaneControl {
    Q_OBJECT
public:
    struct Columns {
        double role, state, origin, alert;
    };
    static Columns columnWidths(double u) { return {28 * u, 32 * u, 40 * u, 46 * u}; }
    // The fixed columns a list of rows uses. A column that no row of the
    // list can fill (the origin on a site's roster, on-call on a partner's)
    // gives its width to the name instead of standing empty in every row.
    struct Tracks {
        bool state = true;
        bool origin = true;
        bool alert = true;
        bool operator==(const Tracks &) const = default;
    };

    SolvaneMemberRow(SolvaneAvatar *avatar, const QString &name, RolePill *rolePill,
                     QWidget *parent = nullptr);
    ~SolvaneMemberRow() override;

    void setSecondaryLine(const QString &line);
    void setStatePill(QWidget *pill);
    void setOriginPill(RolePill *pill);
    void setAlertPills(const QList<QWidget *> &pills);
    void setDensity(TeamRowDensity density);
    void setTracks(Tracks tracks);
    void setSemanticLabel(const QString &label) { setAccessibleName(label); }
    void setOnTap(std::function<void()> onTap) { setOnActivate(std::move(onTap)); }
    void setDimmed(bool dimmed);
    TeamRowDensity density() const { return m_density; }
    bool nameOverflows() const { return m_nameOverflows; }
    // The second line's lines as painted at the current width.
    QStringList secondaryLines() const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Layout;
    Layout computeLayout(double width) const;
    // Layouts ask a row's height for several widths a pass (its preferred
    // width among them), then it is placed and painted at one: the text is
    // shaped once per width and look, for the last few widths asked.
    const Layout &layoutAt(int width) const;
    void forgetHeight();
    QList<QWidget *> pills() const;
    QWidget *adoptPill(QWidget *pill);

    SolvaneAvatar *m_avatar;
    QString m_name;
    QString m_secondary;
    RolePill *m_rolePill;
    QWidget *m_statePill = nullptr;
    QWidget *m_originPill = nullptr;
    QList<QWidget *> m_alertPills;
    TeamRowDensity m_density = TeamRowDensity::inline_;
    Tracks m_shownTracks;
    bool m_dimmed = false;
    bool m_nameOverflows = false;
    struct LayoutCache;
    std::unique_ptr<LayoutCache> m_layouts;
    KeyedPart *m_identity;
    KeyedPart *m_secondaryPart;
    KeyedPart *m_pillsPart;
    KeyedPart *m_actions;
    KeyedPart *m_chevron;
    QList<KeyedPart *> m_tracks;
};

class SolvaneIdentityHeader : public SolvaneControl {
    Q_OBJECT
public:
    SolvaneIdentityHeader(QWidget *avatar, const QString &title, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    void setTag(QWidget *tag);
    void setOnTap(std::function<void()> onTap);
    void setSemanticLabel(const QString &label) { setAccessibleName(label); }
    void setTitleMaxLines(int lines);
    void setPadded(bool padded);
    void setSelected(bool selected);
    bool titleOverflowsNow() const { return m_overflows; }
    // The subtitle's lines as painted at the current width.
    QStringList subtitleLines() const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    // The line under the title: the subtitle and the tag wrapping together,
    // in the column's coordinates from the line's top.
    struct MetaLine {
        QRectF subtitle;
        QRectF tag;
        double height = 0;
    };
    double columnWidth(double width) const;
    double columnHeight(double width) const;
    MetaLine metaLineAt(double columnWidth) const;

    QWidget *m_avatar;
    QString m_title;
    QString m_subtitle;
    QWidget *m_tag = nullptr;
    int m_titleMaxLines = 1;
    bool m_padded = false;
    bool m_selected = false;
    bool m_overflows = false;
    KeyedPart *m_chevron;
    KeyedPart *m_subtitlePart;
    SelectionChromeParts m_selectionParts;
};

} // namespace vo
