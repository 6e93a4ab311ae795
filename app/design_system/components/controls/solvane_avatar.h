#pragma once

// A person as a coloured monogram disc with an open ring and an optional
// presence dot; the colour follows the name, so a person looks the same
// everywhere.

#include "app/design_system/theme/themed_widget.h"

#include <QList>

#include <optional>

namespace vo {

class KeyedPart;

enum class AvatarPresence { none, active, inactive };

struct SolvaneAvatarPaint {
    ThemePtr theme;
    QString name;
    QString monogram; // empty: derived from the name
    double size = 40;
    AvatarPresence presence = AvatarPresence::none;
    bool nested = false; // inside a nested surface: the surround is surfaceVariant
    double textScale = 1;
};

struct AvatarGeometry {
    double ringWidth;
    double monogramSize;
    double dotDiameter;
    double innerDotDiameter;
    QRectF dot;
};
AvatarGeometry avatarGeometry(double size);
void paintSolvaneAvatar(QPainter &p, const SolvaneAvatarPaint &ctx);

class SolvaneAvatar : public ThemedWidget {
    Q_OBJECT
public:
    SolvaneAvatar(const QString &name, double size, QWidget *parent = nullptr);

    static QString monogramOf(const QString &name);
    // A person's initials, by the one rule every screen follows: from their
    // name when they have one (not blank), else from the text that identifies
    // them (the e-mail, user name or label their colour follows).
    static QString personMonogram(const std::optional<QString> &name, const QString &identity);
    static QList<QColor> identityPalette(const VorantisColors &colors);
    // The stable index into the palette for a name (same on every run and device).
    static int identityIndex(const QString &name);
    static QColor identityColor(const VorantisColors &colors, const QString &name);

    void setName(const QString &name);
    void setMonogram(const QString &monogram);
    void setPresence(AvatarPresence presence);
    void setAvatarSize(double size);
    QString name() const { return m_name; }
    double avatarSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString m_name;
    QString m_monogram;
    double m_size;
    AvatarPresence m_presence = AvatarPresence::none;
    KeyedPart *m_fill;
    KeyedPart *m_ring;
    KeyedPart *m_dot;
};

enum class RoleEmphasis { primary, secondary, neutral };

struct RolePillLook {
    QColor text;
    QColor fill;
    QColor outline;
    double outlineWidth = 1;
    bool operator==(const RolePillLook &) const = default;
};
RolePillLook rolePillLook(const VorantisTheme &theme, RoleEmphasis emphasis, bool muted, bool nested);

class RolePill : public ThemedWidget {
    Q_OBJECT
public:
    RolePill(const QString &label, RoleEmphasis emphasis = RoleEmphasis::neutral, bool muted = false,
             QWidget *parent = nullptr);

    void setSemanticLabel(const QString &label);
    QString label() const { return m_label; }
    RolePillLook look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    RoleEmphasis m_emphasis;
    bool m_muted;
};

} // namespace vo
