#include "sim/alerts/goalert_graphql.h"

#include "sim/alerts/alert_http.h"
#include "sim/alerts/graphql_document.h"
#include "sim/server/json_io.h"

#include <boost/json.hpp>

#include <cmath>

namespace sim::alerts {

using namespace sim::graphql;
namespace json = boost::json;

namespace {

// ---- GoAlert's schema, the part the stand-in serves ----

TypeRef typeOf(QStringView text)
{
    // Peels the notation from the outside in. "[Int!]!" first loses its last "!" and becomes
    // non-null, then the brackets come off and "Int!" is read by a recursive call, giving a
    // non-null list of non-null Int. The "!" has to go first, or the closing bracket would not be
    // the last character that the slice drops.
    TypeRef t;
    if (text.endsWith(QLatin1Char('!'))) {
        t.nonNull = true;
        text.chop(1);
    }
    if (text.startsWith(QLatin1Char('['))) {
        t.item = std::make_shared<TypeRef>(typeOf(text.mid(1, text.size() - 2)));
    } else {
        t.name = text.toString();
    }
    return t;
}

// One field an input object accepts, with its type in schema notation. A default goes into the
// result as it stands, without being coerced, so it must already have the coerced JSON form: an
// integer for Int, a plain string for an enum.
struct InputField {
    QString name;
    QString type;
    std::optional<json::value> defaultValue;
};

// The input objects by type name. Checker uses the table to validate literals, and Coercion uses
// it to build the JSON that the executor reads. A field missing here is refused in both literals
// and variables.
const std::map<QString, std::vector<InputField>> &inputObjects()
{
    static const std::map<QString, std::vector<InputField>> types{
        {QStringLiteral("AlertSearchOptions"),
         {{QStringLiteral("filterByStatus"), QStringLiteral("[AlertStatus!]"), {}},
          {QStringLiteral("filterByServiceID"), QStringLiteral("[ID!]"), {}},
          {QStringLiteral("search"), QStringLiteral("String"), {}},
          {QStringLiteral("first"), QStringLiteral("Int"), json::value(15)},
          {QStringLiteral("after"), QStringLiteral("String"), json::value("")},
          {QStringLiteral("favoritesOnly"), QStringLiteral("Boolean"), json::value(false)},
          {QStringLiteral("includeNotified"), QStringLiteral("Boolean"), json::value(false)},
          {QStringLiteral("omit"), QStringLiteral("[Int!]"), {}},
          {QStringLiteral("sort"), QStringLiteral("AlertSearchSort"), json::value("statusID")},
          {QStringLiteral("createdBefore"), QStringLiteral("ISOTimestamp"), {}},
          {QStringLiteral("notCreatedBefore"), QStringLiteral("ISOTimestamp"), {}},
          {QStringLiteral("closedBefore"), QStringLiteral("ISOTimestamp"), {}},
          {QStringLiteral("notClosedBefore"), QStringLiteral("ISOTimestamp"), {}}}},
        {QStringLiteral("UpdateAlertsInput"),
         {{QStringLiteral("alertIDs"), QStringLiteral("[Int!]!"), {}},
          {QStringLiteral("newStatus"), QStringLiteral("AlertStatus!"), {}},
          {QStringLiteral("noiseReason"), QStringLiteral("String"), {}}}},
    };
    return types;
}

// The allowed names of each enum. The AlertStatus names must stay in step with statusName and
// statusOf, which translate them to and from the book's own status.
const std::map<QString, QStringList> &enums()
{
    static const std::map<QString, QStringList> types{
        {QStringLiteral("AlertStatus"),
         {QStringLiteral("StatusAcknowledged"), QStringLiteral("StatusClosed"), QStringLiteral("StatusUnacknowledged")}},
        {QStringLiteral("AlertSearchSort"),
         {QStringLiteral("statusID"), QStringLiteral("dateID"), QStringLiteral("dateIDReverse")}},
    };
    return types;
}

bool isScalar(const QString &name)
{
    static const QStringList scalars{QStringLiteral("Int"),     QStringLiteral("Float"), QStringLiteral("String"),
                                     QStringLiteral("Boolean"), QStringLiteral("ID"),    QStringLiteral("ISOTimestamp")};
    return scalars.contains(name);
}

// Tells whether a variable may be declared with this type, looking through any lists to the named
// type. Output types such as Alert do not count, so "$a: Alert" is refused just as an unknown name
// is.
bool isInputType(const TypeRef &t)
{
    if (t.isList())
        return isInputType(*t.item);
    return isScalar(t.name) || enums().count(t.name) || inputObjects().count(t.name);
}

// One field of an output type: its result type in schema notation, and the arguments it takes.
// Arguments have no defaults here, so a non-null one must be written in the query.
struct OutputField {
    QString type;
    std::vector<std::pair<QString, QString>> arguments; // name, type
};

// The output types and their fields, with Query and Mutation as the roots. Listing a field only
// makes it pass validation; Executor needs a branch that fills it. On Service and PageInfo the
// last branch takes whatever name is left, so a new field there needs its own branch ahead of it.
const std::map<QString, std::map<QString, OutputField>> &objectTypes()
{
    static const std::map<QString, std::map<QString, OutputField>> types{
        {QStringLiteral("Query"),
         {{QStringLiteral("alerts"),
           {QStringLiteral("AlertConnection!"), {{QStringLiteral("input"), QStringLiteral("AlertSearchOptions")}}}},
          {QStringLiteral("alert"), {QStringLiteral("Alert"), {{QStringLiteral("id"), QStringLiteral("Int!")}}}}}},
        {QStringLiteral("Mutation"),
         {{QStringLiteral("updateAlerts"),
           {QStringLiteral("[Alert!]"), {{QStringLiteral("input"), QStringLiteral("UpdateAlertsInput!")}}}}}},
        {QStringLiteral("AlertConnection"),
         {{QStringLiteral("nodes"), {QStringLiteral("[Alert!]!"), {}}},
          {QStringLiteral("pageInfo"), {QStringLiteral("PageInfo!"), {}}}}},
        {QStringLiteral("PageInfo"),
         {{QStringLiteral("endCursor"), {QStringLiteral("String"), {}}},
          {QStringLiteral("hasNextPage"), {QStringLiteral("Boolean!"), {}}}}},
        {QStringLiteral("Alert"),
         {{QStringLiteral("id"), {QStringLiteral("ID!"), {}}},
          {QStringLiteral("alertID"), {QStringLiteral("Int!"), {}}},
          {QStringLiteral("status"), {QStringLiteral("AlertStatus!"), {}}},
          {QStringLiteral("summary"), {QStringLiteral("String!"), {}}},
          {QStringLiteral("details"), {QStringLiteral("String!"), {}}},
          {QStringLiteral("createdAt"), {QStringLiteral("ISOTimestamp!"), {}}},
          {QStringLiteral("serviceID"), {QStringLiteral("ID!"), {}}},
          {QStringLiteral("service"), {QStringLiteral("Service"), {}}}}},
        {QStringLiteral("Service"),
         {{QStringLiteral("id"), {QStringLiteral("ID!"), {}}},
          {QStringLiteral("name"), {QStringLiteral("String!"), {}}},
          {QStringLiteral("description"), {QStringLiteral("String!"), {}}}}},
    };
    return types;
}

// Strips lists and non-null marks down to the bare name: "[Alert!]!" gives Alert, which is what
// the lookup in objectTypes needs.
QString namedType(const TypeRef &t)
{
    return t.isList() ? namedType(*t.item) : t.name;
}

// ---- errors ----

json::object errorAt(const QString &message, std::optional<Location> at = std::nullopt,
                     const json::array &path = {})
{
    json::object e{{"message", toJson(message)}};
    // Location and path are left out altogether when there is none, rather than sent as null or an
    // empty list.
    if (at)
        e["locations"] = json::array{json::object{{"line", at->line}, {"column", at->column}}};
    if (!path.empty())
        e["path"] = path;
    return e;
}

// Builds the answer for a request that is turned down before execution: data is null and every
// error carries the same code under "extensions". Each entry must be a JSON object, as errorAt
// makes them.
GraphQLAnswer refused(int status, json::array errors, const char *code)
{
    for (auto &e : errors)
        e.as_object()["extensions"] = json::object{{"code", code}};
    return {status, json::object{{"errors", std::move(errors)}, {"data", nullptr}}};
}

// Writes a value back in GraphQL notation for error messages, such as { first: 5, sort: dateID }.
// Strings get quotes but no escaping, so the result is for reading and not for parsing again.
QString display(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::null:
        return QStringLiteral("null");
    case Value::Kind::string:
        return QLatin1Char('"') + v.text + QLatin1Char('"');
    case Value::Kind::boolean:
        return v.flag ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::list: {
        QStringList parts;
        for (const Value &i : v.items)
            parts << display(i);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Value::Kind::object: {
        QStringList parts;
        for (const auto &[k, f] : v.fields)
            parts << k + QStringLiteral(": ") + display(f);
        return QStringLiteral("{ ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" }");
    }
    case Value::Kind::variable:
        return QLatin1Char('$') + v.text;
    // Integers, floats and enum names are kept as text in the value, so they can be shown
    // unchanged.
    default:
        return v.text;
    }
}

// Turns a variable's JSON into the same Value form the parser gives for literals, so that one
// Coercion serves both. It never yields a variable or an enum value: a JSON string stays a string
// even if it reads "$x", and enum names are recognised later through fromVariables.
Value fromJson(const json::value &j)
{
    Value v;
    switch (j.kind()) {
    case json::kind::null:
        // Nothing to set here: a fresh Value is returned as null, which relies on null being its
        // default kind.
        break;
    case json::kind::bool_:
        v.kind = Value::Kind::boolean;
        v.flag = j.get_bool();
        break;
    case json::kind::int64:
        v.kind = Value::Kind::integer;
        v.text = QString::number(j.get_int64());
        break;
    case json::kind::uint64:
        v.kind = Value::Kind::integer;
        v.text = QString::number(j.get_uint64());
        break;
    case json::kind::double_: {
        const double d = j.get_double();
        // A whole number written as a float counts as an integer, so 5.0 becomes "5" and can serve
        // as an Int, while 5.5 stays floating. The limit of 9e15 lies just under 2^53
        // (9007199254740992), below which a double holds every whole number exactly, so the cast
        // to qint64 loses nothing.
        v.kind = std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15 ? Value::Kind::integer
                                                                               : Value::Kind::floating;
        // Seventeen significant digits are enough for a double to survive the trip to text and
        // back unchanged.
        v.text = v.kind == Value::Kind::integer ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
        break;
    }
    case json::kind::string:
        v.kind = Value::Kind::string;
        v.text = QString::fromUtf8(j.get_string().data(), qsizetype(j.get_string().size()));
        break;
    case json::kind::array:
        v.kind = Value::Kind::list;
        for (const auto &i : j.get_array())
            v.items.push_back(fromJson(i));
        break;
    case json::kind::object:
        v.kind = Value::Kind::object;
        for (const auto &m : j.get_object())
            v.fields.push_back({QString::fromUtf8(m.key().data(), qsizetype(m.key().size())), fromJson(m.value())});
        break;
    }
    return v;
}

// Coerces an input value (a literal of the document, or a variable's JSON as
// a value) to a type; variables are already coerced. Empty error: done.
struct Coercion {
    const json::object &variables; // coerced, by name
    // Set for values that came from the request's JSON. In a literal of the document an enum must
    // be a bare name, and a quoted one is refused.
    bool fromVariables = false;    // JSON gives enums as strings
    QString error;

