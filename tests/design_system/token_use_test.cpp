// Every colour and size a widget uses comes from the design tokens. This walks
// the application's sources (app/, less the token definitions themselves) and
// fails on literal colours and bare sizes, listing file:line of each.
//
// What counts, in code (comments and the insides of strings are ignored):
//  - QColor(...), QColor{...}, QColor::fromRgb/fromRgba/fromRgbF/fromHsl(F)/
//    fromHsv(F), qRgb and qRgba with a number or a string among their
//    arguments. A colour built from other colours (QColor(c.red(), ...)) is fine.
//  - Qt's named colours (Qt::white, Qt::black, Qt::red, ...). Qt::transparent
//    is allowed: it is the absence of a colour (clearing a buffer, no outline),
//    the same in every appearance, so no token could name anything else.
//  - setFixedSize/Width/Height, setMinimum*/setMaximum*, setContentsMargins,
//    setSpacing and addSpacing with a bare number other than 0 as an argument,
//    also inside a cast (int(...)), a QSize(...) or either branch of a ?:;
//    the same for the size of an avatar (SolvaneAvatar) or a brand mark
//    (VorantisMark), whose sides the spacing tokens name.
//    0 is allowed (no margin, no minimum). Arithmetic on tokens (h + 1,
//    2 * sp.xs) is left to review: that is geometry, not a size.
//  - In paint calls: a bare radius of drawRoundedRect, addRoundedRect or
//    paintRoundedBox, a bare border width of paintRoundedBox, a bare width of
//    a QPen, and a bare inset of adjusted(...). Allowed: a radius or inset of
//    0, a pen or border of 0 (cosmetic), and insets of at most 1, which put a
//    stroke on the pixel grid. A 1-wide pen or border is the hairline and
//    takes its width from hairlineWidth. What is left on purpose is listed, with its reason, in
//    ApplicationTakesColoursAndSizesFromTokens.
// And inside string literals (style sheets): hex colours (#rgb, #rgba,
// #rrggbb, #aarrggbb) and rgb()/rgba() with digits.
//
// Grafana's own colour tables are exempt: they are the names dashboards use
// as Grafana defines them, not the application's look.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct Finding {
    int line = 0;
    QString rule;
    QString value; // of a paint call's bare size: "radius 8", "pen 1.5", "border 2", "inset 16"
    bool operator==(const Finding &) const = default;
};

struct StringLiteral {
    int line = 0;
    QString text;
};

