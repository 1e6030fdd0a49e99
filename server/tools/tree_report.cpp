// The directory tree report: domains, groups, users and directories, indented by
// level, links marked and not followed.
#include "records.h"
#include "report_output.h"

#include <vector>

namespace wharfside::tools {

namespace {

// Indentation stops growing at 54 blanks; the depth bound guards against a Parent
// chain that loops.
constexpr int kWidestIndent = 54;
constexpr int kDeepest = 1000;

QString indent(int n)
{
    return QString(std::min(n, kWidestIndent), u' ');
}

class CTreeReport {
public:
    CTreeReport(data::CDatabase& db, CReportOutput& out) : m_db(db), m_out(out) {}

    void directory(qint32 id, int level, int depth = 0)
    {
        data::CDBPathFind row(m_db);
        row.setFilter(QStringLiteral("id=?"), {id});
        row.open();
        if (!row.isEOF())
            directoryBranch(row.m_ID, row.m_Name, row.m_Link, level, depth);
    }
    void user(qint32 id, int level)
    {
        data::CDBUser row(m_db);
        row.setFilter(QStringLiteral("id=?"), {id});
        row.open();
        if (!row.isEOF())
            userBranch(row, level);
    }
    void group(qint32 id, int level)
    {
        data::CDBGroup row(m_db);
        row.setFilter(QStringLiteral("id=?"), {id});
        row.open();
        if (!row.isEOF())
            groupBranch(row.m_ID, row.m_Name, level);
    }
    void domains(qint32 only)
    {
        data::CDBHome homes(m_db);
        if (only != 0)
            homes.setFilter(QStringLiteral("id=?"), {only});
        for (homes.open(); !homes.isEOF(); homes.moveNext()) {
            m_out.put(QStringLiteral("D %1\r\n").arg(homes.m_Name));
            data::CDBGroup groups(m_db);
            groups.setFilter(QStringLiteral("domain=?"), {homes.m_ID});
            groups.setSort(QStringLiteral("name"));
            for (groups.open(); !groups.isEOF(); groups.moveNext())
                groupBranch(groups.m_ID, groups.m_Name, 2);
            m_out.put(QStringLiteral("\r\n"));
        }
    }

private:
    void groupBranch(qint32 id, const QString& name, int level)
    {
        m_out.put(QStringLiteral("%1G %2\r\n").arg(indent(level), name));
        data::CDBUser users(m_db);
        users.setFilter(QStringLiteral("`group`=?"), {id});
        users.setSort(QStringLiteral("login"));
        for (users.open(); !users.isEOF(); users.moveNext())
            userBranch(users, level + 2);
    }
    void userBranch(const data::CDBUser& user, int level)
    {
        m_out.put(QStringLiteral("%1U %2 (%3)\r\n").arg(indent(level), user.m_Login, user.m_Name));
        if (user.m_RootDirectory == 0)
            return;
        // Everything in the root, files included.
        data::CDBPathFind rows(m_db);
        rows.setFilter(QStringLiteral("parent=?"), {user.m_RootDirectory});
        rows.setSort(QStringLiteral("name"));
        for (rows.open(); !rows.isEOF(); rows.moveNext())
            directoryBranch(rows.m_ID, rows.m_Name, rows.m_Link, level + 2, 0);
    }
    void directoryBranch(qint32 id, const QString& name, qint32 link, int level, int depth)
    {
        if (link != 0) {
            m_out.put(QStringLiteral("%1L %2\r\n").arg(indent(level), name));
            return;
        }
        m_out.put(QStringLiteral("%1P %2\r\n").arg(indent(level), name));
        if (depth >= kDeepest)
            return;
        data::CDBPathFind children(m_db);
        children.setFilter(QStringLiteral("parent=? and directory=YES"), {id});
        children.setSort(QStringLiteral("name"));
        for (children.open(); !children.isEOF(); children.moveNext())
            directoryBranch(children.m_ID, children.m_Name, children.m_Link, level + 2, depth + 1);
    }

    data::CDatabase& m_db;
    CReportOutput& m_out;
};

} // namespace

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
