#pragma once

// Shared reading, writing and hashing rules of the Grafana model types.
// Reading: a required value must be present with its JSON type; an optional
// one may be missing or null but, when present, must have its type; whole
// numbers accept any JSON number and truncate towards zero. Every failure is
// a json::JsonError carrying the path of the offending value.
// Writing: every field is written, in declaration order, absent values as null.

#include "lib/json/reader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vo::model {

// ---- reading ----

inline qint64 readInteger(const json::Reader &r)
{
    if (!r.isNumber())
        r.fail("a number");
    return *r.wholeNumber();
}

inline std::optional<qint64> readOptInteger(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    return readInteger(r);
}

// A list of models; every element must be an object.
template <typename T> std::vector<T> readModels(const json::Reader &r)
{
    return r.list([](const json::Reader &e) { return T::fromJson(e); });
}

template <typename T> std::optional<std::vector<T>> readOptModels(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    return readModels<T>(r);
}

// Absent gives the empty list.
template <typename T> std::vector<T> readModelsOrEmpty(const json::Reader &r)
{
    if (r.isNull())
        return {};
    return readModels<T>(r);
}

template <typename T> std::optional<T> readOptModel(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    return T::fromJson(r);
}

// Any JSON value, kept as it is; absent stays absent.
inline std::optional<boost::json::value> readOptAny(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    return *r.raw();
}

inline std::optional<boost::json::object> readOptObject(const json::Reader &r)
{
    if (r.isNull())
        return std::nullopt;
    return r.object();
}

// ---- writing ----

inline boost::json::value toJsonValue(const QString &s)
{
    return boost::json::value(json::fromQString(s));
}
inline boost::json::value toJsonValue(qint64 v)
{
    return boost::json::value(static_cast<std::int64_t>(v));
}
inline boost::json::value toJsonValue(double v)
{
    return boost::json::value(v);
}
inline boost::json::value toJsonValue(bool v)
{
    return boost::json::value(v);
}
inline boost::json::value toJsonValue(const boost::json::value &v)
{
    return v;
}
inline boost::json::value toJsonValue(const boost::json::object &v)
{
    return boost::json::value(v);
}
inline boost::json::value toJsonValue(const QStringList &list)
{
    boost::json::array out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const auto &s : list)
        out.push_back(toJsonValue(s));
    return out;
}

template <typename T>
requires requires(const T &t)
{
    t.toJson();
}
boost::json::value toJsonValue(const T &v)
{
    return boost::json::value(v.toJson());
}

template <typename T> boost::json::value toJsonValue(const std::vector<T> &list)
{
    boost::json::array out;
    out.reserve(list.size());
    for (const auto &e : list)
        out.push_back(toJsonValue(e));
    return out;
}

template <typename T> boost::json::value toJsonValue(const std::optional<T> &v)
{
    return v ? toJsonValue(*v) : boost::json::value(nullptr);
}

// Builds an object in the order members are written.
class JsonWriter {
public:
    template <typename T> JsonWriter &add(std::string_view key, const T &v)
    {
        m_obj.emplace(key, toJsonValue(v));
        return *this;
    }
    boost::json::object build() { return std::move(m_obj); }

private:
    boost::json::object m_obj;
};

// ---- hashing (agrees with the defaulted equality of the model types) ----

class Hasher {
public:
    std::size_t result() const { return m_seed; }

    Hasher &add(std::size_t h)
    {
        m_seed ^= h + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2);
        return *this;
    }
    Hasher &add(const QString &s) { return add(static_cast<std::size_t>(qHash(s))); }
    Hasher &add(qint64 v) { return add(std::hash<qint64>{}(v)); }
    Hasher &add(int v) { return add(std::hash<int>{}(v)); }
    Hasher &add(bool v) { return add(std::hash<bool>{}(v)); }
    Hasher &add(double v) { return add(std::hash<double>{}(v == 0.0 ? 0.0 : v)); }
    Hasher &add(const boost::json::value &v) { return add(std::hash<boost::json::value>{}(v)); }
    Hasher &add(const boost::json::object &v) { return add(std::hash<boost::json::object>{}(v)); }
    Hasher &add(const QStringList &list)
    {
        add(static_cast<std::size_t>(list.size()));
        for (const auto &s : list)
            add(s);
        return *this;
    }

    template <typename T>
    requires requires(const T &t) { t.hash(); }
    Hasher &add(const T &v) { return add(v.hash()); }
    template <typename T>
    requires std::is_enum_v<T> Hasher &add(T v) { return add(static_cast<std::size_t>(v)); }
    template <typename T> Hasher &add(const std::optional<T> &v)
    {
        if (!v)
            return add(std::size_t{0x5bd1e995});
        add(std::size_t{1});
        return add(*v);
    }
    template <typename T> Hasher &add(const std::vector<T> &list)
    {
        add(list.size());
        for (const auto &e : list)
            add(e);
        return *this;
    }

    template <typename... Ts> Hasher &all(const Ts &...vs)
    {
        (add(vs), ...);
        return *this;
    }

private:
    std::size_t m_seed = 0xcbf29ce484222325ULL;
};

template <typename... Ts> std::size_t hashOf(const Ts &...vs)
{
    return Hasher().all(vs...).result();
}

// The text form used in logs: "Name(key: value, ...)", nested values as JSON.
QString debugText(const char *className, const boost::json::object &fields);

} // namespace vo::model

// std::hash for a model type with a hash() member, so it can key hashed containers.
#define VO_MODEL_STD_HASH(Type)                                                                              \
    template <> struct std::hash<Type> {                                                                     \
        std::size_t operator()(const Type &v) const noexcept { return v.hash(); }                            \
    };
