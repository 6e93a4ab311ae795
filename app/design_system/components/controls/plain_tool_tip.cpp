#include "app/design_system/components/controls/plain_tool_tip.h"

#include "app/design_system/components/controls/solvane_accessible.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextDocumentFragment>
#include <QWidget>

namespace vo {

namespace {

const QString kOpen = QStringLiteral("<p style=\"white-space:pre-wrap\">");
const QString kClose = QStringLiteral("</p>");
constexpr const char *kFromTip = "voDescriptionFromTip";

// Qt reads a widget's tip as its description when it has none of its own: a
// tip made here gives its plain words as the description instead (a widget
// given a role reads its tip in plain words by itself).
class TipDescriptions final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange && watched->isWidgetType())
            follow(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void follow(QWidget *w)
    {
        // A description of the widget's own stays.
        if (hasAccessibleRole(w) || (!w->accessibleDescription().isEmpty() && !w->property(kFromTip).toBool()))
            return;
        const QString tip = w->toolTip();
        QString words;
        if (tip.startsWith(kOpen) && tip.endsWith(kClose))
            words = QTextDocumentFragment::fromHtml(tip).toPlainText();
        if (words.isEmpty() && !w->property(kFromTip).toBool())
            return;
        w->setProperty(kFromTip, !words.isEmpty());
        w->setAccessibleDescription(words);
    }
};

void followTipDescriptions()
{
    static TipDescriptions *filter = [] {
        auto *f = new TipDescriptions;
        if (auto *app = QCoreApplication::instance()) {
            f->setParent(app);
            app->installEventFilter(f);
        }
        return f;
    }();
    Q_UNUSED(filter);
}

} // namespace

QString plainToolTip(const QString &text)
{
    followTipDescriptions();
    if (text.isEmpty())
        return {};
    // Always rich text, so the escaped characters come out as themselves and
    // line breaks and spaces are kept.
    return kOpen + text.toHtmlEscaped() + kClose;
}

} // namespace vo
