/*
 * Turns GraphQL request text into a tree of operations, or into the first syntax error with its
 * place. parseDocument builds a Parser, which pulls tokens from the Lexer one at a time and holds
 * a single token of lookahead in m_t. Its methods descend recursively, each starting on the first
 * token of its construct and leaving m_t on the first token after it. Errors from either class are
 * thrown as Failure and caught only in parseDocument. Nothing here checks names, types or
 * duplicates against a schema; the tree keeps what was written, in order.
 */
#include "sim/alerts/graphql_document.h"

namespace sim::graphql {

// Works from the inside out, each level adding its own brackets and "!": for [Int!]! the item
// gives "Int!", the list makes it "[Int!]" and its own nonNull makes it "[Int!]!".
QString TypeRef::text() const
{
    const QString inner = isList() ? QLatin1Char('[') + item->text() + QLatin1Char(']') : name;
    return nonNull ? inner + QLatin1Char('!') : inner;
}

namespace {

// A string token's text is its contents without the quotes, so text alone cannot tell it from
// punctuation or a name; check kind as well. The end token has empty text.
struct Token {
    enum class Kind { end, punct, name, integer, floating, string };
    Kind kind = Kind::end;
    QString text;
    Location at;
};

// Thrown to leave any depth of recursion at once, so the parsing methods return plain values and
// need no error checks after each call.
struct Failure {
    SyntaxError error;
};

// Documents are small: the stand-in refuses deeper nesting than this rather than recurse without end.
constexpr int kDeepest = 64;

class Lexer {
public:
    explicit Lexer(const QString &source) : m_s(source) {}

    Token next()
    {
        skipIgnored();
        Token t;
        // Taken after the skipping, so that errors point at the token itself and not at the blanks
        // or comments before it.
        t.at = location();
        // The position does not move here, so every further call gives the end token again.
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('.')) {
            if (m_s.mid(m_i, 3) == QLatin1String("...")) {
                advance(3);
                return {Token::Kind::punct, QStringLiteral("..."), t.at};
            }
            fail(QStringLiteral("Unexpected character: \".\"."), t.at);
        }
        if (QStringLiteral("!$&()/:=@[]{}|").contains(c)) {
            advance(1);
            return {Token::Kind::punct, QString(c), t.at};
        }
        // Names are ASCII only. A digit cannot start one, but may follow, so "a1" is one name
        // while "1a" goes to number() and is refused there.
        if (c == QLatin1Char('_') || (c.isLetter() && c.unicode() < 128)) {
            qsizetype e = m_i;
            while (e < m_s.size() && (m_s[e] == QLatin1Char('_') ||
                                      (m_s[e].unicode() < 128 && (m_s[e].isLetterOrNumber()))))
                ++e;
            const QString name = m_s.mid(m_i, e - m_i);
            advance(e - m_i);
            return {Token::Kind::name, name, t.at};
        }
        if (c == QLatin1Char('-') || c.isDigit())
            return number(t.at);
        if (c == QLatin1Char('"'))
            return string(t.at);
        fail(QStringLiteral("Unexpected character: \"%1\".").arg(c), t.at);
    }

    // Static so that the Parser can report its own errors through it; noreturn lets callers end a
    // branch with it and give no value.
    [[noreturn]] static void fail(const QString &message, Location at) { throw Failure{{message, at}}; }

private:
    // Lines and columns count from 1, and columns count UTF-16 units: with m_i at 7 and
    // m_lineStart at 5 the column is 3.
    Location location() const { return {m_line, int(m_i - m_lineStart) + 1}; }
    // Does not count lines, so it must not be used to step over a newline; skipIgnored and the
    // block string branch do their own counting.
    void advance(qsizetype n) { m_i += n; }