    // Recurses through lists and input objects and returns the JSON the executor works on.
    // Variables and nulls are dealt with first, because they may stand for any type, then lists,
    // then the named types. A missing result means failure, with the reason in error; a JSON null
    // is a valid result for a nullable type.
    std::optional<json::value> run(const Value &v, const TypeRef &type)
    {
        if (v.kind == Value::Kind::variable) {
            const auto *known = variables.if_contains(v.text.toStdString());
            // A variable that was not supplied and one supplied as null end the same way here. A
            // nullable variable with a default may stand in a non-null place and still be sent as
            // null, and this is where that case is caught, during execution.
            if (!known || known->is_null()) {
                if (type.nonNull)
                    return fail(QStringLiteral("Variable \"$%1\" of non-null type must not be null.").arg(v.text));
                return json::value(nullptr);
            }
            // No type check is needed at this point: prepareGraphQL has coerced the value to its
            // declared type, and fits has compared that type with the place where the variable
            // stands.
            return *known;
        }
        if (v.kind == Value::Kind::null) {
            if (type.nonNull)
                return fail(QStringLiteral("Expected value of type \"%1\", found null.").arg(type.text()));
            return json::value(nullptr);
        }
        if (type.isList()) {
            json::array out;
            if (v.kind == Value::Kind::list) {
                // One bad item fails the whole list. Each item is held to the item type, so a null
                // inside a [Int!] is refused even though the list itself may be null.
                for (const Value &i : v.items) {
                    auto c = run(i, *type.item);
                    if (!c)
                        return std::nullopt;
                    out.push_back(std::move(*c));
                }
            } else {
                // GraphQL lets a single value stand for a list of one: omit: 5 gives [5]. The
                // value is coerced to the item type first, so a wrong one is reported against Int!
                // and not against the list.
                auto c = run(v, *type.item);
                if (!c)
                    return std::nullopt;
                out.push_back(std::move(*c));
            }
            return json::value(std::move(out));
        }
        const QString &name = type.name;
        const auto wrong = [&]() -> std::optional<json::value> {
            return fail(QStringLiteral("Expected value of type \"%1\", found %2.").arg(type.text(), display(v)));
        };
        if (name == QLatin1String("Int")) {
            bool ok = false;
            // The text is read as 64 bits and then held to the 32-bit range. 3000000000 parses but
            // exceeds 2147483647 and is refused, and a number too long for 64 bits fails through
            // ok. The result is stored as int64, which is what the executor's is_int64 tests look
            // for.
            const qint64 n = v.text.toLongLong(&ok);
            if (v.kind != Value::Kind::integer || !ok || n < INT32_MIN || n > INT32_MAX)
                return fail(QStringLiteral("Int cannot represent non 32-bit signed integer value: %1").arg(display(v)));
            return json::value(n);
        }
        if (name == QLatin1String("Float")) {
            if (v.kind != Value::Kind::integer && v.kind != Value::Kind::floating)
                return wrong();
            // Integers are accepted for Float and widened, so 3 becomes 3.0. The reverse does not
            // hold for Int, which refuses 3.5.
            return json::value(v.text.toDouble());
        }
        if (name == QLatin1String("Boolean")) {
            if (v.kind != Value::Kind::boolean)
                return wrong();
            return json::value(v.flag);
        }
        if (name == QLatin1String("String") || name == QLatin1String("ISOTimestamp") || name == QLatin1String("ID")) {
            // An ID may be written as 12 or "12"; both come out as the string "12". String and
            // ISOTimestamp take strings only.
            const bool idFromInt = name == QLatin1String("ID") && v.kind == Value::Kind::integer;
            if (v.kind != Value::Kind::string && !idFromInt)
                return wrong();
            // The timestamp is only checked here and passed on as text. searchOfInput parses it
            // again to get milliseconds.
            if (name == QLatin1String("ISOTimestamp") && !parseInstant(v.text))
                return fail(QStringLiteral("Invalid ISOTimestamp: %1").arg(display(v)));
            return json::value(toJson(v.text));
        }
        if (const auto e = enums().find(name); e != enums().end()) {
            const bool named = v.kind == Value::Kind::enumValue || (fromVariables && v.kind == Value::Kind::string);
            if (!named)
                return wrong();
            if (!e->second.contains(v.text))
                return fail(QStringLiteral("Value \"%1\" does not exist in \"%2\" enum.").arg(v.text, name));
            return json::value(toJson(v.text));
        }
        if (const auto o = inputObjects().find(name); o != inputObjects().end()) {
            if (v.kind != Value::Kind::object)
                return fail(QStringLiteral("Expected type \"%1\" to be an object.").arg(name));
            json::object out;
            // Unknown field names are refused before any field is coerced, since the loop after
            // this one walks the schema's fields and would never notice an extra one.
            for (const ObjectField &field : v.fields) {
                const QString &k = field.name;
                const auto def = std::find_if(o->second.begin(), o->second.end(),
                                              [&](const InputField &d) { return d.name == k; });
                if (def == o->second.end())
                    return fail(QStringLiteral("Field \"%1\" is not defined by type \"%2\".").arg(k, name));
            }
            for (const InputField &d : o->second) {
                const auto given = std::find_if(v.fields.begin(), v.fields.end(),
                                                [&](const ObjectField &f) { return f.name == d.name; });
                const TypeRef t = typeOf(d.type);
                // A field set to a variable that was not supplied counts as not written at all, so
                // its default applies. With first: $n, leaving $n out gives 15, but sending it as
                // null gives null. The test needs unsupplied variables to be missing from the map,
                // which prepareGraphQL sees to.
                const bool absent = given == v.fields.end() ||
                                    (given->value.kind == Value::Kind::variable &&
                                     !variables.contains(given->value.text.toStdString()));
                if (absent) {
                    if (d.defaultValue)
                        out[d.name.toStdString()] = *d.defaultValue;
                    else if (t.nonNull)
                        return fail(QStringLiteral("Field \"%1.%2\" of required type \"%3\" was not provided.")
                                        .arg(name, d.name, d.type));
                    continue;
                }
                auto c = run(given->value, t);
                if (!c)
                    return std::nullopt;
                out[d.name.toStdString()] = std::move(*c);
            }
            return json::value(std::move(out));
        }
        return fail(QStringLiteral("Unknown type \"%1\".").arg(name));
    }

