// The GraphQL documents the stand-in's GoAlert reads. Input: the document's text.
//
// A document is read or refused with a syntax error at a place within the
// text; one read, written out again in plain form, reads back to the same
// document, so nothing of it is lost or read twice.

#include "fuzz/fuzz_input.h"
#include "sim/alerts/graphql_document.h"

#include <QStringList>

namespace {

using namespace sim::graphql;
using vo::fuzz::require;

QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20 || c.isSurrogate() || c == QChar(0xFEFF))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString written(const Value &v);

// Expects at least one argument: an empty list would give "()", which GraphQL does not allow, so
// the caller checks first.
QString arguments(const std::vector<std::pair<QString, Value>> &args)
{
    QStringList parts;
    for (const auto &[name, value] : args)
        parts << name + QLatin1Char(':') + written(value);
    return QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString written(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::null:
        return QStringLiteral("null");
    // Numbers and enum values go out with the text the document holds. No number is converted, so
    // rounding cannot make two readings differ.
    case Value::Kind::integer:
    case Value::Kind::floating:
    case Value::Kind::enumValue:
        return v.text;
    case Value::Kind::string:
        return quoted(v.text);
    case Value::Kind::boolean:
        return v.flag ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::variable:
        return QLatin1Char('$') + v.text;
    case Value::Kind::list: {
        QStringList items;
        for (const Value &i : v.items)
            items << written(i);
        return QLatin1Char('[') + items.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    case Value::Kind::object: {
        QStringList fields;
        for (const ObjectField &f : v.fields)
            fields << f.name + QLatin1Char(':') + written(f.value);
        return QLatin1Char('{') + fields.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    }
    // Reached only by a kind outside the cases above, since each of them returns.
    return {};
}

// Writes a selection set and calls itself for nested ones. A field b with alias a and argument x
// of 1 grows from "a:b" to "a:b(x:1)" and comes back as "{a:b(x:1)}".
QString written(const std::vector<Field> &selections)
{
    QStringList fields;
    for (const Field &f : selections) {
        QString text = f.alias.isEmpty() ? f.name : f.alias + QLatin1Char(':') + f.name;
        if (!f.arguments.empty())
            text += arguments(f.arguments);
        // A field without selections gets no braces, as "{}" is not valid GraphQL.
        if (!f.selections.empty())
            text += written(f.selections);
        fields << text;
    }
    return QLatin1Char('{') + fields.join(QLatin1Char(' ')) + QLatin1Char('}');
}

// For kind query, name Q, a variable n of type Int with default 1 and one field a, this gives
// "query Q($n:Int=1){a}".
QString written(const Document &d)
{
    QStringList operations;
    for (const Operation &op : d.operations) {
        QString text = op.kind;
        if (!op.name.isEmpty())
            text += QLatin1Char(' ') + op.name;
        if (!op.variables.empty()) {
            QStringList vars;
            for (const VariableDefinition &v : op.variables)
                vars << QLatin1Char('$') + v.name + QLatin1Char(':') + v.type.text() +
                            (v.defaultValue ? QLatin1Char('=') + written(*v.defaultValue) : QString());
            text += QLatin1Char('(') + vars.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        operations << text + written(op.selections);
    }
    return operations.join(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const QString source = vo::fuzz::utf8(vo::fuzz::bytes(data, size));
    const auto parsed = parseDocument(source);
    if (const auto *error = std::get_if<SyntaxError>(&parsed)) {
        require(!error->message.isEmpty(), "a syntax error says what is wrong");
        // Places count from 1. A text with one newline has two lines, hence the + 1; the column
        // may be one past the text's length, for an error at its very end.
        require(error->at.line >= 1 && error->at.line <= source.count(QLatin1Char('\n')) + 1 &&
                    error->at.column >= 1 && error->at.column <= source.size() + 1,
                "a syntax error's place is within the text", error->message);
        return 0;
    }
    const Document &document = std::get<Document>(parsed);
    require(!document.operations.empty(), "a document holds an operation");
    const QString text = written(document);
    const auto again = parseDocument(text);
    // Must come before the std::get below, which would throw if the second reading were a syntax
    // error.
    require(std::holds_alternative<Document>(again), "a document written out reads again", text);
    // Compares the two plain forms, not the source, whose spacing may differ from what written()
    // puts down.
    require(written(std::get<Document>(again)) == text, "a document written out reads back the same", text);
    return 0;
}
