#pragma once

// A Grafana "text" panel: content written into the dashboard, shown as
// Markdown, as stripped HTML with at most one inert link, or as a code block.
// The content comes from whoever edited the dashboard, so nothing in it runs,
// loads or opens: raw HTML in Markdown shows as text, no resource is fetched
// (images show their alt text) and links do nothing when pressed.

#include "app/data/models/dashboard.h"
#include "app/design_system/components/instruments/panel_chrome.h"

#include <optional>

namespace vo {

enum class TextMode { markdown, html, code };

// "html" and "code" exactly; anything else is Markdown.
TextMode textModeOf(const Panel &panel);
// The "content" option, empty when absent or not a text.
QString textContentOf(const Panel &panel);

// Removes every "<…>" run; entities stay as written.
QString stripTags(const QString &text);

// HTML content split around its first anchor.
struct HtmlTextParts {
    QString before;                    // tags stripped, trimmed
    std::optional<QString> linkTarget; // none: no anchor was recognised
    QString linkText;                  // the label, or the target when the label is empty
    QString after;                     // tags stripped, trimmed
    bool operator==(const HtmlTextParts &) const = default;
};
HtmlTextParts htmlTextPartsFor(const QString &content);

// The Markdown the body renders for a mode (code is fenced).
QString textMarkdownFor(TextMode mode, const QString &content);

class TextPanel : public PanelChrome {
    Q_OBJECT
public:
    explicit TextPanel(Panel panel, QWidget *parent = nullptr);
    const Panel &panel() const { return m_panel; }

private:
    Panel m_panel;
};

} // namespace vo
