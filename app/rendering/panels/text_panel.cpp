/*
 * Builds the body of a text panel from its mode and content options and puts it in a pane that
 * scrolls up and down. HTML is reduced to plain text around at most one link; Markdown and code
 * both go through Qt's Markdown importer, after which the document's formats are rewritten in the
 * panel's theme. Links are drawn but have no action, and the documents answer every resource
 * request with nothing. Themed parts restyle themselves when the appearance changes, the Markdown
 * body by importing its kept source again.
 */
#include "app/rendering/panels/text_panel.h"

#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/design_system/tokens/spacing.h"
#include "app/rendering/panels/panel_frame.h"
#include "lib/jsregex/js_regex.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace vo {

// A missing option, a value that is not a string and an unknown word all end as Markdown. The
// comparison is case-sensitive.
TextMode textModeOf(const Panel &panel)
{
    const auto *mode = panel.options.if_contains("mode");
    if (mode && mode->is_string()) {
        const std::string_view m = mode->as_string();
        if (m == "html")
            return TextMode::html;
        if (m == "code")
            return TextMode::code;
    }
    return TextMode::markdown;
}

QString textContentOf(const Panel &panel)
{
    const auto *content = panel.options.if_contains("content");
    if (!content || !content->is_string())
        return {};
    // Built from pointer and length, so the text need not end in a null and may contain one.
    const std::string_view c = content->as_string();
    return QString::fromUtf8(c.data(), qsizetype(c.size()));
}

// For "a<b>c<d" the result is "ac<d": the closed tag goes, the open one is kept with all that
// follows it.
QString stripTags(const QString &text)
{
    // "<[^>]*>" by hand: one pass, and a "<" with no ">" after it stays.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        // The text before the "<" is added whether or not a ">" was found; the branch below then
        // adds only the rest, from the "<" on.
        out += QStringView(text).mid(i, open - i);
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        i = close + 1;
    }
    return out;
}

HtmlTextParts htmlTextPartsFor(const QString &content)
{
    // Runs under the matcher's step limit: content that would backtrack without
    // end (thousands of unclosed anchors) counts as having no link.
    static const auto anchor = jsregex::RegExp::compile(
        QStringLiteral(R"(<a\s+[^>]*href\s*=\s*["']([^"']*)["'][^>]*>(.*?)</a>)"), QStringLiteral("is"));
    HtmlTextParts parts;
    // No match, a search given up at the step limit and a pattern that did not compile all arrive
    // here as nullopt, and the whole content becomes plain text in `before`.
    const std::optional<jsregex::Match> m = anchor ? anchor->exec(content) : std::nullopt;
    if (!m) {
        parts.before = stripTags(content).trimmed();
        return parts;
    }
    // Group 1 is the href, group 2 what stands between the tags. 'Read <a href="x">the
    // <b>docs</b></a> now' gives before "Read", target "x", link text "the docs" and after "now".
    const QString target = m->captured(content, 1);
    const QString label = stripTags(m->captured(content, 2)).trimmed();
    parts.before = stripTags(content.left(m->start())).trimmed();
    parts.linkTarget = target;
    // A link around nothing but tags, such as an image, has an empty label and shows its target
    // instead.
    parts.linkText = label.isEmpty() ? target : label;
    // Only the first link is kept as one; later anchors lose their tags here and stay as text.
    parts.after = stripTags(content.mid(m->end())).trimmed();
    return parts;
}

// Code is wrapped in a fence so that the Markdown importer marks it as a code block and
// styleDocument can style it as one. The line breaks keep the fence marks on lines of their own.
QString textMarkdownFor(TextMode mode, const QString &content)
{
    if (mode == TextMode::code)
        return QStringLiteral("```\n") + content + QStringLiteral("\n```");
    return content;
}

