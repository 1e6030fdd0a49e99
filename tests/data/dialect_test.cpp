/*
 * Table-driven checks of CDialect.translate: each case gives program text and the text expected
 * for SQLite and for PostgreSQL. A second test checks that fromDbmsName maps the two driver names
 * to their backends. The cases show yes and no, in any letter case, becoming TRUE and FALSE.
 * Backquoted, bracketed and dotted names become double-quoted, with a dotted name quoted as a
 * single name. Bracketed names are lowercased only for PostgreSQL, and "delete *" loses the star.
 */
#include "dialect.h"

#include <gtest/gtest.h>

using wharfside::data::Backend;
using wharfside::data::CDialect;

namespace {

struct Case {
    const char* program;
    const char* sqlite;
    const char* postgresql;
};

// The last case keeps yesterday because only whole words yes and no are replaced; 1.5 is not split
// at its dot.
const Case kCases[] = {
    {"parent=? and name=?", "parent=? and name=?", "parent=? and name=?"},
    {"parent=? and directory=yes", "parent=? and directory=TRUE", "parent=? and directory=TRUE"},
    {"parent=? and directory=NO", "parent=? and directory=FALSE", "parent=? and directory=FALSE"},
    {"`group id`=?", "\"group id\"=?", "\"group id\"=?"},
    {"`groups`.`id`=?", "\"groups.id\"=?", "\"groups.id\"=?"},
    {"users.id=?", "\"users.id\"=?", "\"users.id\"=?"},
    {"domain,users_1.login,id", "domain,\"users_1.login\",id", "domain,\"users_1.login\",id"},
    {"[Last On]", "\"Last On\"", "\"last on\""},
    {"[Files].[Name]", "\"Files.Name\"", "\"files.name\""},
    {"delete * from `site list` where `group id`=?",
     "delete from \"site list\" where \"group id\"=?",
     "delete from \"site list\" where \"group id\"=?"},
    {"update users set `group`=? where `group`=?", "update users set \"group\"=? where \"group\"=?",
     "update users set \"group\"=? where \"group\"=?"},
    {"update users set locked=YES where login='anonymous' and domain=?",
     "update users set locked=TRUE where login='anonymous' and domain=?",
     "update users set locked=TRUE where login='anonymous' and domain=?"},
    // Literals are copied as they stand, even when they look like names or keywords.
    {"name='it''s yes' and x=no", "name='it''s yes' and x=FALSE", "name='it''s yes' and x=FALSE"},
    {"directory=YES and parent in (select id from files where directory=yes and parent=0)",
     "directory=TRUE and parent in (select id from files where directory=TRUE and parent=0)",
     "directory=TRUE and parent in (select id from files where directory=TRUE and parent=0)"},
    {"yesterday=1.5", "yesterday=1.5", "yesterday=1.5"},
};

TEST(Dialect, TranslatesProgramTextForEachBackend)
{
    const CDialect sqlite(Backend::SQLite);
    const CDialect pg(Backend::PostgreSQL);
    // Each case runs on both backends. On failure the program text is printed, which names the
    // failing case.
    for (const Case& c : kCases) {
        EXPECT_EQ(sqlite.translate(QString::fromUtf8(c.program)).toStdString(), c.sqlite)
            << c.program;
        EXPECT_EQ(pg.translate(QString::fromUtf8(c.program)).toStdString(), c.postgresql)
            << c.program;
    }
}

TEST(Dialect, RecognisesBackendFromDbmsName)
{
    EXPECT_EQ(CDialect::fromDbmsName("PostgreSQL"), Backend::PostgreSQL);
    EXPECT_EQ(CDialect::fromDbmsName("SQLite"), Backend::SQLite);
}

} // namespace
