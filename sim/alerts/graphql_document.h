#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The part of the GraphQL language that the stand-in's GoAlert server reads:
// operations with variable definitions, fields with arguments and aliases,
// and every kind of input value. Fragments and directives are refused with a
// parse error naming them.
namespace sim::graphql {

struct Location {
    int line = 1;
    int column = 1;
};

struct ObjectField;

struct Value {
    enum class Kind { null, integer, floating, string, boolean, enumValue, list, object, variable };
    Kind kind = Kind::null;
    QString text; // integer and float digits, string contents, enum value or variable name
    bool flag = false;
    std::vector<Value> items;
    std::vector<ObjectField> fields;
    Location at;
};

// One field of an input object value.
struct ObjectField {
    QString name;
    Value value;
};

// A type as written in a variable definition: Name, [Type] and a trailing !.
struct TypeRef {
    QString name; // empty for a list
    std::shared_ptr<TypeRef> item;
    bool nonNull = false;

    bool isList() const { return bool(item); }
    QString text() const;
};

struct Field {
    QString alias; // the response key when not empty
    QString name;
    std::vector<std::pair<QString, Value>> arguments;
    std::vector<Field> selections;
    Location at;

    QString responseKey() const { return alias.isEmpty() ? name : alias; }
};

struct VariableDefinition {
    QString name;
    TypeRef type;
    std::optional<Value> defaultValue;
    Location at;
};

struct Operation {
    QString kind = QStringLiteral("query"); // query, mutation or subscription
    QString name;
    std::vector<VariableDefinition> variables;
    std::vector<Field> selections;
    Location at;
};

struct Document {
    std::vector<Operation> operations;
};

struct SyntaxError {
    QString message;
    Location at;
};

std::variant<Document, SyntaxError> parseDocument(const QString &source);

} // namespace sim::graphql
