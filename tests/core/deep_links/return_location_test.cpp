/*
 * Checks which locations may be carried through sign-in as the place to return to.
 * safeReturnLocation hands back an acceptable location unchanged and otherwise gives std::nullopt.
 * returnQuery applies the same refusal and wraps what is left into a "from" query.
 */
#include "app/core/deep_links/return_location.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using vo::returnQuery;
using vo::safeReturnLocation;

TEST(SafeReturnLocation, HostileAndEntryLocationsAreDropped)
{
    // A location is also judged by what it becomes after repeated decoding: "/%252F%252Fevil"
    // turns into "/%2F%2Fevil" and then "//evil", which a browser would take for another host. The
    // entry pages are refused only as exact paths, since "/login/extra" passes below.
    const QStringList refused{
        "",
        "dashboards",
        "//evil.com",
        "//evil.com/path",
        "/\\evil",
        "\\\\evil",
        "/%2F%2Fevil",
        "/%2f%2fevil",
        "/%252F%252Fevil", // encoded twice
        "/%5Cevil",
        "/%5cevil",
        "javascript:alert(1)",
        "https:elsewhere",
        "https://evil.com",
        "/alerts\nSet-Cookie: x",
        "/alerts\r",
        "/alerts\t",
        QString("/alerts") + QChar(0) + "x",
        QString("/alerts") + QChar(127),
        "/alerts%0A",
        "/alerts%7F",
        "/login",
        "/splash",
        "/",
        "/%6Cogin",
        "/bad%zzescape",
        "/bad%E9", // not UTF-8
        "/%25252525252F%25252525252Fevil",
        // A literal "%" after one round must not stop the check of the others.
        "/%252from=n?from=/%253@e",
        "/%252F%252Fevil?x=%25zz",
    };
    for (const QString &r : refused)
        EXPECT_EQ(safeReturnLocation(r), std::nullopt) << r.toStdString();
    EXPECT_EQ(safeReturnLocation(std::nullopt), std::nullopt);
}

TEST(SafeReturnLocation, InAppLocationsPassUnchanged)
{
    // Decoding serves the check alone. "100%2525" becomes "100%25" and then "100%", yet the caller
    // gets the original text back.
    const QStringList accepted{
        "/alerts?show=x",     "/dashboards/d/abc?focusPanel=3",
        "/login/extra",       "/team/partners/acme%20co",
        "/alerts?q=100%25",   "/settings/notifications",
        "/path:with-colon",
        "/alerts?q=100%2525", // a literal "%" after one round
    };
    for (const QString &r : accepted)
        EXPECT_EQ(safeReturnLocation(r), r) << r.toStdString();
}

TEST(SafeReturnLocation, ReturnQueryEncodesTheWholeLocation)
{
    EXPECT_EQ(returnQuery(QString("/alerts?show=x")), "?from=%2Falerts%3Fshow%3Dx");
    // If "&" and "+" were left bare, the outer query would end early at "&c" and the plus could be
    // read as a space.
    EXPECT_EQ(returnQuery(QString("/a?b=1&c=2+3")), "?from=%2Fa%3Fb%3D1%26c%3D2%2B3");
    EXPECT_EQ(returnQuery(QString("//evil.com")), "");
    EXPECT_EQ(returnQuery(QString("/")), "");
}
