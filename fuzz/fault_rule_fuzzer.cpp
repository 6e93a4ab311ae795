// The fault switch's rules as the stand-in reads them: the text form of
// `--fault` and the JSON form of /sim/faults. Input: the first line is read as
// a rule's text; the whole input, when it is JSON, as a rule's JSON.
//
// A rule is read or refused with a reason. A rule read gives its text form
// and its JSON form, and each reads back to the same rule; a request on the
// path it names is one it matches, however many wildcards the path holds.

#include "fuzz/fuzz_input.h"
#include "sim/faults/fault_rule.h"

#include <boost/json.hpp>

namespace {

using vo::fuzz::require;

void check(const sim::FaultRuleParse &parse, const QString &input)
{
    if (!parse.rule) {
        require(!parse.error.isEmpty(), "a refused rule says why", input);
        return;
    }
    const sim::FaultRule &rule = *parse.rule;
    require(parse.error.isEmpty(), "a rule read carries no error", input);
    const QString text = rule.text();
    const sim::FaultRuleParse fromText = sim::parseFaultRule(text);
    require(fromText.rule && fromText.rule->text() == text, "the text form reads back to the same rule",
            text + QStringLiteral(" -> ") + (fromText.rule ? fromText.rule->text() : fromText.error));
    const boost::json::value json = rule.toJson();
    const sim::FaultRuleParse fromJson = sim::faultRuleFromJson(json);
    require(fromJson.rule && fromJson.rule->text() == text, "the JSON form reads back to the same rule",
            QString::fromStdString(boost::json::serialize(json)) + QStringLiteral(" -> ") +
                (fromJson.rule ? fromJson.rule->text() : fromJson.error));
    // The path with its wildcards filled in is a path the rule matches.
    QString path = rule.path;
    path.replace(QStringLiteral("**"), QStringLiteral("a/b")).replace(QLatin1Char('*'), QLatin1Char('a'));
    const QString method = rule.method == QLatin1String("*") ? QStringLiteral("GET") : rule.method;
    require(rule.matches(method, path), "a rule matches the path it names",
            rule.text() + QLatin1Char(' ') + path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    const std::string_view input = vo::fuzz::bytes(data, size);
    vo::fuzz::Lines lines(input);
    const QString line = vo::fuzz::utf8(lines.next());
    check(sim::parseFaultRule(line), line);

    boost::system::error_code ec;
    const boost::json::value json = boost::json::parse(input, ec);
    if (!ec)
        check(sim::faultRuleFromJson(json), vo::fuzz::utf8(input));
    return 0;
}