    // Keeps the first message and returns the empty result, so callers can write "return
    // fail(...)" in one step.
    std::optional<json::value> fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        return std::nullopt;
    }
};

// A variable's declared type fits an argument's type: the same shape, and
// non-null where the argument wants it unless a default fills in.
bool fits(const TypeRef &variable, const TypeRef &position, bool hasDefault)
{
    // "$id: Int = 5" may be used where Int! is wanted, while plain "$id: Int" may not. The default
    // makes up only for a variable that is left out; an explicit null still fails when the
    // argument is coerced.
    if (position.nonNull && !variable.nonNull && !hasDefault)
        return false;
    // Unlike a literal, a variable is not wrapped into a list: "$id: Int!" does not fit [Int!],
    // although the literal 5 would.
    if (variable.isList() != position.isList())
        return false;
    // The default covers the list as a whole and not its items, so the items are compared without
    // it. That is why [Int] never fits [Int!].
    if (variable.isList())
        return fits(*variable.item, *position.item, false);
    return variable.name == position.name;
}

} // namespace

// What execution needs from preparation: the chosen operation, and the variables in coerced form.
// A variable that was neither supplied nor defaulted has no entry, which is different from an
// entry holding null.
struct PreparedOperation::Impl {
    Operation operation;
    json::object variables; // coerced
};