namespace {

// Answers nothing for every resource, so neither a remote nor a local file is
// ever read; images fall back to their alt text.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

class InertTextView : public QTextEdit {
public:
    explicit InertTextView(QWidget *parent = nullptr) : QTextEdit(parent)
    {
        // The view is the document's parent, so the two are destroyed together.
        setDocument(new InertDocument(this));
        setReadOnly(true);
        // Not selectable, and links have no handler: pressing one does nothing.
        setTextInteractionFlags(Qt::NoTextInteraction);
        // Nothing in it answers the keyboard: the pane around it scrolls it.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }
    // The view can be asked as well as the document, since a QTextDocument's own loadResource
    // forwards to the editor that is its parent; both answer nothing.
    QVariant loadResource(int, const QUrl &) override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Measured on a copy: the scroll area around the body asks for other
    // widths too (the one left beside a scroll bar), and setting the shown
    // document to such a width laid its lines out narrower than the view, taller
    // than the height given for the view's own width, and cut off its end.
    int heightForWidth(int w) const override
    {
        // clone() without a parent leaves the copy to the caller, so the unique_ptr must free it.
        const std::unique_ptr<QTextDocument> measured(document()->clone());
        measured->setTextWidth(w);
        // Rounded up, because a height cut to whole pixels could clip the last line.
        return int(std::ceil(measured->size().height()));
    }
    // The height has to match the width the view has now; 200 stands in while that width is zero.
    QSize sizeHint() const override { return QSize(200, heightForWidth(width() > 0 ? width() : 200)); }
};

// FontPropertiesAll writes every font property into the format, including those the style leaves
// at their defaults, so none falls through to the document's default font.
QTextCharFormat charFormatOf(const TextStyle &style, const QColor &color)
{
    QTextCharFormat f;
    f.setFont(style.font(), QTextCharFormat::FontPropertiesAll);
    f.setForeground(color);
    return f;
}

// Applies the panel's look to the document the Markdown importer built.
void styleDocument(QTextDocument &doc, const VorantisColors &c, const VorantisTypography &t)
{
    const TextStyle base = t.mono;
    TextStyle code = t.mono;
    code.family = QStringLiteral("monospace");
    doc.setDefaultFont(base.font());
    QTextCursor cursor(&doc);
    // Nothing is loaded, so an image stands as its alt text instead of a broken icon.
    std::vector<std::pair<int, QString>> images;
    // Positions are collected first and edited afterwards, because inserting text while walking
    // the fragments would upset the iterators. An image is one character, and equal neighbours may
    // share a fragment, hence one entry for each character.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    images.emplace_back(it.fragment().position() + i,
                                        it.fragment().charFormat().stringProperty(QTextFormat::ImageAltText));
    // From the back, so that earlier positions stay true. With images at 5 and 9, putting a
    // four-letter alt text at 5 first would move the other to 12.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + 1, QTextCursor::KeepAnchor);
        // The empty format drops the image format, so the pass below treats the alt text like any
        // other text.
        cursor.insertText(it->second, QTextCharFormat());
    }
    // A fresh walk over the edited document. It changes formats only, never text, so positions
    // hold throughout.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat bf = block.blockFormat();
        const int heading = bf.headingLevel();
        // Any one of the three marks is enough: the fence, the language named after it, or a block
        // whose character format is fixed-pitch.
        const bool codeBlock = bf.hasProperty(QTextFormat::BlockCodeFence) ||
                               bf.hasProperty(QTextFormat::BlockCodeLanguage) ||
                               block.charFormat().fontFixedPitch();
        if (codeBlock) {
            bf.setBackground(c.surfaceVariant);
            bf.setLeftMargin(12);
            bf.setRightMargin(12);
            // A panel has no horizontal scrolling: long code lines wrap
            // rather than push the view sideways and cut their start.
            bf.setNonBreakableLines(false);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(bf);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat old = frag.charFormat();
            // Starts empty rather than from the old format: size, family and colour come from the
            // theme, and only italic, bold and link are carried over below.
            QTextCharFormat f;
            // Level 1 is 24 px, level 2 is 13 px and the rest 14 px, each times the scale. From
            // level 3 on the colour tells them apart: 3 primary, 4 and 5 secondary, 6 tertiary.
            if (heading == 1)
                f = charFormatOf(t.title.withSize(24 * t.scale).withWeight(600), c.textPrimary);
            else if (heading == 2)
                f = charFormatOf(t.labelStrong.withSize(13 * t.scale).withWeight(600), c.textPrimary);
            else if (heading >= 3)
                f = charFormatOf(t.body.withSize(14 * t.scale).withWeight(500), heading == 3 ? c.textPrimary
                                                                                : heading <= 5
                                                                                    ? c.textSecondary
                                                                                    : c.textTertiary);
            else if (codeBlock || old.fontFixedPitch())
                f = charFormatOf(code, c.textPrimary);
            else
                f = charFormatOf(base, bf.hasProperty(QTextFormat::BlockQuoteLevel) ? c.textSecondary
                                                                                    : c.textPrimary);
            if (old.fontItalic())
                f.setFontItalic(true);
            // Headings keep the weight set above, so bold inside a level 3 heading stays at 500.
            if (old.fontWeight() > QFont::Normal && heading == 0)
                f.setFontWeight(600);
            // Comes after the base format because it must override its colour. Without copying the
            // href the text would no longer be an anchor.
            if (old.isAnchor()) {
                f.setAnchor(true);
                f.setAnchorHref(old.anchorHref());
                f.setForeground(c.accent);
                f.setFontUnderline(true);
            }
            if (old.isImageFormat())
                continue;
            cursor.setPosition(frag.position());
            cursor.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            // Replaces the format rather than merging into it, so nothing of the importer's look
            // remains.
            cursor.setCharFormat(f);
        }
    }
}

