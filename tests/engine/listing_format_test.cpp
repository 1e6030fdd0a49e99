/*
 * Checks the text forms of a long directory listing. listingDate gives month, day and time for a
 * date in the reference moment's year, and month, day and year otherwise. longListingLine lays out
 * one row as permission letters, link count, owner, group, size, date and name, ending in CRLF.
 */
#include "listing_format.h"
#include "records.h"

#include <gtest/gtest.h>

using namespace wharfside::engine;

namespace {

// A row built in memory: CDBDirectory needs a database object only to be opened.
struct Row : wharfside::data::CDBDirectory {
    // The database object is only handed to the base; the tests set fields directly and never open
    // it.
    explicit Row(wharfside::data::CDatabase& db) : CDBDirectory(db) {}
};

// The year form is the four-digit year plus a trailing blank, so it is as wide as "HH:MM". Year
// 805 is zero-padded to "0805".
TEST(ListingFormat, DateFormsByYear)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    EXPECT_EQ(listingDate(QDateTime(QDate(2026, 3, 7), QTime(14, 5)), now).toStdString(),
              "Mar 07 14:05");
    EXPECT_EQ(listingDate(QDateTime(QDate(1996, 3, 7), QTime(14, 5)), now).toStdString(),
              "Mar 07 1996 ");
    // The first minute of the reference year still counts as this year and shows a time.
    EXPECT_EQ(listingDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0)), now).toStdString(),
              "Jan 01 00:00");
    EXPECT_EQ(listingDate(QDateTime(QDate(805, 12, 31), QTime(23, 59)), now).toStdString(),
              "Dec 31 0805 ");
}

TEST(ListingFormat, LongLineLayout)
{
    wharfside::data::CDatabase db;
    Row row(db);
    row.m_FilesName = "report 2024.txt";
    // The owner column holds eight characters, so this login comes out as "averyver".
    row.m_Login = "averyverylongname";
    row.m_GroupsName = "staff";
    row.m_Size = 2500;
    row.m_Modified = QDateTime(QDate(1996, 3, 7), QTime(14, 5));
    // User and group get r and w only, and others get r, w and x, giving "-rw-rw-rwx".
    row.m_UserRead = row.m_UserWrite = row.m_GroupRead = row.m_GroupWrite = true;
    row.m_OtherRead = row.m_OtherWrite = row.m_OtherExecute = true;
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    EXPECT_EQ(longListingLine(row, LongLineKind::Listing, now).toStdString(),
              "-rw-rw-rwx   1 averyver    staff      2500 Mar 07 1996  report 2024.txt\r\n");
    // A size wider than its column widens the line; no digit is dropped.
    row.m_Size = 0x1'2345'6789;
    EXPECT_EQ(longListingLine(row, LongLineKind::Listing, now).toStdString(),
              "-rw-rw-rwx   1 averyver    staff 4886718345 Mar 07 1996  report 2024.txt\r\n");
    // With m_Link set to 9, the first letter depends on the kind: 'd' for a listing line, 'l' for
    // a status line.
    row.m_Link = 9;
    EXPECT_EQ(longListingLine(row, LongLineKind::Listing, now).at(0), 'd');
    EXPECT_EQ(longListingLine(row, LongLineKind::Status, now).at(0), 'l');
    // Placeholders such as %1 in a name are written literally, not substituted.
    row.m_FilesName = "100%1 %2";
    EXPECT_TRUE(longListingLine(row, LongLineKind::Listing, now).endsWith("100%1 %2\r\n"));
}

} // namespace