namespace {

// Validates one operation against the schema tables without running it. Errors are collected and
// checking goes on, so a client sees several mistakes in one answer. The names in used are
// complete only after selections has walked the whole operation.
struct Checker {
    const Operation &op;
    json::array errors;
    QSet<QString> used;

    void selections(const QString &typeName, const std::vector<Field> &fields)
    {
        // The lookup throws on an unknown name. It is reached only with Query, Mutation or a name
        // that was just found in objectTypes.
        const auto &type = objectTypes().at(typeName);
        for (const Field &f : fields) {
            // This name is valid on every object type but stands in none of the tables, so it has
            // to be handled before the lookup.
            if (f.name == QLatin1String("__typename")) {
                if (!f.arguments.empty() || !f.selections.empty())
                    errors.push_back(errorAt(QStringLiteral("Field \"__typename\" takes no arguments or subfields."), f.at));
                continue;
            }
            const auto def = type.find(f.name);
            if (def == type.end()) {
                errors.push_back(
                    errorAt(QStringLiteral("Cannot query field \"%1\" on type \"%2\".").arg(f.name, typeName), f.at));
                continue;
            }
            const TypeRef result = typeOf(def->second.type);
            const QString inner = namedType(result);
            for (const auto &givenArgument : f.arguments) {
                const QString &argName = givenArgument.first;
                const Value &value = givenArgument.second;
                const auto arg = std::find_if(def->second.arguments.begin(), def->second.arguments.end(),
                                              [&](const auto &a) { return a.first == argName; });
                if (arg == def->second.arguments.end()) {
                    errors.push_back(errorAt(QStringLiteral("Unknown argument \"%1\" on field \"%2.%3\".")
                                                 .arg(argName, typeName, f.name),
                                             value.at));
                    continue;
                }
                argument(value, typeOf(arg->second));
            }
            // The loop above catches arguments that should not be there; this one catches required
            // ones that are missing. An argument written as null counts as given here and is
            // refused by argument instead.
            for (const auto &definedArgument : def->second.arguments) {
                const QString &argName = definedArgument.first;
                const QString &argType = definedArgument.second;
                const bool given = std::any_of(f.arguments.begin(), f.arguments.end(),
                                               [&](const auto &a) { return a.first == argName; });
                if (!given && typeOf(argType).nonNull)
                    errors.push_back(errorAt(QStringLiteral("Field \"%1\" argument \"%2\" of type \"%3\" is required, "
                                                            "but it was not provided.")
                                                 .arg(f.name, argName, argType),
                                             f.at));
            }
            // Objects need subfields and leaves must have none. Only an object with a selection is
            // followed further down, so the recursion is as deep as the query is nested.
            const bool object = objectTypes().count(inner) > 0;
            if (object && f.selections.empty())
                errors.push_back(errorAt(QStringLiteral("Field \"%1\" of type \"%2\" must have a selection of "
                                                        "subfields. Did you mean \"%1 { ... }\"?")
                                             .arg(f.name, def->second.type),
                                         f.at));
            else if (!object && !f.selections.empty())
                errors.push_back(errorAt(QStringLiteral("Field \"%1\" must not have a selection since type \"%2\" "
                                                        "has no subfields.")
                                             .arg(f.name, def->second.type),
                                         f.at));
            else if (object)
                selections(inner, f.selections);
        }
    }

    // Variables used in an argument must be declared and fit where they stand;
    // literals are checked by coercing them.
    void argument(const Value &value, const TypeRef &type)
    {
        if (value.kind == Value::Kind::variable) {
            // Recorded before the declaration is looked up, so that a variable used in a wrong
            // place is not also reported as never used.
            used.insert(value.text);
            const auto def = std::find_if(op.variables.begin(), op.variables.end(),
                                          [&](const VariableDefinition &d) { return d.name == value.text; });
            if (def == op.variables.end()) {
                errors.push_back(errorAt(op.name.isEmpty()
                                             ? QStringLiteral("Variable \"$%1\" is not defined.").arg(value.text)
                                             : QStringLiteral("Variable \"$%1\" is not defined by operation \"%2\".")
                                                   .arg(value.text, op.name),
                                         value.at));
            } else if (!fits(def->type, type, def->defaultValue.has_value())) {
                errors.push_back(errorAt(QStringLiteral("Variable \"$%1\" of type \"%2\" used in position expecting "
                                                        "type \"%3\".")
                                             .arg(value.text, def->type.text(), type.text()),
                                         value.at));
            }
            return;
        }
        // Lists and input objects are taken apart here instead of being coerced whole. This finds
        // the variables nested in them, whose values are not known yet, and gives each faulty item
        // its own location.
        if (value.kind == Value::Kind::list && type.isList()) {
            for (const Value &i : value.items)
                argument(i, *type.item);
            return;
        }
        if (value.kind == Value::Kind::object && inputObjects().count(type.name)) {
            const auto &fields = inputObjects().at(type.name);
            for (const ObjectField &field : value.fields) {
                const QString &k = field.name;
                const Value &v = field.value;
                const auto def = std::find_if(fields.begin(), fields.end(), [&](const InputField &d) { return d.name == k; });
                if (def == fields.end()) {
                    errors.push_back(errorAt(
                        QStringLiteral("Field \"%1\" is not defined by type \"%2\".").arg(k, type.name), v.at));
                    continue;
                }
                argument(v, typeOf(def->type));
            }
            // Required fields that are left out are reported at the object, since there is no
            // value to point at. A field written as null is present and is refused by the
            // recursive call above.
            for (const InputField &d : fields)
                if (typeOf(d.type).nonNull && !d.defaultValue &&
                    std::none_of(value.fields.begin(), value.fields.end(), [&](const ObjectField &f) { return f.name == d.name; }))
                    errors.push_back(errorAt(QStringLiteral("Field \"%1.%2\" of required type \"%3\" was not provided.")
                                                 .arg(type.name, d.name, d.type),
                                             value.at));
            return;
        }
        // A leaf (or a wrongly shaped) literal: coercing it says what is wrong.
        static const json::object none;
        // No variables are needed: a value that is itself a variable has returned above. The
        // coerced result is dropped, as only the error matters here, and the executor coerces the
        // literal again when it runs.
        Coercion c{none, false, {}};
        if (!c.run(value, type))
            errors.push_back(errorAt(c.error, value.at));
    }
};

} // namespace