// Keeps the Markdown source, not just the document, because styling overwrites the imported
// formats and replaces images; each restyle therefore starts again from the source.
class MarkdownBody : public Themed<InertTextView> {
public:
    explicit MarkdownBody(QString markdown) : m_markdown(std::move(markdown))
    {
        setObjectName(QStringLiteral("text-panel-markdown"));
        restyle();
    }

protected:
    void appearanceChanged() override
    {
        restyle();
        Themed<InertTextView>::appearanceChanged();
    }

private:
    void restyle()
    {
        // GitHub-flavoured, and HTML written in the content shows as text.
        document()->setMarkdown(m_markdown,
                                QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                QTextDocument::MarkdownNoHTML));
        // Without a theme, as can be the case in the constructor, the document stays as imported
        // until appearanceChanged runs restyle again.
        if (themeOf(this))
            styleDocument(*document(), colors(), typography());
        // Fonts and text may have changed the height, so the layout has to ask heightForWidth
        // again.
        updateGeometry();
    }
    QString m_markdown;
};

// The label has no parent yet; the layout it is added to gives it one.
QLabel *plainText(const QString &text, const QString &key)
{
    auto *label = new SolvaneTextLabel(text, key, &VorantisTypography::mono, &VorantisColors::textPrimary);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Shown as a link; pressing it does nothing, whatever its scheme.
class InertLink : public Themed<QPushButton> {
public:
    InertLink(const QString &text, const QString &target)
    {
        setObjectName(QStringLiteral("text-panel-link"));
        setText(text);
        setFlat(true);
        setAccessibleName(text);
        // Lets a screen reader tell where the link points, which the visible text shows only when
        // the label was empty.
        setAccessibleDescription(target);
        setCursor(Qt::ArrowCursor);
        // Takes away the button's frame and padding so its text lines up with the labels above and
        // below. No colour is set here, which leaves that to the palette in restyle.
        setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;margin:0;text-align:left;}"));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        restyle();
    }

protected:
    void appearanceChanged() override
    {
        restyle();
        Themed<QPushButton>::appearanceChanged();
    }

private:
    void restyle()
    {
        if (!themeOf(this))
            return;
        setFont(typography().mono.font());
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, colors().accent);
        setPalette(p);
    }
};

QWidget *htmlBody(const QString &content)
{
    const HtmlTextParts parts = htmlTextPartsFor(content);
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Tested on the optional, not on its text: an empty href still counts as a link. Without a
    // link the single label is added even when its text is empty, so the box always has a child.
    if (!parts.linkTarget) {
        column->addWidget(plainText(parts.before, QStringLiteral("text-panel-html")));
        return box;
    }
    if (!parts.before.isEmpty())
        column->addWidget(plainText(parts.before, QStringLiteral("text-panel-before")));
    column->addWidget(new InertLink(parts.linkText, *parts.linkTarget), 0, Qt::AlignLeft);
    if (!parts.after.isEmpty())
        column->addWidget(plainText(parts.after, QStringLiteral("text-panel-after")));
    return box;
}

// Nests the body in a padded widget and that in the scroll area; each layer owns the one inside
// it, so the caller receives a single widget to place.
QWidget *textBody(const Panel &panel)
{
    const TextMode mode = textModeOf(panel);
    const QString content = textContentOf(panel);
    QWidget *content_ =
        mode == TextMode::html ? htmlBody(content) : new MarkdownBody(textMarkdownFor(mode, content));
    auto *padded = new QWidget;
    auto *layout = new QVBoxLayout(padded);
    const int pad = int(VorantisSpacing::regular().md); // the same in every appearance
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->addWidget(content_);
    // Takes up the spare height, so short content stays at the top of a tall panel.
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("text-panel-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ties the padded widget's width to the viewport's, which makes the text wrap to the panel and
    // lets its height follow through heightForWidth.
    scroll->setWidgetResizable(true);
    scroll->setWidget(padded);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the widget's background filling on.
    padded->setAutoFillBackground(false);
    nameScrollPane(scroll, panel.title);
    return scroll;
}

} // namespace

// The base is initialised before m_panel, so the chrome options and the body are both read from
// `panel` before it is moved from.
TextPanel::TextPanel(Panel panel, QWidget *parent)
    : PanelChrome(panelChromeOptionsOf(panel), textBody(panel), parent), m_panel(std::move(panel))
{}

} // namespace vo

#include "moc_text_panel.cpp"
