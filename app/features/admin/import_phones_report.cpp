/*
 * Turns the JSON answer of the phone import into a report, and the report into the texts shown to
 * the administrator. Parsing is lenient: a missing or ill-typed field becomes zero, empty or
 * absent, and a site that isn't an object is dropped. Two dry runs, from before and after an
 * import, can be compared to tell whether it went through. Numbers inside free text are masked in
 * two steps: a pattern finds candidates, then their digits are counted.
 */
#include "app/features/admin/import_phones_report.h"

#include "lib/json/reader.h"

#include <QRegularExpression>

#include <boost/json.hpp>

#include <algorithm>

namespace vo {

namespace {

int count(const json::Reader &v)
{
    // Clamped before the narrowing to int: -3 gives 0, and 5000000000 gives the largest int
    // instead of wrapping.
    const auto n = v.wholeNumber();
    return n ? int(std::clamp<qint64>(*n, 0, std::numeric_limits<int>::max())) : 0;
}

QStringList texts(const json::Reader &v)
{
    QStringList out;
    if (!v.isArray())
        return out;
    for (const boost::json::value &e : v.array()) {
        // Other kinds of element are skipped without failing the list: ["a", 3, " "] gives just
        // "a".
        if (!e.is_string())
            continue;
        const QString t = json::toQString(e.as_string()).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Takes the error as a text or as an object, where detail goes before code. A blank text, or an
// object with neither, counts as no error, and the site then as checked.
std::optional<QString> siteError(const json::Reader &v)
{
    if (v.isString()) {
        const QString t = v.string().trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    }
    if (v.isObject()) {
        if (v["detail"].isString())
            return v["detail"].string();
        if (v["code"].isString())
            return v["code"].string();
    }
    return std::nullopt;
}

// A phone number standing on its own: not inside a word or an address.
const QRegularExpression &phoneNumberPattern()
{
    // A "+" opens a number wherever it stands ("x+44…", "tel:+44…"); a number
    // without one stands apart from words. Digits go in groups split by spaces
    // (no-break ones too), dots, slashes, dashes or brackets. Digits that run
    // on into an e-mail address are no number.
    static const QString digits =
        QStringLiteral(R"(\d(?:[ \t\x{00A0}\x{2007}\x{202F}./()\x{2010}-\x{2014}-]*\d)+)");
    // Both alternatives use the same run of two digits or more. In the second, \w in the closing
    // test covers digits too, so the match can't shrink to get past an "@": "12345678@x" doesn't
    // match as "1234567". The Unicode option extends \w and \d beyond ASCII, so that digits right
    // after "é" are inside a word as well.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![+\d])\+%1(?!\d)(?![\w.+-]*@)|(?<![\w@.+/])%1(?![\w@]))").arg(digits),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString numberText(int total)
{
    return total == 1 ? QStringLiteral("1 number") : QString::number(total) + QStringLiteral(" numbers");
}

} // namespace

ImportPhonesReport ImportPhonesReport::fromJson(const boost::json::value &answer)
{
    const json::Reader root(answer);
    ImportPhonesReport report;
    // Only an explicit false makes this a finished import. With the flag missing or ill-typed the
    // report stays a dry run, so that no text claims numbers were written.
    report.dryRun = !(root["dry_run"].isBool() && !root["dry_run"].boolean());
    const json::Reader clients = root["clients"];
    if (!clients.isObject())
        return report;
    for (const auto &member : clients.object()) {
        if (!member.value().is_object())
            continue;
        const json::Reader site(&member.value(), std::string());
        ImportPhonesSite s;
        s.slug = json::toQString(member.key());
        s.imported = count(site["imported"]);
        s.skippedExisting = count(site["skipped_existing"]);
        s.unmapped = texts(site["unmapped"]);
        // Both kinds of answer end up in the same field; would_import goes first where the site
        // has it.
        s.numbers = texts(site.has("would_import") ? site["would_import"] : site["numbers"]);
        s.error = siteError(site["error"]);
        report.sites.push_back(std::move(s));
    }
    return report;
}

int ImportPhonesReport::totalImported() const
{
    int total = 0;
    for (const ImportPhonesSite &s : sites)
        total += s.imported;
    return total;
}

// Each site that had numbers to copy gives a verdict, and the verdicts must agree. A site that
// can't be judged ends the comparison at once, whatever the others show.
ImportPhonesSeen importPhonesSeen(const ImportPhonesReport &preview, const ImportPhonesReport &readBack)
{
    bool anyDone = false;
    bool anyLeft = false;
    for (const ImportPhonesSite &was : preview.sites) {
        if (was.error || was.imported <= 0)
            continue; // nothing of this site was to be copied
        const auto now = std::find_if(readBack.sites.begin(), readBack.sites.end(),
                                      [&](const ImportPhonesSite &s) { return s.slug == was.slug; });
        if (now == readBack.sites.end() || now->error)
            return ImportPhonesSeen::cannotTell;
        // The read-back's entries are also empty when everything was copied; its count is then 0,
        // which means done. With 5 to copy before, 5 or more now means not done, and 3 is
        // undecided.
        if (was.numbers.isEmpty() || now->numbers.isEmpty()) {
            // Only the counts to go by: the number still to import.
            if (now->imported == 0)
                anyDone = true;
            else if (now->imported >= was.imported)
                anyLeft = true;
            else
                return ImportPhonesSeen::cannotTell;
            continue;
        }
        qsizetype left = 0;
        for (const QString &entry : was.numbers)
            left += now->numbers.contains(entry) ? 1 : 0;
        // With 3 entries to copy, 0 left is done, 3 left is not done, and 1 or 2 can't be told.
        // Entries found only in the read-back don't count.
        if (left == 0)
            anyDone = true;
        else if (left == was.numbers.size())
            anyLeft = true;
        else
            return ImportPhonesSeen::cannotTell;
    }
    if (anyDone == anyLeft)
        return ImportPhonesSeen::cannotTell; // some of each, or nothing that was to be copied
    return anyDone ? ImportPhonesSeen::done : ImportPhonesSeen::notDone;
}

ImportPhonesReport importPhonesMade(const ImportPhonesReport &preview)
{
    // The preview's counts and entries are taken over as imported, which holds only once
    // importPhonesSeen() has answered done.
    ImportPhonesReport made = preview;
    made.dryRun = false;
    return made;
}

QString importPhonesLead(const ImportPhonesReport &report)
{
    const int total = report.totalImported();
    // Compared with the number of sites below. The test for more than zero there keeps a report
    // without sites, 0 of 0, from reading as if every check had failed.
    const auto unchecked =
        int(std::count_if(report.sites.begin(), report.sites.end(),
                          [](const ImportPhonesSite &site) { return site.error.has_value(); }));
    // A site that could not be checked may hold numbers to import: nothing
    // is said of everyone then, only of the sites that were checked.
    if (unchecked > 0 && unchecked == report.sites.size())
        return report.dryRun ? QStringLiteral("No site could be checked, so nothing can be imported yet.")
                             : QStringLiteral("No site could be checked, so nothing was imported.");
    // Begins with a space because it is appended to a finished sentence: " 2 sites could not be
    // checked."
    const QString notChecked =
        unchecked == 0
            ? QString()
            : (unchecked == 1 ? QStringLiteral(" 1 site") : QStringLiteral(" %1 sites").arg(unchecked)) +
                  QStringLiteral(" could not be checked.");
    if (report.dryRun) {
        if (total > 0)
            return QStringLiteral("Nothing has been written yet. ") + numberText(total) +
                   QStringLiteral(" would be imported. Existing numbers are left as they are.") + notChecked;
        return unchecked == 0
                   ? QStringLiteral(
                         "Nothing to import: everyone with a verified on-call number already has one.")
                   : QStringLiteral("Nothing to import from the sites that were checked.") + notChecked;
    }
    if (total > 0)
        return QStringLiteral("Done. ") + numberText(total) +
               QStringLiteral(" imported. Existing numbers were left as they were.") + notChecked;
    return unchecked == 0
               ? QStringLiteral("Done. No new numbers were needed.")
               : QStringLiteral("Done. The sites that were checked needed no new numbers.") + notChecked;
}

QString importPhonesCounts(const ImportPhonesSite &site, bool dryRun)
{
    return QString::number(site.imported) +
           (dryRun ? QStringLiteral(" to import") : QStringLiteral(" imported")) +
           QStringLiteral(" \u00b7 ") + QString::number(site.skippedExisting) +
           QStringLiteral(" already set") + QStringLiteral(" \u00b7 ") +
           QString::number(site.unmapped.size()) + QStringLiteral(" not matched");
}

QString maskPhoneNumbers(const QString &text)
{
    constexpr int kLeastDigits = 7; // a local number ("555 0123") has seven
    QString out;
    // The end of the last masked number. A candidate that is skipped doesn't move it, so its text
    // is copied unchanged with the next piece or after the loop.
    qsizetype from = 0;
    for (auto it = phoneNumberPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString compact;
        for (const QChar c : m.capturedView())
            if (c.isDigit() || c == u'+')
                compact += c;
        const bool international = compact.startsWith(u'+');
        // The plus is no digit: "+123456" has seven characters but six digits, and stays as it is.
        if (compact.size() - (international ? 1 : 0) < kLeastDigits)
            continue;
        // For "+44 7700 900123" compact is "+447700900123", of which "+44" and "0123" are kept.
        // The start is cut by length and not by country code, so a number beginning "+1 555" keeps
        // "+15".
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // One word: a line never breaks inside a masked number.
        out += (international ? compact.left(3) + QChar(0x00A0) : QString()) +
               QStringLiteral("\u2022\u2022\u2022\u2022\u00a0\u2022\u2022") + compact.right(4);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

QString importPhonesSiteError(const QString &error)
{
    const QString text = error.trimmed();
    if (text == QLatin1String("upstream_unavailable"))
        return QStringLiteral(
            "Couldn't check this site. The site's on-call service didn't answer. Try again in a minute.");
    // A text of only these characters is taken for a code and not shown: "not_found" gets the
    // general sentence, while "Not found" is shown. The code with a sentence of its own would
    // match too, so it has to be tested earlier.
    static const QRegularExpression code(QStringLiteral("^[a-z0-9_.:-]+$"));
    if (code.match(text).hasMatch())
        return QStringLiteral("Couldn't check this site. Try again in a minute.");
    QString sentence = text;
    if (!sentence.endsWith(u'.') && !sentence.endsWith(u'!') && !sentence.endsWith(u'?'))
        sentence += u'.';
    return QStringLiteral("Couldn't check this site. ") + sentence;
}

} // namespace vo