// Decodes the request and checks only its shape; whether the query makes sense is left to
// prepareGraphQL. Failures answer with status 400 and no extensions code, in contrast to the 422
// of later refusals.
std::variant<GraphQLRequest, GraphQLAnswer> readGraphQLBody(const QByteArray &body)
{
    json::error_code ec;
    const json::value v = json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
    const auto bad = [](const QString &message) {
        return GraphQLAnswer{400, json::object{{"errors", json::array{errorAt(message)}}, {"data", nullptr}}};
    };
    if (ec || !v.is_object())
        return bad(QStringLiteral("json request body could not be decoded"));
    const auto &o = v.get_object();
    GraphQLRequest r;
    const auto *query = o.if_contains("query");
    if (!query || !query->is_string() || query->get_string().empty())
        return bad(QStringLiteral("no operation provided"));
    r.query = QString::fromUtf8(query->get_string().data(), qsizetype(query->get_string().size()));
    // A null for variables or operationName is taken as if the member were missing, while any
    // other wrong type is refused.
    if (const auto *vars = o.if_contains("variables"); vars && !vars->is_null()) {
        if (!vars->is_object())
            return bad(QStringLiteral("variables must be an object"));
        r.variables = vars->get_object();
    }
    if (const auto *name = o.if_contains("operationName"); name && !name->is_null()) {
        if (!name->is_string())
            return bad(QStringLiteral("operationName must be a string"));
        r.operationName = QString::fromUtf8(name->get_string().data(), qsizetype(name->get_string().size()));
    }
    return r;
}

// Works in a fixed order: parse, choose the operation, validate it, then coerce the variables.
// Coercion comes last because it needs declared types that are known to exist. Each stage that
// finds errors ends the request with status 422.
std::variant<PreparedOperation, GraphQLAnswer> prepareGraphQL(const GraphQLRequest &request)
{
    auto parsed = parseDocument(request.query);
    if (auto *e = std::get_if<SyntaxError>(&parsed))
        return refused(422, json::array{errorAt(e->message, e->at)}, "GRAPHQL_PARSE_FAILED");
    Document &doc = std::get<Document>(parsed);

    // Points into the parsed document, which lives only as long as this call.
    const Operation *op = nullptr;
    if (request.operationName.isEmpty()) {
        // Without a name the choice must be clear, so a document with two operations is refused
        // even if both are valid.
        if (doc.operations.size() > 1)
            return refused(422,
                           json::array{errorAt(QStringLiteral("Must provide operation name if query contains "
                                                              "multiple operations."))},
                           "GRAPHQL_VALIDATION_FAILED");
        op = &doc.operations.front();
    } else {
        for (const Operation &o : doc.operations)
            if (o.name == request.operationName)
                op = &o;
        if (!op)
            return refused(422,
                           json::array{errorAt(QStringLiteral("Unknown operation named \"%1\".").arg(request.operationName))},
                           "GRAPHQL_VALIDATION_FAILED");
    }
    if (op->kind == QLatin1String("subscription"))
        return refused(422, json::array{errorAt(QStringLiteral("Schema is not configured for subscriptions."), op->at)},
                       "GRAPHQL_VALIDATION_FAILED");

    // Three passes share one error list: the declared types, then the selections, then the unused
    // variables. The last one reads what the second recorded, so they cannot change places.
    Checker check{*op, {}, {}};
    for (const VariableDefinition &v : op->variables)
        if (!isInputType(v.type))
            check.errors.push_back(errorAt(QStringLiteral("Unknown type \"%1\".").arg(namedType(v.type)), v.at));
    check.selections(op->kind == QLatin1String("mutation") ? QStringLiteral("Mutation") : QStringLiteral("Query"),
                     op->selections);
    for (const VariableDefinition &v : op->variables)
        if (!check.used.contains(v.name))
            check.errors.push_back(errorAt(
                op->name.isEmpty() ? QStringLiteral("Variable \"$%1\" is never used.").arg(v.name)
                                   : QStringLiteral("Variable \"$%1\" is never used in operation \"%2\".").arg(v.name, op->name),
                v.at));
    if (!check.errors.empty())
        return refused(422, std::move(check.errors), "GRAPHQL_VALIDATION_FAILED");

    // The variables, each coerced to its declared type.
    json::object coerced;
    json::array errors;
    // Only declared variables are looked at, so extra members in the request's variables are
    // ignored. Here the errors of all variables are gathered before refusing.
    for (const VariableDefinition &v : op->variables) {
        const auto *given = request.variables.if_contains(v.name.toStdString());
        // Leaving a variable out is not the same as sending null. Only a missing one gets its
        // default, and without a default it gets no entry, which lets an input field fall back on
        // the schema's default.
        if (!given) {
            if (v.defaultValue) {
                Coercion c{coerced, false, {}};
                if (auto d = c.run(*v.defaultValue, v.type))
                    coerced[v.name.toStdString()] = std::move(*d);
            } else if (v.type.nonNull) {
                errors.push_back(errorAt(QStringLiteral("Variable \"$%1\" of required type \"%2\" was not provided.")
                                             .arg(v.name, v.type.text()),
                                         v.at));
            }
            continue;
        }
        static const json::object none;
        // JSON values cannot refer to other variables, so the set given is empty. The flag lets
        // "StatusClosed" as a JSON string pass for an AlertStatus.
        Coercion c{none, true, {}};
        auto value = c.run(fromJson(*given), v.type);
        if (!value) {
            errors.push_back(errorAt(QStringLiteral("Variable \"$%1\" got invalid value %2; %3")
                                         .arg(v.name, QString::fromStdString(json::serialize(*given)), c.error),
                                     v.at));
            continue;
        }
        coerced[v.name.toStdString()] = std::move(*value);
    }
    if (!errors.empty())
        return refused(422, std::move(errors), "GRAPHQL_VALIDATION_FAILED");

    PreparedOperation prepared;
    prepared.kind = op->kind;
    // The schema name of the first field, not its alias.
    prepared.rootField = op->selections.front().name;
    // The operation is copied, because the document it belongs to ends with this function while
    // the prepared operation lives on.
    prepared.impl = std::make_shared<PreparedOperation::Impl>(PreparedOperation::Impl{*op, std::move(coerced)});
    return prepared;
}

