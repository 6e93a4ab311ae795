// Text panels show dashboard content without running, loading or opening
// anything it names.

#include "app/design_system/theme/theme_access.h"
#include "app/design_system/theme/ui_context.h"
#include "app/rendering/grafana_theme.h"
#include "app/rendering/panel_router.h"
#include "app/rendering/panels/text_panel.h"
#include "tests/support/snapshot.h"
#include "tests/support/test_server.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QScrollBar>
#include <QTextEdit>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vo;

// Builds the panel from JSON rather than by setting fields, so the options pass through the same
// `Panel::fromJson` reading that the tests mean to check. The options go in as given, even empty
// or with values of the wrong type.
Panel textPanel(const boost::json::object &options, const QString &title = QStringLiteral("Shift notes"))
{
    boost::json::object o{{"type", "text"},
                          {"id", 3},
                          {"title", title.toStdString()},
                          {"gridPos", {{"h", 6}, {"w", 8}, {"x", 0}, {"y", 0}}},
                          {"options", options}};
    return Panel::fromJson(json::Reader(boost::json::value(o)));
}

// Shorthand for the usual case of two string options; cases with a missing or wrongly typed option
// need the overload above.
Panel textPanel(const char *mode, const QString &content)
{
    return textPanel({{"mode", mode}, {"content", content.toStdString()}});
}

// Returns a shown top-level widget that the caller owns. The theme and the range are locals that
// end with this call while the widget lives on. No events are processed here, so a test that
// depends on posted layout or paint work must run the event loop itself.
std::unique_ptr<QWidget> build(const Panel &panel)
{
    const SolvaneGrafanaTheme theme = SolvaneGrafanaTheme::forAppearance(AppearanceMode::dark);
    // One hour from the epoch, 3,600,000 ms: a fixed range keeps the result independent of the
    // clock.
    const TimeRange range{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(3'600'000, Qt::UTC), std::nullopt};
    std::unique_ptr<QWidget> w(buildPanel({}, panel, theme, range));
    w->resize(360, 280);
    w->show();
    return w;
}

// Records every URL something tries to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // URL handlers belong to the whole application, not to one widget. While this object lives,
    // `QDesktopServices::openUrl` on a listed scheme calls `open` here instead of the desktop; a
    // scheme left out of the list goes unrecorded.
    explicit UrlRecorder(QStringList schemes) : m_schemes(std::move(schemes))
    {
        for (const QString &s : m_schemes)
            QDesktopServices::setUrlHandler(s, this, "open");
    }
    // Takes the handlers back so that later tests in the same process do not inherit them.
    ~UrlRecorder() override
    {
        for (const QString &s : m_schemes)
            QDesktopServices::unsetUrlHandler(s);
    }
public slots:
    // Qt finds this slot by the name given as text to `setUrlHandler`, so renaming it breaks the
    // recording without a compile error.
    void open(const QUrl &url) { opened << url; }

private:
    QStringList m_schemes;
};

TEST(TextPanel, OptionsAreReadExactly)
{
    struct Case {
        boost::json::object options;
        TextMode mode;
        QString content;
    };
    // Mode names match by exact case: "HTML" falls back to markdown, as do a missing mode and the
    // number 2. Content that is not a string, such as 12, reads as empty and leaves the mode as it
    // was.
    const Case cases[] = {
        {{}, TextMode::markdown, {}},
        {{{"mode", "markdown"}, {"content", "# A"}}, TextMode::markdown, "# A"},
        {{{"mode", "HTML"}, {"content", "x"}}, TextMode::markdown, "x"},
        {{{"mode", "html"}, {"content", 12}}, TextMode::html, {}},
        {{{"mode", "code"}, {"content", "a"}}, TextMode::code, "a"},
        {{{"mode", 2}}, TextMode::markdown, {}},
    };
    for (const Case &c : cases) {
        const Panel p = textPanel(c.options);
        EXPECT_EQ(textModeOf(p), c.mode) << boost::json::serialize(c.options);
        EXPECT_EQ(textContentOf(p), c.content) << boost::json::serialize(c.options);
    }
    // Code is shown through markdown by wrapping it in a fence, which is why the code tests below
    // look up the markdown view.
    EXPECT_EQ(textMarkdownFor(TextMode::code, "**x**"), QStringLiteral("```\n**x**\n```"));
    EXPECT_EQ(textMarkdownFor(TextMode::markdown, "**x**"), QStringLiteral("**x**"));
}