    void skipIgnored()
    {
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == QLatin1Char('\n')) {
                ++m_i;
                ++m_line;
                // The newline is already passed, so this is the index of the new line's first
                // character, which gets column 1.
                m_lineStart = m_i;
            } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
                       c == QLatin1Char(',') || c == QChar(0xFEFF)) {
                ++m_i;
            } else if (c == QLatin1Char('#')) {
                // Stops on the newline without taking it, so that the outer loop counts the line.
                while (m_i < m_s.size() && m_s[m_i] != QLatin1Char('\n'))
                    ++m_i;
            } else {
                return;
            }
        }
    }

    // Scans ahead with e and moves m_i only once the whole number has passed. The digits stay
    // text, so no size is too large here; range is for whoever converts them.
    Token number(Location at)
    {
        qsizetype e = m_i;
        if (m_s[e] == QLatin1Char('-'))
            ++e;
        const qsizetype digits = e;
        while (e < m_s.size() && m_s[e].isDigit())
            ++e;
        // Must come before the check for a leading zero, which reads m_s[digits]: for a lone "-"
        // at the end of the source that index would be out of range.
        if (e == digits)
            fail(QStringLiteral("Invalid number, expected digit."), at);
        // "0" and "-0" pass, "01" and "-01" do not.
        if (m_s[digits] == QLatin1Char('0') && e - digits > 1)
            fail(QStringLiteral("Invalid number, unexpected digit after 0."), at);
        bool isFloat = false;
        if (e < m_s.size() && m_s[e] == QLatin1Char('.')) {
            isFloat = true;
            // f marks the first place after the point; if e has not moved from it, as in "1.",
            // there were no digits.
            const qsizetype f = ++e;
            while (e < m_s.size() && m_s[e].isDigit())
                ++e;
            if (e == f)
                fail(QStringLiteral("Invalid number, expected digit."), at);
        }
        if (e < m_s.size() && (m_s[e] == QLatin1Char('e') || m_s[e] == QLatin1Char('E'))) {
            isFloat = true;
            ++e;
            if (e < m_s.size() && (m_s[e] == QLatin1Char('+') || m_s[e] == QLatin1Char('-')))
                ++e;
            const qsizetype f = e;
            while (e < m_s.size() && m_s[e].isDigit())
                ++e;
            if (e == f)
                fail(QStringLiteral("Invalid number, expected digit."), at);
        }
        // Without this "12abc" would split into the number 12 and the name abc, and "1.2.3" would
        // fail later with a less fitting message.
        if (e < m_s.size() && (m_s[e].isLetter() || m_s[e] == QLatin1Char('_') || m_s[e] == QLatin1Char('.')))
            fail(QStringLiteral("Invalid number, expected digit."), at);
        const QString text = m_s.mid(m_i, e - m_i);
        advance(e - m_i);
        return {isFloat ? Token::Kind::floating : Token::Kind::integer, text, at};
    }

    Token string(Location at)
    {
        // Tested before the plain string, which would otherwise read the first two quotes as an
        // empty string.
        if (m_s.mid(m_i, 3) == QLatin1String("\"\"\"")) {
            const qsizetype end = m_s.indexOf(QLatin1String("\"\"\""), m_i + 3);
            if (end < 0)
                fail(QStringLiteral("Unterminated string."), at);
            const QString raw = m_s.mid(m_i + 3, end - m_i - 3);
            // Block strings may span lines, so the newlines inside are counted here to keep later
            // locations right.
            for (qsizetype k = m_i; k < end; ++k)
                if (m_s[k] == QLatin1Char('\n')) {
                    ++m_line;
                    m_lineStart = k + 1;
                }
            m_i = end + 3;
            return {Token::Kind::string, raw.trimmed(), at};
        }
        QString out;
        qsizetype k = m_i + 1;
        while (true) {
            // A plain string ends on its own line, which is why this branch has no line counting.
            if (k >= m_s.size() || m_s[k] == QLatin1Char('\n'))
                fail(QStringLiteral("Unterminated string."), at);
            const QChar c = m_s[k];
            if (c == QLatin1Char('"'))
                break;
            if (c != QLatin1Char('\\')) {
                out += c;
                ++k;
                continue;
            }
            if (k + 1 >= m_s.size())
                fail(QStringLiteral("Unterminated string."), at);
            const QChar e = m_s[k + 1];
            k += 2;
            switch (e.unicode()) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                bool ok = false;
                const ushort code = m_s.mid(k, 4).toUShort(&ok, 16);
                if (!ok || m_s.mid(k, 4).size() != 4)
                    fail(QStringLiteral("Invalid Unicode escape sequence."), at);
                // Appends one UTF-16 unit, so a character written as two surrogate escapes comes
                // together in the QString from two passes.
                out += QChar(code);
                k += 4;
                break;
            }
            default:
                fail(QStringLiteral("Invalid character escape sequence: \"\\%1\".").arg(e), at);
            }
        }
        m_i = k + 1;
        return {Token::Kind::string, out, at};
    }

    // A reference, not a copy: the source must outlive the lexer.
    const QString &m_s;
    qsizetype m_i = 0;
    qsizetype m_lineStart = 0;
    int m_line = 1;
};

