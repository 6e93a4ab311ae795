#pragma once

// The rounded tile that carries a section's glyph in settings rows and headers.

#include "app/design_system/theme/themed_widget.h"

namespace vo {

enum class SettingsIconTileSize { row, header, headerCompact };

struct SettingsIconTileMetrics {
    double side = 0;
    double glyph = 0;
    double radius = 0;
    bool operator==(const SettingsIconTileMetrics &) const = default;
};
SettingsIconTileMetrics settingsIconTileMetrics(SettingsIconTileSize size);

struct SettingsIconTileLook {
    QColor fill;
    QColor border;
    QColor glyph;
    double borderWidth = 0;
    bool operator==(const SettingsIconTileLook &) const = default;
};
// Emphasised: accent glyph and border over the selection tint (the card colour
// where the appearance has none); plain: muted glyph, subtle border and fill.
SettingsIconTileLook settingsIconTileLook(const VorantisColors &colors, const VorantisElevation &elevation,
                                          bool emphasised);

void paintSettingsIconTile(QPainter &p, const QRectF &box, char16_t glyph,
                           const SettingsIconTileMetrics &metrics, const SettingsIconTileLook &look);

class SettingsIconTile final : public ThemedWidget {
    Q_OBJECT
public:
    SettingsIconTile(char16_t glyph, bool emphasised, SettingsIconTileSize size, QWidget *parent = nullptr);

    void setEmphasised(bool emphasised);
    void setTileSize(SettingsIconTileSize size);
    bool isEmphasised() const { return m_emphasised; }
    SettingsIconTileSize tileSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    char16_t m_glyph;
    bool m_emphasised;
    SettingsIconTileSize m_size;
};

} // namespace vo