namespace {

// Together with statusOf this maps the book's status to the schema's names and back. Cursors use
// the pair as well, so a renamed status would make cursors already handed out unreadable.
QString statusName(GoAlertIncident::Status s)
{
    switch (s) {
    case GoAlertIncident::Status::unacknowledged:
        return QStringLiteral("StatusUnacknowledged");
    case GoAlertIncident::Status::acknowledged:
        return QStringLiteral("StatusAcknowledged");
    case GoAlertIncident::Status::closed:
        break;
    }
    return QStringLiteral("StatusClosed");
}

std::optional<GoAlertIncident::Status> statusOf(std::string_view name)
{
    if (name == "StatusUnacknowledged")
        return GoAlertIncident::Status::unacknowledged;
    if (name == "StatusAcknowledged")
        return GoAlertIncident::Status::acknowledged;
    if (name == "StatusClosed")
        return GoAlertIncident::Status::closed;
    return std::nullopt;
}

// Gives a null string when the member is missing or is no string, so callers can pass the result
// of if_contains straight in.
QString text(const json::value *v)
{
    return v && v->is_string() ? QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size())) : QString();
}

// One alert search: its filters, its order and, on a later page, the last
// alert of the page before.
struct AlertSearch {
    // Empty lists and unset times mean no restriction, not that nothing matches.
    QList<GoAlertIncident::Status> statuses;
    QStringList services;
    QList<qint64> omit;
    QString search;
    std::optional<qint64> createdBefore, notCreatedBefore;
    QString sort = QStringLiteral("statusID");
    // Holds every value that any of the three orders compares, so that a cursor works whichever
    // sort it was made with.
    struct Position {
        qint64 id = 0;
        GoAlertIncident::Status status = GoAlertIncident::Status::unacknowledged;
        qint64 createdAtMs = 0;
    };
    // Set only when the search was read from a cursor; a first page has none.
    std::optional<Position> after;

    // GoAlert's orders: status then newest id; newest first; oldest first.
    bool precedes(const GoAlertIncident &a, const GoAlertIncident &b) const
    {
        // Alerts created in the same millisecond are told apart by id, and the status order ends
        // in the id too. Without that tie-break two alerts could rank equal, and the one not yet
        // shown would be skipped at a page border.
        if (sort == QLatin1String("dateIDReverse"))
            return a.createdAtMs != b.createdAtMs ? a.createdAtMs < b.createdAtMs : a.id < b.id;
        if (sort == QLatin1String("dateID"))
            return a.createdAtMs != b.createdAtMs ? a.createdAtMs > b.createdAtMs : a.id > b.id;
        // Taken for "statusID" and for any other name as well. The statuses rank by their numeric
        // values in the enum, so reordering that enum would change the order of the results.
        return a.status != b.status ? int(a.status) < int(b.status) : a.id > b.id;
    }
    // Whether an alert lies past the page before in this order: the cursor is
    // a place in the order, not a count, so alerts that come or go between
    // pages move nothing else.
    bool comesAfter(const GoAlertIncident &i) const
    {
        // Rebuilds just enough of the last alert for precedes to compare. The order is strict, so
        // that alert itself is not repeated. Its status is the one it had when the page was made,
        // even if it has changed since. The position must be set before this is called.
        GoAlertIncident last;
        last.id = after->id;
        last.status = after->status;
        last.createdAtMs = after->createdAtMs;
        return precedes(last, i);
    }
};

AlertSearch searchOfInput(const json::object &opts)
{
    AlertSearch s;
    if (const auto *v = opts.if_contains("filterByStatus"); v && v->is_array())
        for (const auto &e : v->get_array())
            if (const auto st = statusOf(text(&e).toStdString()))
                s.statuses << *st;
    if (const auto *v = opts.if_contains("filterByServiceID"); v && v->is_array())
        for (const auto &e : v->get_array())
            s.services << text(&e);
    if (const auto *v = opts.if_contains("omit"); v && v->is_array())
        for (const auto &e : v->get_array())
            if (e.is_int64())
                s.omit << e.get_int64();
    s.search = text(opts.if_contains("search")).trimmed();
    s.createdBefore = parseInstant(text(opts.if_contains("createdBefore")));
    s.notCreatedBefore = parseInstant(text(opts.if_contains("notCreatedBefore")));
    // If no input was given the options are empty, and the sort keeps its initial "statusID".
    if (opts.contains("sort"))
        s.sort = text(opts.if_contains("sort"));
    return s;
}

// GoAlert's cursor: the search and the last alert of the page as JSON, in
// URL-safe base64.
QString cursorAfter(const AlertSearch &s, const GoAlertIncident &last)
{
    // The member names written here are read back by searchOfCursor, so the two functions must
    // change together. The page size is not stored: each request gives its own "first".
    json::array statuses, services, omit;
    for (const auto st : s.statuses)
        statuses.push_back(toJson(statusName(st)));
    for (const QString &id : s.services)
        services.push_back(toJson(id));
    for (const qint64 id : s.omit)
        omit.push_back(id);
    json::object o{
        {"t", std::move(statuses)},
        {"v", std::move(services)},
        {"o", std::move(omit)},
        {"s", toJson(s.search)},
        {"z", toJson(s.sort)},
        {"a", json::object{{"i", last.id}, {"s", toJson(statusName(last.status))}, {"c", last.createdAtMs}}}};
    if (s.createdBefore)
        o["b"] = *s.createdBefore;
    if (s.notCreatedBefore)
        o["n"] = *s.notCreatedBefore;
    // The URL-safe alphabet uses - and _ in place of + and /, so the cursor can travel in a URL
    // path without those two being escaped.
    return QString::fromLatin1(
        QByteArray::fromStdString(json::serialize(o)).toBase64(QByteArray::Base64UrlEncoding));
}