class Parser {
public:
    // Reads the first token at once, so construction itself can throw Failure, for instance on a
    // stray character.
    explicit Parser(const QString &source) : m_lex(source) { m_t = m_lex.next(); }

    Document document()
    {
        Document d;
        // Text with only blanks and comments also ends up here, so a returned document has at
        // least one operation.
        if (m_t.kind == Token::Kind::end)
            Lexer::fail(QStringLiteral("Syntax Error: Unexpected <EOF>."), m_t.at);
        while (m_t.kind != Token::Kind::end)
            d.operations.push_back(operation());
        return d;
    }

private:
    [[noreturn]] void unexpected()
    {
        const QString what = m_t.kind == Token::Kind::end ? QStringLiteral("<EOF>")
                             : m_t.kind == Token::Kind::string
                                 ? QStringLiteral("string")
                                 : QLatin1Char('"') + m_t.text + QLatin1Char('"');
        Lexer::fail(QStringLiteral("Syntax Error: Unexpected %1.").arg(what), m_t.at);
    }
    bool isPunct(const char *p) const
    {
        // The kind test keeps a string whose contents are "{" from passing as a brace.
        return m_t.kind == Token::Kind::punct && m_t.text == QLatin1String(p);
    }
    void expect(const char *p)
    {
        if (!isPunct(p))
            Lexer::fail(QStringLiteral("Syntax Error: Expected \"%1\", found %2.")
                            .arg(QLatin1String(p),
                                 m_t.kind == Token::Kind::end ? QStringLiteral("<EOF>")
                                                              : QLatin1Char('"') + m_t.text + QLatin1Char('"')),
                        m_t.at);
        m_t = m_lex.next();
    }
    // Takes any name token, keywords included, so a field may be called "query" or "true".
    QString name()
    {
        if (m_t.kind != Token::Kind::name)
            unexpected();
        QString n = m_t.text;
        m_t = m_lex.next();
        return n;
    }
    void enter()
    {
        // Selection sets, list types, list values and object values share this count: the 64th
        // open level passes and the 65th is refused. Callers lower it again after their closing
        // token; a failure needs no such step, as it ends the parse.
        if (++m_depth > kDeepest)
            Lexer::fail(QStringLiteral("Syntax Error: The document nests too deeply."), m_t.at);
    }

    Operation operation()
    {
        Operation op;
        op.at = m_t.at;
        // The short form without a keyword keeps the default kind "query" and an empty name.
        if (isPunct("{")) {
            op.selections = selectionSet();
            return op;
        }
        if (m_t.kind != Token::Kind::name)
            unexpected();
        // Comes before the general keyword test so that the error names fragments instead of an
        // unexpected word.
        if (m_t.text == QLatin1String("fragment"))
            Lexer::fail(QStringLiteral("Syntax Error: Fragments are not supported by this server."), m_t.at);
        if (m_t.text != QLatin1String("query") && m_t.text != QLatin1String("mutation") &&
            m_t.text != QLatin1String("subscription"))
            unexpected();
        op.kind = name();
        if (m_t.kind == Token::Kind::name)
            op.name = name();
        if (isPunct("(")) {
            m_t = m_lex.next();
            if (isPunct(")"))
                unexpected();
            // An unclosed list cannot loop forever: at the end of the source expect("$") throws.
            // The other loops up to a closing token end the same way.
            while (!isPunct(")")) {
                VariableDefinition v;
                v.at = m_t.at;
                expect("$");
                v.name = name();
                expect(":");
                v.type = type();
                if (isPunct("=")) {
                    m_t = m_lex.next();
                    // A default is constant, so a "$" anywhere in it, nested lists and objects
                    // included, is refused.
                    v.defaultValue = value(true);
                }
                noDirectives();
                op.variables.push_back(std::move(v));
            }
            m_t = m_lex.next();
        }
        noDirectives();
        op.selections = selectionSet();
        return op;
    }

    TypeRef type()
    {
        TypeRef t;
        if (isPunct("[")) {
            enter();
            m_t = m_lex.next();
            // The inner call takes a "!" before the bracket and the test below takes one after it,
            // so [Int!] and [Int]! stay distinct.
            t.item = std::make_shared<TypeRef>(type());
            expect("]");
            --m_depth;
        } else {
            t.name = name();
        }
        if (isPunct("!")) {
            t.nonNull = true;
            m_t = m_lex.next();
        }
        return t;
    }

