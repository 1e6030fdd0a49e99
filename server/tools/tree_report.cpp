// The directory tree report: domains, groups, users and directories, indented by
// level, links marked and not followed.
#include "account_store.h"
#include "records.h"
#include "report_output.h"
#include "report_store.h"

#include <algorithm>

namespace wharfside::tools {

namespace {

// Indentation stops growing at 54 blanks; the depth bound guards against a Parent
// chain that loops.
constexpr int kWidestIndent = 54;
// kDeepest is counted only by directoryBranch, one step per nested directory below the entry the
// walk starts from, so a looping chain prints at most 1001 P lines before it stops.
constexpr int kDeepest = 1000;

// Gives n blanks, capped at kWidestIndent: level 60 and level 54 both print 54 blanks, so very
// deep rows all start in the same column.
QString indent(int n)
{
    return QString(std::min(n, kWidestIndent), u' ');
}

// Writes one line per node to m_out, each line being the indent for its level, a letter and a
// name: D for a domain, G for a group, U for a user, P for a directory entry and L for a link.
// Each branch calls the next one down with level + 2.
class CTreeReport {
public:
    CTreeReport(data::CDatabase& db, CReportOutput& out) : m_accounts(db), m_entries(db), m_out(out)
    {
    }

    // An unknown id prints nothing. Depth starts at 0 here and in userBranch, so the depth bound
    // is measured from the first entry printed.
    void directory(qint32 id, int level)
    {
        if (const auto entry = m_entries.treeEntry(id))
            directoryBranch(*entry, level, 0);
    }
    void user(qint32 id, int level)
    {
        if (const auto row = m_accounts.user(id))
            userBranch(*row, level);
    }
    void group(qint32 id, int level)
    {
        if (const auto row = m_accounts.group(id))
            groupBranch(row->m_ID, row->m_Name, level);
    }
    // Passing 0 walks every domain. Any other id prints only that domain, or nothing if it is not
    // found. The layout is domain at column 0, groups at 2, users at 4 and root entries at 6.
    void domains(qint32 only)
    {
        const auto domain = [&](const data::CDBHome& home) {
            m_out.put(QStringLiteral("D %1\r\n").arg(home.m_Name));
            m_accounts.forEachGroupOf(home.m_ID, [&](const data::CDBGroup& group) {
                groupBranch(group.m_ID, group.m_Name, 2);
            });
            m_out.put(QStringLiteral("\r\n"));
        };
        if (only == 0)
            m_accounts.forEachDomain(domain);
        else if (const auto home = m_accounts.domain(only))
            domain(*home);
    }

private:
    void groupBranch(qint32 id, const QString& name, int level)
    {
        m_out.put(QStringLiteral("%1G %2\r\n").arg(indent(level), name));
        m_accounts.forEachUserOfGroup(
            id, [&](const data::CDBUser& user) { userBranch(user, level + 2); });
    }
    void userBranch(const data::CDBUser& user, int level)
    {
        m_out.put(QStringLiteral("%1U %2 (%3)\r\n").arg(indent(level), user.m_Login, user.m_Name));
        // A user with no root directory gets only the U line.
        if (user.m_RootDirectory == 0)
            return;
        // Everything in the root, files included.
        for (const data::TreeEntry& entry : m_entries.treeEntriesIn(user.m_RootDirectory, false))
            directoryBranch(entry, level + 2, 0);
    }
    void directoryBranch(const data::TreeEntry& entry, int level, int depth)
    {
        // Links print one L line and are never followed, so a link into another user's tree cannot
        // repeat or loop that tree.
        if (entry.link != 0) {
            m_out.put(QStringLiteral("%1L %2\r\n").arg(indent(level), entry.name));
            return;
        }
        m_out.put(QStringLiteral("%1P %2\r\n").arg(indent(level), entry.name));
        // At the bound, the entry's own line is still written but its children are not.
        if (depth >= kDeepest)
            return;
        for (const data::TreeEntry& child : m_entries.treeEntriesIn(entry.id, true))
            directoryBranch(child, level + 2, depth + 1);
    }

    const data::CAccountStore m_accounts;
    const data::CReportStore m_entries;
    CReportOutput& m_out;
};

} // namespace

// Only one selection is used, in this order: directory, then user, then group, then domain. Each
// starts at level 0. If all of them are 0, the domain branch runs with 0 and so lists every
// domain.
void writeTreeReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken)
{
    writeReportHeading(out, ReportKind::Tree);
    CTreeReport tree(db, out);
    if (taken.directory != 0)
        tree.directory(taken.directory, 0);
    else if (taken.user != 0)
        tree.user(taken.user, 0);
    else if (taken.group != 0)
        tree.group(taken.group, 0);
    else
        tree.domains(taken.domain);
}

} // namespace wharfside::tools