// Reads back what cursorAfter wrote. The position is required in full, and without it the cursor
// is invalid; the filters are optional, and entries of a wrong type are passed over.
std::optional<AlertSearch> searchOfCursor(const QString &cursor)
{
    // With this flag a stray character makes decoding fail. By default Qt skips such characters,
    // and a damaged cursor could decode to something else.
    const auto decoded = QByteArray::fromBase64Encoding(
        cursor.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    json::error_code ec;
    const json::value v =
        json::parse(std::string_view(decoded.decoded.constData(), size_t(decoded.decoded.size())), ec);
    if (ec || !v.is_object())
        return std::nullopt;
    const auto &o = v.get_object();
    const auto *a = o.if_contains("a");
    if (!a || !a->is_object())
        return std::nullopt;
    const auto &pos = a->get_object();
    const auto *id = pos.if_contains("i");
    const auto *created = pos.if_contains("c");
    const auto status = statusOf(text(pos.if_contains("s")).toStdString());
    if (!id || !id->is_int64() || !created || !created->is_int64() || !status)
        return std::nullopt;
    AlertSearch s;
    if (const auto *t = o.if_contains("t"); t && t->is_array())
        for (const auto &e : t->get_array())
            if (const auto st = statusOf(text(&e).toStdString()))
                s.statuses << *st;
    if (const auto *sv = o.if_contains("v"); sv && sv->is_array())
        for (const auto &e : sv->get_array())
            s.services << text(&e);
    if (const auto *om = o.if_contains("o"); om && om->is_array())
        for (const auto &e : om->get_array())
            if (e.is_int64())
                s.omit << e.get_int64();
    s.search = text(o.if_contains("s"));
    // A missing sort leaves the default in place instead of overwriting it.
    if (const QString sort = text(o.if_contains("z")); !sort.isEmpty())
        s.sort = sort;
    if (const auto *b = o.if_contains("b"); b && b->is_int64())
        s.createdBefore = b->get_int64();
    if (const auto *n = o.if_contains("n"); n && n->is_int64())
        s.notCreatedBefore = n->get_int64();
    s.after = AlertSearch::Position{id->get_int64(), *status, created->get_int64()};
    return s;
}

// An execution error: the field is null (and so is its parent when the field is non-null).
struct FieldError {
    QString message;
};

// Runs the root fields of one operation against one site's book. It holds references only, so it
// must not outlive the call that made it. Its methods trust that Checker has passed the operation,
// which is why they do not report unknown fields.
struct Executor {
    AlertBook &book;
    AlertBook::SiteBook &site;
    const QString &slug;
    const GoAlertActor &actor;
    const json::object &variables;

    // Looks the argument up by name and coerces it now that the variables are known. One that was
    // not written gives null, and a value that cannot be coerced ends the field with a FieldError.
    json::value argument(const Field &f, const char *name, const QString &type)
    {
        for (const auto &[k, v] : f.arguments)
            if (k == QLatin1String(name)) {
                Coercion c{variables, false, {}};
                if (auto out = c.run(v, typeOf(type)))
                    return *out;
                throw FieldError{c.error};
            }
        return nullptr;
    }

    json::object alertObject(const GoAlertIncident &i, const std::vector<Field> &fields)
    {
        json::object o;
        for (const Field &f : fields) {
            // The result goes under the response key, which is the alias if the query gave one,
            // while the branches below go by the schema name.
            const std::string key = f.responseKey().toStdString();
            const QString &n = f.name;
            if (n == QLatin1String("__typename"))
                o[key] = "Alert";
            else if (n == QLatin1String("id"))
                o[key] = toJson(QString::number(i.id));
            else if (n == QLatin1String("alertID"))
                o[key] = i.id;
            else if (n == QLatin1String("status"))
                o[key] = toJson(statusName(i.status));
            else if (n == QLatin1String("summary"))
                o[key] = toJson(i.summary);
            else if (n == QLatin1String("details"))
                o[key] = toJson(i.details);
            else if (n == QLatin1String("createdAt"))
                o[key] = toJson(isoMs(i.createdAtMs));
            else if (n == QLatin1String("serviceID"))
                o[key] = toJson(site.serviceId);
            else if (n == QLatin1String("service")) {
                json::object s;
                for (const Field &sf : f.selections) {
                    const std::string sk = sf.responseKey().toStdString();
                    if (sf.name == QLatin1String("__typename"))
                        s[sk] = "Service";
                    else if (sf.name == QLatin1String("id"))
                        s[sk] = toJson(site.serviceId);
                    else if (sf.name == QLatin1String("name"))
                        s[sk] = toJson(site.site->name + QStringLiteral(" alarms"));
                    else
                        s[sk] = toJson(QStringLiteral("Grafana alerts of %1").arg(site.site->name));
                }
                o[key] = std::move(s);
            }
        }
        return o;
    }

    json::value alerts(const Field &f)
    {
        const json::value input = argument(f, "input", QStringLiteral("AlertSearchOptions"));
        json::object opts;
        if (input.is_object())
            opts = input.get_object();
        // The fallback covers an input that was left out, where no schema default was filled in,
        // and a first that was sent as null. It repeats the 15 given in inputObjects, so the two
        // should be changed together.
        const qint64 first = opts.contains("first") && opts.at("first").is_int64() ? opts.at("first").get_int64() : 15;
        if (first < 1 || first > 1000)
            throw FieldError{QStringLiteral("input.first: must be between 1 and 1000")};
        // As GoAlert does: a cursor carries the whole search and where the
        // previous page ended, and the input's filters are not read again.
        std::optional<AlertSearch> search;
        if (const QString after = text(opts.if_contains("after")); !after.isEmpty()) {
            search = searchOfCursor(after);
            if (!search)
                throw FieldError{QStringLiteral("parse cursor: Cursor: invalid cursor")};
        } else {
            search = searchOfInput(opts);
        }
        const AlertSearch &s = *search;

        // Points into the site's own list, so that list must not change until the nodes have been
        // built.
        std::vector<const GoAlertIncident *> matched;
        for (const GoAlertIncident &i : site.incidents) {
            if (!s.statuses.isEmpty() && !s.statuses.contains(i.status))
                continue;
            // All alerts of a site belong to its one service, so this filter keeps either all of
            // them or none.
            if (!s.services.isEmpty() && !s.services.contains(site.serviceId))
                continue;
            if (s.omit.contains(i.id))
                continue;
            // The text may match anywhere in the summary regardless of case, but an id only as a
            // whole: searching for "12" finds alert 12 and not alert 123 by number.
            if (!s.search.isEmpty() && !i.summary.contains(s.search, Qt::CaseInsensitive) &&
                QString::number(i.id) != s.search)
                continue;
            // The two limits form a half-open range: an alert created exactly at createdBefore is
            // left out, and one created exactly at notCreatedBefore is kept. Adjoining ranges
            // therefore share no alert.
            if (s.createdBefore && i.createdAtMs >= *s.createdBefore)
                continue;
            if (s.notCreatedBefore && i.createdAtMs < *s.notCreatedBefore)
                continue;
            // Dropping the earlier pages here means that the count below covers only what is still
            // to come.
            if (s.after && !s.comesAfter(i))
                continue;
            matched.push_back(&i);
        }
        std::sort(matched.begin(), matched.end(),
                  [&](const GoAlertIncident *a, const GoAlertIncident *b) { return s.precedes(*a, *b); });
        // Has to be worked out before the list is cut. With first at 2 and three matches left,
        // more is true, two nodes are returned, and the cursor is made from the second.
        const bool more = qint64(matched.size()) > first;
        if (more)
            matched.resize(size_t(first));
        json::object connection;
        for (const Field &sf : f.selections) {
            const std::string key = sf.responseKey().toStdString();
            if (sf.name == QLatin1String("__typename")) {
                connection[key] = "AlertConnection";
            } else if (sf.name == QLatin1String("nodes")) {
                json::array nodes;
                for (const GoAlertIncident *i : matched)
                    nodes.push_back(alertObject(*i, sf.selections));
                connection[key] = std::move(nodes);
            } else if (sf.name == QLatin1String("pageInfo")) {
                json::object page;
                for (const Field &pf : sf.selections) {
                    const std::string pk = pf.responseKey().toStdString();
                    if (pf.name == QLatin1String("__typename"))
                        page[pk] = "PageInfo";
                    else if (pf.name == QLatin1String("hasNextPage"))
                        page[pk] = more;
                    // GoAlert gives the last node's cursor on every page that has nodes.
                    else if (!matched.empty())
                        page[pk] = toJson(cursorAfter(s, *matched.back()));
                    else
                        page[pk] = nullptr;
                }
                connection[key] = std::move(page);
            }
        }
        return connection;
    }

    // Finds an alert by number within this site only. An unknown number gives null without an
    // error, which the schema allows because the field is nullable.
    json::value alert(const Field &f)
    {
        const json::value id = argument(f, "id", QStringLiteral("Int!"));
        for (const GoAlertIncident &i : site.incidents)
            if (id.is_int64() && i.id == id.get_int64())
                return alertObject(i, f.selections);
        return nullptr;
    }

    // Checks the whole input before touching the book, so a refused request changes nothing. The
    // answer lists the alerts that the book reports as changed, in that order, which need not be
    // all those asked for.
    json::value updateAlerts(const Field &f)
    {
        const json::value input = argument(f, "input", QStringLiteral("UpdateAlertsInput!"));
        if (!input.is_object())
            throw FieldError{QStringLiteral("input: must be given")};
        const auto &o = input.get_object();
        QList<qint64> ids;
        if (const auto *list = o.if_contains("alertIDs"); list && list->is_array())
            for (const auto &v : list->get_array())
                if (v.is_int64())
                    ids << v.get_int64();
        if (ids.size() > 1000)
            throw FieldError{QStringLiteral("input.alertIDs: must have at most 1000 items")};
        const auto status = statusOf(text(o.if_contains("newStatus")).toStdString());
        if (!status)
            throw FieldError{QStringLiteral("input.newStatus: invalid status")};
        const QList<qint64> changed = book.updateIncidents(slug, ids, *status, actor.email, actor.name);
        json::array out;
        // The alerts are looked up after the update, so the fields returned are read from the book
        // as it stands then.
        for (const qint64 id : changed)
            for (const GoAlertIncident &i : site.incidents)
                if (i.id == id)
                    out.push_back(alertObject(i, f.selections));
        return out;
    }
};

} // namespace