// The source with comments blanked and string and character contents replaced
// by spaces (newlines and lengths kept, so positions and lines still match),
// plus the string literals themselves.
struct StrippedSource {
    QString code;
    QList<StringLiteral> strings;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QString blank(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        out += c == QLatin1Char('\n') ? c : QLatin1Char(' ');
    return out;
}

StrippedSource strip(const QString &src)
{
    static const QRegularExpression rawOpen(QStringLiteral(R"(\GR"([^()\\\s]{0,16})\()"));
    StrippedSource out;
    out.code.reserve(src.size());
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = src.size();
    while (i < n) {
        const QChar c = src[i];
        if (c == QLatin1Char('/') && i + 1 < n && src[i + 1] == QLatin1Char('/')) {
            qsizetype j = src.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.code += blank(QStringView(src).mid(i, j - i));
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && src[i + 1] == QLatin1Char('*')) {
            qsizetype j = src.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            const QStringView seg = QStringView(src).mid(i, j - i);
            out.code += blank(seg);
            line += int(seg.count(QLatin1Char('\n')));
            i = j;
            continue;
        }
        if (c == QLatin1Char('R') && (i == 0 || !isWordChar(src[i - 1]) || src[i - 1] == QLatin1Char('u') ||
                                      src[i - 1] == QLatin1Char('8') || src[i - 1] == QLatin1Char('L'))) {
            const auto m = rawOpen.match(src, i);
            if (m.hasMatch()) {
                const QString close = QLatin1Char(')') + m.captured(1) + QLatin1Char('"');
                const qsizetype bodyStart = i + m.capturedLength();
                qsizetype end = src.indexOf(close, bodyStart);
                const qsizetype bodyEnd = end < 0 ? n : end;
                end = end < 0 ? n : end + close.size();
                const QStringView body = QStringView(src).mid(bodyStart, bodyEnd - bodyStart);
                out.strings.push_back({line, body.toString()});
                out.code += QLatin1String("\"\"") + blank(QStringView(src).mid(i + 2, end - i - 2));
                line += int(QStringView(src).mid(i, end - i).count(QLatin1Char('\n')));
                i = end;
                continue;
            }
        }
        // A quote after a digit is a digit separator (1'000), not a character literal.
        const bool charQuote = c == QLatin1Char('\'') && !(i > 0 && src[i - 1].isDigit());
        if (c == QLatin1Char('"') || charQuote) {
            qsizetype j = i + 1;
            while (j < n && src[j] != c && src[j] != QLatin1Char('\n'))
                j += src[j] == QLatin1Char('\\') ? 2 : 1;
            j = std::min(j, n);
            const bool closed = j < n && src[j] == c;
            if (c == QLatin1Char('"'))
                out.strings.push_back({line, src.mid(i + 1, j - i - 1)});
            out.code += c + blank(QStringView(src).mid(i + 1, j - i - 1)) + (closed ? QString(c) : QString());
            i = closed ? j + 1 : j;
            continue;
        }
        if (c == QLatin1Char('\n'))
            ++line;
        out.code += c;
        ++i;
    }
    return out;
}

int lineAt(const QString &code, qsizetype pos)
{
    return int(QStringView(code).left(pos).count(QLatin1Char('\n'))) + 1;
}

// The top-level, comma-separated arguments of the call whose opening bracket
// is just before `from`; empty when the call does not close.
QStringList callArguments(QStringView code, qsizetype from)
{
    QStringList args;
    QString current;
    int depth = 0;
    for (qsizetype i = from; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (depth == 0) {
                if (!current.trimmed().isEmpty() || !args.isEmpty())
                    args << current.trimmed();
                return args;
            }
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            args << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

// Position of the first top-level occurrence of `what` in s, or -1; "::" is
// never a ':' of its own.
qsizetype topLevelIndex(QStringView s, QChar what, bool last = false)
{
    int depth = 0;
    qsizetype found = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        else if (depth == 0 && c == what) {
            if (what == QLatin1Char(':') &&
                ((i + 1 < s.size() && s[i + 1] == what) || (i > 0 && s[i - 1] == what)))
                continue;
            found = i;
            if (!last)
                return i;
        }
    }
    return found;
}

// Position of the bracket that closes the one at `open`, or -1.
qsizetype matchingClose(QStringView s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && --depth == 0)
            return i;
    }
    return -1;
}

// The values an argument can take that are written as they stand: the
// argument itself, what a cast or QSize/QMargins wraps, both branches of ?:.
QStringList literalCandidates(const QString &argument)
{
    static const QRegularExpression wrapper(
        QStringLiteral(R"(^(?:int|double|float|qreal|qRound|qCeil|qFloor|std::ceil|std::floor|std::round|)"
                       R"(std::lround|QSize|QSizeF|QMargins|QMarginsF|static_cast\s*<[^<>]+>)\s*\()"));
    const QString a = argument.trimmed();
    const qsizetype question = topLevelIndex(a, QLatin1Char('?'));
    if (question >= 0) {
        const QString branches = a.mid(question + 1);
        const qsizetype colon = topLevelIndex(branches, QLatin1Char(':'), true);
        if (colon >= 0)
            return literalCandidates(branches.left(colon)) + literalCandidates(branches.mid(colon + 1));
    }
    const auto m = wrapper.match(a);
    // Only when the brackets wrap the whole argument (not "int(a) + 1").
    if (m.hasMatch() && matchingClose(a, m.capturedEnd() - 1) == a.size() - 1) {
        QStringList out;
        for (const QString &part : callArguments(a, m.capturedEnd()))
            out += literalCandidates(part);
        return out;
    }
    return {a};
}

std::optional<double> numericLiteral(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(
        R"(^[+-]?\s*(0[xX][0-9a-fA-F']+|0[bB][01']+|(?:\d[\d']*\.?[\d']*|\.\d[\d']*)(?:[eE][+-]?\d+)?)[uUlLfF]*$)"));
    const auto m = number.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString digits = m.captured(1);
    digits.remove(QLatin1Char('\''));
    bool ok = false;
    double value = 0;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = double(digits.mid(2).toULongLong(&ok, 16));
    else if (digits.startsWith(QLatin1String("0b"), Qt::CaseInsensitive))
        value = double(digits.mid(2).toULongLong(&ok, 2));
    else
        value = digits.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool isStringArgument(const QString &text)
{
    static const QRegularExpression str(QStringLiteral(
        R"(^(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8)\s*\(\s*)?(?:u8|u|U|L)?")"));
    return str.match(text.trimmed()).hasMatch();
}

QList<Finding> scanSource(const QString &source)
{
    // A call or a construction, also of a named variable (QColor c(...), QColor c{...}).
    static const QRegularExpression colourCall(QStringLiteral(
        R"(\b(QColor(?:::from(?:Rgb|Rgba|RgbF|Rgba64|Hsl|HslF|Hsv|HsvF|Cmyk|CmykF))?|qRgba?)(?:\s+\w+)?\s*[({])"));
    static const QRegularExpression namedColour(QStringLiteral(
        R"(\bQt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|)"
        R"(darkMagenta|yellow|darkYellow|gray|darkGray|lightGray|color0|color1)\b)"));
    static const QRegularExpression sizeCall(QStringLiteral(
        R"(\b(setFixedSize|setFixedWidth|setFixedHeight|setMinimumSize|setMinimumWidth|setMinimumHeight|)"
        R"(setMaximumSize|setMaximumWidth|setMaximumHeight|setContentsMargins|setSpacing|addSpacing|)"
        R"(SolvaneAvatar|VorantisMark)\s*\()"));
    static const QRegularExpression hexColour(
        QStringLiteral(R"((?<![\w&])#(?:[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3,4})(?![\w]))"));
    static const QRegularExpression rgbFunction(QStringLiteral(R"(\brgba?\(\s*\d)"));
    static const QRegularExpression paintCall(QStringLiteral(
        R"(\b(drawRoundedRect|addRoundedRect|paintRoundedBox|adjusted|QPen)(?:(?<=QPen)\s+\w+)?\s*[({])"));

    const StrippedSource s = strip(source);
    QList<Finding> out;
    for (auto it = colourCall.globalMatch(s.code); it.hasNext();) {
        const auto m = it.next();
        const QStringList args = callArguments(s.code, m.capturedEnd());
        for (const QString &a : args) {
            if (numericLiteral(a) || isStringArgument(a)) {
                out.push_back({lineAt(s.code, m.capturedStart()),
                               m.captured(1) + QStringLiteral(" with a literal"),
                               {}});
                break;
            }
        }
    }
    for (auto it = namedColour.globalMatch(s.code); it.hasNext();) {
        const auto m = it.next();
        out.push_back({lineAt(s.code, m.capturedStart()), m.captured(0), {}});
    }
    for (auto it = sizeCall.globalMatch(s.code); it.hasNext();) {
        const auto m = it.next();
        bool bare = false;
        for (const QString &a : callArguments(s.code, m.capturedEnd()))
            for (const QString &value : literalCandidates(a))
                if (const auto v = numericLiteral(value); v && *v != 0)
                    bare = true;
        if (bare)
            out.push_back({lineAt(s.code, m.capturedStart()),
                           m.captured(1) + QStringLiteral(" with a bare number"),
                           {}});
    }
    for (auto it = paintCall.globalMatch(s.code); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1);
        const QStringList args = callArguments(s.code, m.capturedEnd());
        const int line = lineAt(s.code, m.capturedStart());
        // The first bare value among the arguments at `indexes` that `counts` takes.
        const auto flag = [&](std::initializer_list<int> indexes, const QString &kind, auto counts) {
            for (int i : indexes) {
                if (i >= args.size())
                    continue;
                for (const QString &candidate : literalCandidates(args[i]))
                    if (const auto v = numericLiteral(candidate); v && counts(*v)) {
                        out.push_back({line, name + QStringLiteral(" with a bare ") + kind,
                                       kind + u' ' + QString::number(*v)});
                        return;
                    }
            }
        };
        const auto nonZero = [](double v) { return v != 0; };
        const auto notCosmetic = [](double v) { return v != 0; };
        const auto beyondGrid = [](double v) { return std::abs(v) > 1; };
        if (name == QLatin1String("drawRoundedRect") || name == QLatin1String("addRoundedRect")) {
            // (rect, rx, ry[, mode]) or (x, y, w, h, rx, ry[, mode])
            if (args.size() == 3 || args.size() == 4)
                flag({1, 2}, QStringLiteral("radius"), nonZero);
            else if (args.size() >= 6)
                flag({4, 5}, QStringLiteral("radius"), nonZero);
        } else if (name == QLatin1String("paintRoundedBox")) {
            flag({2}, QStringLiteral("radius"), nonZero);
            flag({5}, QStringLiteral("border"), notCosmetic);
        } else if (name == QLatin1String("QPen")) {
            flag({1}, QStringLiteral("pen"), notCosmetic);
        } else if (args.size() == 4) {
            flag({0, 1, 2, 3}, QStringLiteral("inset"), beyondGrid);
        }
    }
    for (const StringLiteral &lit : s.strings) {
        if (hexColour.match(lit.text).hasMatch())
            out.push_back({lit.line, QStringLiteral("hex colour in a string"), {}});
        else if (rgbFunction.match(lit.text).hasMatch())
            out.push_back({lit.line, QStringLiteral("rgb() colour in a string"), {}});
    }
    std::sort(out.begin(), out.end(), [](const Finding &a, const Finding &b) { return a.line < b.line; });
    return out;
}

QList<int> linesOf(const QList<Finding> &findings)
{
    QList<int> lines;
    for (const Finding &f : findings)
        lines << f.line;
    return lines;
}

TEST(TokenUse, RulesFlagLiteralsAndLeaveTokenCodeAlone)
{
    struct Case {
        const char *source;
        bool flagged;
    };
    const Case cases[] = {
        {"p.fillRect(r, QColor(0, 0, 0, int(110 * t)));", true},
        {"paint(p, box, 4, QColor(0, 0, 0, 10));", true},
        {"p.setPen(QColor::fromRgba(0xFFC9D2CF));", true},
        {"const QColor c{255, 0, 0};", true},
        {"QColor c(QStringLiteral(\"#ff0000\"));", true},
        {"QColor c(\"red\");", true},
        {"return qRgba(1, 2, 3, 4);", true},
        {"p.setPen(Qt::white);", true},
        {"brush = QBrush(Qt::darkGray);", true},
        {"w->setFixedSize(40, 40);", true},
        {"setFixedHeight(compact ? 56 : 64);", true},
        {"layout->setContentsMargins(0, 8, 0, 8);", true},
        {"w->setMinimumWidth(int(220));", true},
        {"setMaximumSize(QSize(100, 20));", true},
        {"v->addSpacing(24);", true},
        {"auto *avatar = new SolvaneAvatar(m.email, 40);", true},
        {"col->addWidget(new VorantisMark(56, column), 0, Qt::AlignHCenter);", true},
        {"e->setStyleSheet(QStringLiteral(\"QLabel { color: #a0b1c2; }\"));", true},
        {"const char *k = \"#808080\";", true},
        {"s = QStringLiteral(\"background: rgba(0, 0, 0, 0.5)\");", true},
        {"s = QStringLiteral(R\"(a\"b { color: #fff })\");", true},
        {"p.drawRoundedRect(card, 8, 8);", true},
        {"path.addRoundedRect(0, 0, w, h, 6, r);", true},
        {"paintRoundedBox(p, box, 16, fill, c.border, 1);", true},
        {"paintRoundedBox(p, box, r, fill, c.accent, focused ? 1.5 : 1);", true},
        {"p.setPen(QPen(c.accent, 1.5, Qt::SolidLine));", true},
        {"QPen pen(c.accent, 2.5);", true},
        {"const QRectF inner = box.adjusted(16, 16, -16, -16);", true},
        {"p.setPen(QPen(c.hairline, 1));", true},
        {"paintRoundedBox(p, box, e.radiusCard, fill, c.border,\n                1);", true},
        {"QPen pen(c.accent, 1.0);", true},
        {"p.drawRoundedRect(card, r, r); p.drawRoundedRect(box, 0, 0);", false},
        {"paintRoundedBox(p, box.adjusted(0.5, 0.5, -0.5, -0.5), e.radiusCard, fill, c.border, e.hairlineWidth);",
         false},
        {"p.setPen(QPen(c.hairline, e.hairlineWidth)); QPen cosmetic(c.track, 0); QPen pen(c.accent, e.borderWidth);",
         false},
        {"r.adjusted(pad, pad, -pad, -pad).adjusted(1, 1, -1, -1); m.adjusted(1, 2);", false},
        {"QColor(base.red(), base.green(), base.blue())", false},
        {"QColor::fromRgbF(m(a.redF(), b.redF()), m(a.greenF(), b.greenF()), m(a.blueF(), b.blueF()))",
         false},
        {"image.fill(Qt::transparent); look.outline = QColor(Qt::transparent);", false},
        {"layout->setContentsMargins(0, 0, 0, 0); layout->setSpacing(0);", false},
        {"setFixedHeight(int(sp.headerHeight)); setFixedSize(sizeHint());", false},
        {"new SolvaneAvatar(site.name, spacing().avatar, this); new VorantisMark(sp.brandMark, this);",
         false},
        {"SolvaneAvatar(const QString &name, double size, QWidget *parent = nullptr);", false},
        {"explicit VorantisMark(double size = 48, QWidget *parent = nullptr);", false},
        {"setFixedHeight(int(kBottomContent) + 1); setMinimumHeight(int(std::ceil(pl.height)));", false},
        {"m_hint->setMaximumHeight(fm.lineSpacing() * 2 + 2);", false},
        {"// p.setPen(QColor(0, 0, 0)); setFixedSize(40, 40);", false},
        {"/* Qt::white\n setSpacing(8) */ int x = 0;", false},
        {"QString s = QStringLiteral(\"setFixedSize(40, 40) QColor(1, 2, 3) Qt::white\");", false},
        {"const auto t = QStringLiteral(\"Order #12 &#1234; rgb(%1, %2, %3)\");", false},
        {"using ColorOf = QColor (*)(const VorantisColors &);", false},
        {"constexpr char16_t q = u'\"'; int n = 1'000;", false},
        {"QStringLiteral(R\"(x\")\"); int y = 0;", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!scanSource(QString::fromUtf8(c.source)).isEmpty(), c.flagged) << c.source;
}

TEST(TokenUse, FindingsCarryTheirLines)
{
    const QString source = QStringLiteral("// header\n"
                                          "/* a\n   block */\n"
                                          "auto s = R\"(multi\nline)\";\n"
                                          "p.setPen(Qt::black);\n"
                                          "\n"
                                          "w->setFixedWidth(168);\n");
    EXPECT_EQ(linesOf(scanSource(source)), (QList<int>{6, 8}));
}

TEST(TokenUse, ApplicationTakesColoursAndSizesFromTokens)
{
    const QString root = QStringLiteral(VO_SOURCE_DIR);
    const QStringList exemptDirs = {QStringLiteral("app/design_system/tokens/")};
    const QStringList exemptFiles = {QStringLiteral("app/grafana_compat/named_colors.h"),
                                     QStringLiteral("app/grafana_compat/named_colors.cpp"),
                                     QStringLiteral("app/rendering/grafana_classic_palette.cpp")};
    // Bare sizes in paint calls kept on purpose: the file, the value, and why.
    struct Kept {
        const char *file;
        const char *value;
        const char *reason;
    };
    static const Kept kept[] = {
        // Focus rings and focused outlines: 2 (1.5) wide in every appearance,
        // where the focus token is 3 wide in high contrast.
        {"app/features/admin/acting_as_strip.cpp", "pen 2", "focus ring of the acting-as pill"},
        {"app/features/overview/overview_placeholders.cpp", "border 2", "focus ring of the overview card"},
        {"app/features/field_report/field_report_composer_parts.cpp", "border 1.5",
         "focused text box outline"},
        {"app/features/dashboard_viewer/focus_landing.cpp", "pen 6", "halo of the panel a link lands on"},
        {"app/features/dashboard_viewer/focus_landing.cpp", "inset 3", "the halo's ring inside it"},
        // Spinners and strokes of marks and instruments: their own geometry.
        {"app/design_system/components/alarm_cards/alarm_card_parts.cpp", "pen 2", "spinner stroke"},
        {"app/design_system/components/alarm_cards/equipment_alarm_body.cpp", "pen 2", "spinner stroke"},
        {"app/design_system/components/controls/solvane_button.cpp", "pen 2", "spinner stroke"},
        {"app/features/team/oncall_board_view.cpp", "pen 2.5", "the on-call board's read mark"},
        {"app/features/dashboard_viewer/dashboard_summary_strip.cpp", "pen 1.5", "ring of a summary glyph"},
        {"app/design_system/components/alarm_cards/breach_sparkline.cpp", "pen 2", "the sparkline's trace"},
        {"app/design_system/components/alarm_cards/breach_sparkline.cpp", "pen 1.5", "the sparkline's limit"},
        {"app/design_system/components/instruments/ignite_flash.cpp", "border 2", "the alarm-entry flash"},
        {"app/design_system/components/instruments/kardel_hero_painter.cpp", "border 2",
         "the hero's high-contrast border, chosen by the effects"},
        {"app/design_system/components/instruments/kardel_trace_painter.cpp", "inset 48",
         "the trace's glow reaches beyond its box"},
        {"app/design_system/components/instruments/freshness_cluster.cpp", "inset 2", "the dot's glow"},
        {"app/design_system/components/controls/solvane_calendar.cpp", "inset 3", "the day's selection disc"},
        {"app/design_system/components/controls/solvane_nav_rail.cpp", "inset 5", "badge padding, 5 by 1"},
        {"app/design_system/components/controls/solvane_nav_rail.cpp", "radius 1",
         "the bottom bar's 28 by 2 selection bar"},
        {"app/design_system/components/overlays/solvane_modal_body.cpp", "inset 4",
         "the close button's disc inside its 48 square"},
        {"app/rendering/panels/piechart_panel.cpp", "pen 2", "outline between slices"},
        {"app/rendering/panels/piechart_panel.cpp", "radius 2", "legend swatch"},
        {"app/rendering/instruments/recorder_painter.cpp", "pen 0.8", "value grid"},
        {"app/rendering/instruments/recorder_painter.cpp", "pen 1.5", "setpoint line"},
        {"app/rendering/instruments/recorder_painter.cpp", "pen 6.5", "trace envelope"},
        {"app/rendering/instruments/recorder_painter.cpp", "pen 2.5", "the primary trace (the others 1.6)"},
        {"app/rendering/instruments/recorder_painter.cpp", "inset 2", "room kept around an axis label"},
        {"app/rendering/instruments/recorder_painter.cpp", "inset 3", "an axis label's ground"},
        {"app/rendering/instruments/recorder_painter.cpp", "radius 3", "an axis label's ground"},
        {"app/rendering/instruments/recorder_painter.cpp", "radius 6", "the value pill"},
        {"app/rendering/instruments/recorder_overlay.cpp", "pen 1.5", "ring round a cursor dot"},
        {"app/rendering/instruments/recorder_navigator.cpp", "radius 6", "the navigator strip"},
        {"app/rendering/instruments/recorder_navigator.cpp", "pen 1.5", "the navigator's window"},
        // Strokes 1 wide whatever the appearance: drawing, not a hairline.
        {"app/design_system/components/alarm_cards/breach_sparkline.cpp", "pen 1",
         "the sparkline's grid and the ring round its last point"},
        {"app/design_system/components/instruments/instrument_band.cpp", "pen 1",
         "a segment's inner stroke, laid on the pixel grid by its half-pixel inset"},
        {"app/design_system/components/paint/solvane_selection_chrome.cpp", "pen 1",
         "the top highlight, drawn crisp only where it lies on whole pixels"},
        {"app/design_system/components/controls/solvane_theme_picker.cpp", "pen 1",
         "the miniature of another appearance's screen: its rules and seam"},
        {"app/design_system/components/controls/solvane_theme_picker.cpp", "border 1",
         "the miniature's cards, drawn for the appearance shown, not the current one"},
        {"app/rendering/instruments/recorder_painter.cpp", "pen 1", "range edges and unfetched runs"},
        {"app/rendering/instruments/recorder_navigator.cpp", "pen 1", "the navigator's miniature traces"},
        {"app/rendering/panels/piechart_panel.cpp", "pen 1",
         "the labels' leader lines and a hidden slice's swatch outline"},
        // Sizes their own screens give, with no token of that value and role.
        {"app/features/alert_screens/alarm_mute_sheet.cpp", "radius 4", "scope chip, 4 px corners"},
        {"app/features/alert_screens/alarm_mute_sheet.cpp", "border 1.5", "the selected scope chip"},
        {"app/features/alert_screens/alert_list_overlays.cpp", "radius 4", "the skeleton's bars"},
        {"app/features/alert_screens/alert_list_overlays.cpp", "inset 20",
         "the new-critical chip's 20 px sides"},
        {"app/features/dashboards/dashboard_list_screen.cpp", "radius 4", "the skeleton's bars"},
    };
    QSet<QString> keptUsed;
    QStringList report;
    int files = 0;
    QDirIterator it(root + QStringLiteral("/app"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        if (exemptFiles.contains(rel) || std::any_of(exemptDirs.begin(), exemptDirs.end(),
                                                     [&](const QString &d) { return rel.startsWith(d); }))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const Finding &finding : scanSource(QString::fromUtf8(f.readAll()))) {
            const auto keep = std::find_if(std::begin(kept), std::end(kept), [&](const Kept &k) {
                return !finding.value.isEmpty() && rel == QLatin1String(k.file) &&
                       finding.value == QLatin1String(k.value);
            });
            if (keep != std::end(kept)) {
                keptUsed << rel + u' ' + finding.value;
                continue;
            }
            report << QStringLiteral("%1:%2: %3%4")
                          .arg(rel)
                          .arg(finding.line)
                          .arg(finding.rule, finding.value.isEmpty()
                                                 ? QString()
                                                 : QStringLiteral(" (%1)").arg(finding.value));
        }
    }
    EXPECT_GT(files, 100) << "the walk found too few sources under " << root.toStdString();
    EXPECT_TRUE(report.isEmpty()) << "Literal colours or sizes outside the design tokens:\n"
                                  << report.join(QLatin1Char('\n')).toStdString();
    // An entry nothing needs any more goes, so that the list stays what is kept.
    for (const Kept &k : kept)
        EXPECT_TRUE(keptUsed.contains(QLatin1String(k.file) + u' ' + QLatin1String(k.value)))
            << k.file << ": nothing draws a bare " << k.value << " any more (" << k.reason << ")";
}

} // namespace
