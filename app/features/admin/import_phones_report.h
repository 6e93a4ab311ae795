#pragma once

// The answer of the on-call phone import: per site, what was (or would be)
// copied into the sign-in accounts, and what could not be checked.

#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>

#include <optional>

namespace vo {

struct ImportPhonesSite {
    QString slug;
    int imported = 0;        // in a dry run: would be imported
    int skippedExisting = 0; // already have a number
    QStringList unmapped;    // on-call entries with no sign-in account
    QStringList numbers;     // the entries imported, or that would be
    std::optional<QString> error;
    bool operator==(const ImportPhonesSite &) const = default;
};

struct ImportPhonesReport {
    bool dryRun = true;
    QList<ImportPhonesSite> sites;

    static ImportPhonesReport fromJson(const boost::json::value &answer);
    int totalImported() const;
    bool operator==(const ImportPhonesReport &) const = default;
};

// What a dry run read after an import whose answer was lost shows of that
// import, against the dry run it was started from: done when no number it
// was to copy is still to import, not done when every one still is, and not
// to be told otherwise (some are, or a site could not be checked again).
enum class ImportPhonesSeen { done, notDone, cannotTell };
ImportPhonesSeen importPhonesSeen(const ImportPhonesReport &preview, const ImportPhonesReport &readBack);
// The report an import started from that dry run answers once it is made.
ImportPhonesReport importPhonesMade(const ImportPhonesReport &preview);

// "Nothing has been written yet. 3 numbers would be imported. …" and the other three leads.
QString importPhonesLead(const ImportPhonesReport &report);
// "2 to import · 1 already set · 0 not matched" (or "2 imported · …").
QString importPhonesCounts(const ImportPhonesSite &site, bool dryRun);
// What a site that could not be checked shows.
QString importPhonesSiteError(const QString &error);

// The text with every phone number in it masked as the Team page shows
// numbers, "+44 •••• ••0123": the "+" and two digits, then only the last
// four; a number without "+" keeps only its last four. A number is a run of at
// least 7 digits, with or without "+", that may be split by spaces, dots,
// slashes, dashes or brackets; a "+" starts one even right after a letter,
// while other digits inside a word or an e-mail address are no number.
// The mask's spaces do not break, so that a line never splits a number.
QString maskPhoneNumbers(const QString &text);

} // namespace vo