// Runs the root fields one after another in the order they were written, so a second updateAlerts
// starts after the first has finished. A field that fails does not stop the others or undo earlier
// ones, and the status is 200 even when there are errors.
GraphQLAnswer executeGraphQL(const PreparedOperation &operation, AlertBook &book, const QString &slug,
                             const GoAlertActor &actor)
{
    AlertBook::SiteBook *site = book.site(slug);
    const Operation &op = operation.impl->operation;
    Executor run{book, *site, slug, actor, operation.impl->variables};
    json::object data;
    json::array errors;
    bool dataNull = false;
    for (const Field &f : op.selections) {
        const std::string key = f.responseKey().toStdString();
        try {
            if (f.name == QLatin1String("__typename"))
                data[key] = op.kind == QLatin1String("mutation") ? "Mutation" : "Query";
            else if (f.name == QLatin1String("alerts"))
                data[key] = run.alerts(f);
            else if (f.name == QLatin1String("alert"))
                data[key] = run.alert(f);
            else if (f.name == QLatin1String("updateAlerts"))
                data[key] = run.updateAlerts(f);
        } catch (const FieldError &e) {
            // The path holds just the root field's key, since these errors end a root field as a
            // whole and are not tied to a single node.
            errors.push_back(errorAt(e.message, f.at, json::array{json::string(key)}));
            // alerts is non-null: its null takes the whole answer with it.
            if (f.name == QLatin1String("alerts"))
                dataNull = true;
            else
                data[key] = nullptr;
        }
    }
    json::object body;
    // The "errors" member is present only when something failed.
    if (!errors.empty())
        body["errors"] = std::move(errors);
    if (dataNull)
        body["data"] = nullptr;
    else
        body["data"] = std::move(data);
    return {200, std::move(body)};
}

} // namespace sim::alerts
