#pragma once

// The bar across the top of every main screen: brand lockup, divider, the
// active site's block, trailing controls and the status flush right. The site
// name gives way first when the window narrows.

#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_control.h"

#include <optional>

namespace vo {

// The five slots' widths as laid out in a row of width W (absent slots: nullopt).
struct HeaderRowInput {
    double width = 0;
    std::optional<double> lockup;
    std::optional<double> divider;
    std::optional<double> trailing;
    double clientNatural = 0;
    std::optional<double> statusNatural; // status present when set
    double statusMin = 0;                // its minimum intrinsic width
    double gap = 8;
    double statusGap = 16;
};
struct HeaderRowLayout {
    double lockupX = 0;
    double dividerX = 0;
    double clientX = 0;
    double clientWidth = 0;
    double trailingX = 0;
    double statusX = 0;
    double statusWidth = 0;
};
HeaderRowLayout layoutHeaderRow(const HeaderRowInput &in);
// Whether the header shows only the mark: compact, or an inner width below 960.
bool headerShowsMarkOnly(bool compact, double innerWidth);

// The brand at the bar's left: only the mark, or the full lockup drawn for the
// colour scheme (light letters on dark, dark letters on light).
class HeaderLockup : public ThemedWidget {
    Q_OBJECT
public:
    explicit HeaderLockup(QWidget *parent);
    void setMarkOnly(bool markOnly);
    bool markOnly() const { return m_markOnly; }
    QString picturePath() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void appearanceChanged() override;

private:
    bool darkScheme() const;
    bool m_markOnly = false;
};

class SolvaneHeaderClient : public SolvaneControl {
    Q_OBJECT
public:
    explicit SolvaneHeaderClient(QWidget *parent);
    void setSite(const QString &name, bool canSwitch);
    QString siteName() const { return m_name; }
    double naturalWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintRow(QPainter &p, const QString &name, double opacity);

    QString m_name;
    QString m_previous;
    bool m_canSwitch = false;
    ControlAnimation m_fade;
};

class SolvaneHeader : public ThemedWidget {
    Q_OBJECT
public:
    explicit SolvaneHeader(QWidget *parent = nullptr);

    static QString monogramOf(const QString &name);

    void setSiteName(const QString &name);
    void setCompact(bool compact);
    void setOnSwitchSite(std::function<void()> onSwitchSite);
    void setStatus(QWidget *status);                 // takes ownership
    void setTrailing(const QList<QWidget *> &trailing); // takes ownership

    bool showsMarkOnly() const { return m_markOnly; }
    SolvaneHeaderClient *client() const { return m_client; }
    HeaderLockup *lockup() const { return m_lockup; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double padding() const;

    QString m_siteName;
    bool m_compact = false;
    bool m_markOnly = true;
    std::function<void()> m_onSwitchSite;
    HeaderLockup *m_lockup;
    QWidget *m_divider;
    SolvaneHeaderClient *m_client;
    QWidget *m_status = nullptr;
    QList<QWidget *> m_trailing;
};

} // namespace vo