TEST(TextPanel, HtmlKeepsOnlyTheFirstAnchorAsALink)
{
    struct Case {
        const char *html;
        HtmlTextParts parts;
    };
    // The parts are the text before the link, its target, its label and the text after. In the
    // second case "first" becomes the link, while the second anchor loses its tags and joins the
    // rest as "and second", trimmed at the ends. An anchor around only an image has no text, so
    // its target serves as the label. An unquoted href makes no link, and its text stays in the
    // first part.
    const Case cases[] = {
        {"<p>Plain &amp; <b>bold</b></p>", {"Plain &amp; bold", std::nullopt, {}, {}}},
        {"<a href=\"https://a/\">first</a> and <a href=\"https://b/\">second</a>",
         {{}, "https://a/", "first", "and second"}},
        {"<a href=\"https://a/\"><img src=\"x.png\"></a>", {{}, "https://a/", "https://a/", {}}},
        {"<A HREF='https://a/'>Up</A>", {{}, "https://a/", "Up", {}}},
        {"<a href=\"https://a/\">two\nlines</a>", {{}, "https://a/", "two\nlines", {}}},
        {"Before <a class=x href=\"u\">l</a> after", {"Before", "u", "l", "after"}},
        {"<a href=u>unquoted</a>", {"unquoted", std::nullopt, {}, {}}},
        {"a < b", {"a < b", std::nullopt, {}, {}}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(htmlTextPartsFor(QString::fromUtf8(c.html)), c.parts) << c.html;
}

TEST(TextPanel, HtmlModeShowsTheLinkBetweenItsTexts)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    UrlRecorder recorder({QStringLiteral("https")});
    auto w = build(textPanel("html", QStringLiteral("Read <a href=\"https://plant/sop\">the SOP</a> first")));
    auto *link = w->findChild<QPushButton *>(QStringLiteral("text-panel-link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), QStringLiteral("the SOP"));
    EXPECT_EQ(link->accessibleDescription(), QStringLiteral("https://plant/sop"));
    auto *before = w->findChild<QLabel *>(QStringLiteral("text-panel-before"));
    auto *after = w->findChild<QLabel *>(QStringLiteral("text-panel-after"));
    ASSERT_TRUE(before && after);
    EXPECT_LT(before->geometry().bottom(), link->geometry().top());
    EXPECT_LT(link->geometry().bottom(), after->geometry().top());
    // The recorder holds the https scheme, so a click that passed the target to the desktop
    // services would show up in its list at once.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(recorder.opened.isEmpty());
}

// Everything in the content that could reach out points at a loopback server,
// which must see nothing while the panel is built, laid out and painted.
TEST(TextPanel, HostileContentReachesNothing)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    test::TestServer server;
    // The schemes cover those the content names: the server's own URLs, the script link and the
    // local file.
    UrlRecorder recorder({"http", "https", "javascript", "file"});

    const QString remote = server.url(QStringLiteral("/pixel.png")).toString();
    // Both values go into one `arg` call, which fills `%1` and `%2` in a single pass, so a percent
    // sign inside a URL is not taken for a placeholder. `/dev/zero` has no end: code that tried to
    // load it as an image would keep reading.
    const QString markdown =
        QStringLiteral("![remote](%1)\n\n![zero](/dev/zero)\n\n![local](file:///dev/zero)\n\n"
                       "<script>fetch('%2')</script><img src=\"%1\">\n\n"
                       "[run](javascript:alert(1)) and [visit](%2)\n")
            .arg(remote, server.url(QStringLiteral("/beacon")).toString());
    // Each anchor opens and none closes, so a search for the closing tag runs to the end of the
    // text. At 12 characters plus the URL apiece, that is over 120,000 characters.
    QString anchors;
    for (int i = 0; i < 10'000; ++i)
        anchors += QStringLiteral("<a href=\"%1\">x").arg(remote);

    // The same markup goes through each mode, since each one treats it differently.
    const Panel panels[] = {textPanel("markdown", markdown), textPanel("code", markdown),
                            textPanel("html", markdown), textPanel("html", anchors)};
    int index = 0;
    for (const Panel &panel : panels) {
        auto w = build(panel);
        // One pass may only queue the next step, such as a layout that leads to a paint or a
        // request, so several are run before looking.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        const QImage image = test::snapshot(w.get(), QStringLiteral("text-panel-hostile-%1").arg(index++));
        EXPECT_FALSE(image.isNull());
        // A panel without a text view skips this loop; its buttons are pressed further down.
        for (QTextEdit *view : w->findChildren<QTextEdit *>()) {
            EXPECT_EQ(view->textInteractionFlags(), Qt::NoTextInteraction);
            const QString shown = view->document()->toPlainText();
            if (textModeOf(panel) == TextMode::markdown) {
                // In markdown mode the script tag must appear as plain characters, and links and
                // images must leave their label or alternative text behind.
                EXPECT_TRUE(shown.contains(QStringLiteral("<script>"))) << shown.toStdString();
                EXPECT_TRUE(shown.contains(QStringLiteral("run")));
                EXPECT_TRUE(shown.contains(QStringLiteral("remote")) &&
                            shown.contains(QStringLiteral("zero")));
            }
            // `resource` asks the document to load what it does not already hold, so this is
            // itself an attempt to fetch the image. It therefore has to come before the server's
            // requests are checked.
            EXPECT_TRUE(view->document()->resource(QTextDocument::ImageResource, QUrl(remote)).isNull());
            EXPECT_TRUE(view->document()->resource(QTextDocument::ImageResource, QUrl("/dev/zero")).isNull());
            // Pressing anywhere, links included, opens nothing.
            for (int y = 5; y < view->height(); y += 10)
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, y));
        }
        for (QPushButton *link : w->findChildren<QPushButton *>())
            QTest::mouseClick(link, Qt::LeftButton);
        // A request set off by a click would go out only as events run, so they must run before
        // the widget is destroyed at the end of this round.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(recorder.opened.isEmpty());
    // Unclosed anchors are not a link: they lose their tags and show as text.
    const HtmlTextParts parts = htmlTextPartsFor(anchors);
    // Each `<a href="...">x` leaves just its "x", so 10,000 anchors give 10,000 letters, all in
    // the text before the link that was not found.
    EXPECT_FALSE(parts.linkTarget);
    EXPECT_EQ(parts.before, QString(10'000, QLatin1Char('x')));
}

TEST(TextPanel, CodeModeShowsMarkupLiterally)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::light));
    auto w = build(textPanel("code", QStringLiteral("**not bold** <b>x</b>")));
    auto *view = w->findChild<QTextEdit *>(QStringLiteral("text-panel-markdown"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->document()->toPlainText(), QStringLiteral("**not bold** <b>x</b>"));
    QTextCursor cursor(view->document());
    // A cursor reports the format of the character before it, so position 1 reads the first
    // asterisk. If the markers were taken as markdown, they would be missing from the text and the
    // first letter would be bold.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("monospace"));
    EXPECT_FALSE(cursor.charFormat().font().bold());
}

TEST(TextPanel, LongCodeLinesWrapInANarrowPanel)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    // `build` shows the panel 360 px wide and the resize then narrows it to 220, so the line has
    // to wrap again after it was first laid out.
    auto w = build(textPanel("code", QStringLiteral("if water_temp >= 92.0 C: alarm operator, trip at 95.0 C")));
    w->resize(220, 200);
    w->show();
    QCoreApplication::processEvents();
    auto *view = w->findChild<QTextEdit *>(QStringLiteral("text-panel-markdown"));
    ASSERT_TRUE(view);
    // Nothing runs past the view, so nothing scrolls the line's start out of sight.
    EXPECT_LE(view->document()->idealWidth(), view->viewport()->width() + 1);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
}

// Whatever the panel's width, the body shows the whole text: its lines are laid
// out at the width they are shown at, and what does not fit the tile's height
// scrolls rather than being cut off at the bottom.
TEST(TextPanel, TheBodyShowsTheWholeTextAtEveryWidth)
{
    ScopedUiContext ui;
    setApplicationTheme(vorantisTheme(AppearanceMode::dark));
    const Panel handover =
        textPanel("markdown", QStringLiteral("**Handover at 06:00, 14:00 and 22:00.** Read out every open "
                                             "alarm and the valves left in manual."));
    const Panel notes = textPanel("markdown", QStringLiteral("- Tank 2 near its high limit.\n"
                                                             "- Boiler 1 service **Friday**.\n"
                                                             "- Pump 3 surges: checking."));
    // `panel` is a reference, so the panels above must outlive the cases.
    struct Case {
        const char *name;
        const Panel &panel;
        QSize size;
    };
    // The first and fourth cases share a text and a width of 138 and differ only in height, 164
    // against 90, which sets the effect of a short tile apart from that of a narrow one.
    const std::vector<Case> cases{
        {"a narrow tile", handover, {138, 164}}, {"a tile a little wider", handover, {163, 164}},
        {"a wide tile", handover, {400, 164}},   {"a tile too short", handover, {138, 90}},
        {"a list, narrow", notes, {150, 208}},   {"a list, wide", notes, {330, 208}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the 360 by 280 of `build` and is then resized, narrower or wider,
        // so a text width kept from the first layout would fail below.
        auto w = build(c.panel);
        w->resize(c.size);
        QCoreApplication::processEvents();
        auto *view = w->findChild<QTextEdit *>(QStringLiteral("text-panel-markdown"));
        auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("text-panel-scroll"));
        ASSERT_TRUE(view && scroll);
        // Laid out at the width it is shown at, and as tall as it is.
        EXPECT_EQ(view->document()->textWidth(), view->viewport()->width());
        // The document's height is fractional and the widget's is whole pixels, hence the half
        // pixel of allowance.
        EXPECT_LE(view->document()->size().height(), view->height() + 0.5);
        // What the tile cannot hold scrolls.
        const int content = scroll->widget()->height();
        // The scroll range is exactly the overflow: content of 200 px in a 150 px viewport gives
        // 50, and content that fits gives 0. A smaller maximum would leave the last lines out of
        // reach, a larger one would scroll into blank space.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
                  std::max(0, content - scroll->viewport()->height()));
    }
}

} // namespace

#include "text_panel_test.moc"