    void noDirectives()
    {
        if (isPunct("@"))
            Lexer::fail(QStringLiteral("Syntax Error: Directives are not supported by this server."), m_t.at);
    }

    std::vector<Field> selectionSet()
    {
        enter();
        expect("{");
        // An empty set is refused, so an empty selections vector on a Field means that no braces
        // were written.
        if (isPunct("}"))
            unexpected();
        std::vector<Field> fields;
        while (!isPunct("}")) {
            if (isPunct("..."))
                Lexer::fail(QStringLiteral("Syntax Error: Fragments are not supported by this server."),
                            m_t.at);
            fields.push_back(field());
        }
        m_t = m_lex.next();
        --m_depth;
        return fields;
    }

    Field field()
    {
        Field f;
        f.at = m_t.at;
        f.name = name();
        if (isPunct(":")) {
            m_t = m_lex.next();
            // The first name turns out to be the alias only once the colon is seen: "open: alerts"
            // gives alias "open" and name "alerts".
            f.alias = f.name;
            f.name = name();
        }
        if (isPunct("(")) {
            m_t = m_lex.next();
            if (isPunct(")"))
                unexpected();
            while (!isPunct(")")) {
                // Read in its own statement because C++ does not fix the order in which call
                // arguments are evaluated, and the name and colon must be consumed before the
                // value.
                QString n = name();
                expect(":");
                f.arguments.emplace_back(std::move(n), value(false));
            }
            m_t = m_lex.next();
        }
        noDirectives();
        if (isPunct("{"))
            f.selections = selectionSet();
        return f;
    }

    // Scalars leave the switch still on their token and share the step at the bottom; variables,
    // lists and objects return early because they have already moved past their last token.
    Value value(bool constant)
    {
        Value v;
        v.at = m_t.at;
        switch (m_t.kind) {
        case Token::Kind::integer:
            v.kind = Value::Kind::integer;
            v.text = m_t.text;
            break;
        case Token::Kind::floating:
            v.kind = Value::Kind::floating;
            v.text = m_t.text;
            break;
        case Token::Kind::string:
            v.kind = Value::Kind::string;
            v.text = m_t.text;
            break;
        case Token::Kind::name:
            if (m_t.text == QLatin1String("true") || m_t.text == QLatin1String("false")) {
                v.kind = Value::Kind::boolean;
                v.flag = m_t.text == QLatin1String("true");
            } else if (m_t.text == QLatin1String("null")) {
                v.kind = Value::Kind::null;
            } else {
                // Any bare word other than true, false and null is kept as an enum value; whether
                // it exists is not known here.
                v.kind = Value::Kind::enumValue;
                v.text = m_t.text;
            }
            break;
        case Token::Kind::punct:
            if (isPunct("$") && !constant) {
                m_t = m_lex.next();
                v.kind = Value::Kind::variable;
                v.text = name();
                return v;
            }
            if (isPunct("[")) {
                enter();
                m_t = m_lex.next();
                v.kind = Value::Kind::list;
                // Unlike selection sets and argument lists, "[]" and "{}" are accepted as values
                // and give empty vectors.
                while (!isPunct("]"))
                    v.items.push_back(value(constant));
                m_t = m_lex.next();
                --m_depth;
                return v;
            }
            if (isPunct("{")) {
                enter();
                m_t = m_lex.next();
                v.kind = Value::Kind::object;
                while (!isPunct("}")) {
                    QString n = name();
                    expect(":");
                    v.fields.push_back({std::move(n), value(constant)});
                }
                m_t = m_lex.next();
                --m_depth;
                return v;
            }
            // Also reached for "$" in a constant value. unexpected() does not return, so control
            // never falls into the next case.
            unexpected();
        case Token::Kind::end:
            unexpected();
        }
        m_t = m_lex.next();
        return v;
    }

    Lexer m_lex;
    Token m_t;
    // Levels open at the current token; back to 0 between operations.
    int m_depth = 0;
};

} // namespace

std::variant<Document, SyntaxError> parseDocument(const QString &source)
{
    try {
        // Built inside the try because the constructor already reads a token.
        Parser p(source);
        return p.document();
    } catch (const Failure &f) {
        // Only the first error is reported, and operations parsed before it are dropped.
        return f.error;
    }
}

} // namespace sim::graphql
