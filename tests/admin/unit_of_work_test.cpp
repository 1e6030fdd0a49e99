// Changes of several rows are all or nothing: each one is stopped at every statement
// in turn (the connection fails there), and each time the tables hold exactly the rows
// they held before; then the change goes through.
#include "entry_admin.h"
#include "index_files.h"
#include "rule_lines.h"
#include "statement_faults.h"
#include "table_snapshot.h"
#include "tree_fixture.h"
#include "user_with_directory.h"

#include <QFileInfo>

#include <functional>

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Builds data for the all-or-nothing test. Furnished domains give the deletions something of every
// kind to remove; grown trees give the file and tree changes their entries.
class UnitOfWork : public TreeTest {
protected:
    // A domain with a group holding a right, a user of that group with a root
    // directory, and a rule: something of every kind for the deletions to remove.
    qint32 furnishedDomain(const QString& name)
    {
        // Group, user and rules are written with a local prompter, so none of their messages reach
        // the fixture's prompter.
        const qint32 domain = otherDomain(name);
        CScriptedPrompter quiet;
        const auto group =
            CGroupAdmin(db(), quiet).add(domain, {"web", "", std::vector<qint32>{1, 3}});
        UserSheet sheet = CUserAdmin::newUser(*group);
        sheet.login = "member";
        CUserAdmin(db(), quiet).add(domain, sheet);
        CRuleList rules(quiet);
        rules.block("10.*.*.*");
        rules.save(db(), domain);
        return domain;
    }
    // Dereferences the query result, so the named group must exist in that domain.
    qint32 groupNamed(const QString& name, qint32 domain)
    {
        return db()
            .queryValue(QStringLiteral("select id from groups where name=? and domain=?"),
                        {name, domain})
            ->toInt();
    }

    // A fresh user's tree: pub with three files and a subdirectory holding one, and
    // another user's root with a link into that subdirectory.
    struct Grown {
        // Every id starts at 0 until growTree fills it in.
        qint32 root = 0, pub = 0, sub = 0, otherRoot = 0, owner = 0;
        std::vector<qint32> files;
        // The host path of pub's a.txt. The disk check after a stopped deletion looks for this
        // file.
        QString hostFile; // pub's first file on the host
    };
    Grown growTree()
    {
        // A counter keeps each tree's logins and directory names apart. growTree runs once per
        // change that grows a tree, and a repeated login or entry name would be refused.
        const QString n = QString::number(++m_trees);
        Grown t;
        t.root = userRoot("keeper" + n);
        t.otherRoot = userRoot("visitor" + n);
        t.owner = userId("visitor" + n, defaultDomain);
        t.pub = dir(t.root, "pub" + n);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            t.files.push_back(file(t.pub, name));
        // Matches where file() writes a.txt: pub's host directory, host("pub" + n), then the file
        // name.
        t.hostFile = host("pub" + n + "/a.txt");
        t.sub = dir(t.pub, "sub" + n);
        file(t.sub, "d.txt");
        CScriptedPrompter quiet;
        // The visitor's link into sub gives the tree deletion a link to remove along with the
        // directory.
        EXPECT_TRUE(admin::CTreeAdmin(db(), quiet).addLink(t.otherRoot, "into", t.sub));
        return t;
    }

private:
    int m_trees = 0;
};

// One multi-row change to be stopped at each statement in turn.
struct Change {
    const char* name;
    // Sets up what the change works on, once; may be empty.
    std::function<void()> prepare;
    // Makes the change with a prompter that says yes; true when it was made.
    std::function<bool(CScriptedPrompter&)> run;
    // Whether the host disk is as it was before the change; empty when it never
    // touches the disk.
    std::function<bool()> diskUnchanged = {};
};

// For each change, the nth statement fails for n = 1, 2, …. Every stopped run must leave the
// tables, and where checked the disk, exactly as they were. The first run that reaches no failure
// must succeed and change the tables.
TEST_P(UnitOfWork, EveryChangeIsAllOrNothing)
{
    // The host directory given to the user added with a directory.
    const QString hostDir = host("work");
    ASSERT_TRUE(QDir().mkpath(hostDir));
    qint32 domain = 0;
    const auto sheetIn = [](qint32 group, const char* login) {
        UserSheet s = CUserAdmin::newUser(group);
        s.login = login;
        s.password = "pw";
        return s;
    };
    // Sets the domain that the delete and edit changes run on.
    const auto furnish = [&] { domain = furnishedDomain("Furnished"); };
    Grown t;
    const auto grow = [&] { t = growTree(); };
    const auto hostFileKept = [&] { return QFile::exists(t.hostFile); };

    // Each entry's run scripts its own answers. Changes that need none are simply given the fresh
    // prompter.
    const Change changes[] = {
        {"domain add",
         {},
         [&](CScriptedPrompter& p) {
             CRuleList rules(p);
             rules.block("1.2.3.4");
             rules.admit("5.6.*.*");
             DomainTexts texts = CDomainAdmin::newDomain();
             texts.name = "Added";
             return CDomainAdmin(db(), p).add(texts, &rules).has_value();
         }},
        {"domain delete", furnish,
         [&](CScriptedPrompter& p) {
             // Yes confirms the domain deletion.
             p.then(Answer::Yes);
             return CDomainAdmin(db(), p).remove(domain);
         }},
        {"user add",
         {},
         [&](CScriptedPrompter& p) {
             return CUserAdmin(db(), p)
                 .add(defaultDomain, sheetIn(systemGroup(defaultDomain), "newcomer"))
                 .has_value();
         }},
        {"user add with a directory",
         {},
         [&](CScriptedPrompter& p) {
             return addUserWithDirectory(db(), p, defaultDomain,
                                         sheetIn(systemGroup(defaultDomain), "worker"), hostDir,
                                         false, true)
                 .has_value();
         }},
        {"user delete", furnish,
         [&](CScriptedPrompter& p) {
             p.then(Answer::Yes);
             return CUserAdmin(db(), p).removeFromTree(userId("member", domain));
         }},
        {"group delete from the list", furnish,
         [&](CScriptedPrompter& p) {
             p.then(Answer::Ok);
             return CGroupAdmin(db(), p).removeFromList(groupNamed("web", domain));
         }},
        {"group delete from the tree", furnish,
         [&](CScriptedPrompter& p) {
             p.then(Answer::Yes);
             return CGroupAdmin(db(), p).removeFromTree(groupNamed("web", domain));
         }},
        {"group edit with rights", furnish,
         [&](CScriptedPrompter& p) {
             return CGroupAdmin(db(), p)
                 .edit(groupNamed("web", domain), {"www", "renamed", std::vector<qint32>{2, 4, 5}})
                 .has_value();
         }},
        {"rule list save", furnish,
         [&](CScriptedPrompter& p) {
             CRuleList rules(p);
             rules.admit("192.168.*.*");
             rules.block("*.*.*.*");
             rules.save(db(), domain);
             return true;
         }},
        {"file deletion with the host files", grow,
         [&](CScriptedPrompter& p) {
             p.then(Answer::Ok, true);
             return CEntryAdmin(db(), p).deleteFiles(t.pub, t.files);
         },
         hostFileKept},
        {"files given another owner", grow,
         [&](CScriptedPrompter& p) {
             return CEntryAdmin(db(), p).setOwner(t.pub, t.files, t.owner);
         }},
        {"directory attach", grow,
         [&](CScriptedPrompter& p) {
             return CTreeAdmin(db(), p).addDirectory(t.pub, "made", {}, true).has_value();
         }},
        {"link", grow,
         [&](CScriptedPrompter& p) {
             return CTreeAdmin(db(), p).addLink(t.root, "back", t.sub).has_value();
         }},
        {"directory move", grow,
         [&](CScriptedPrompter& p) { return CTreeAdmin(db(), p).moveDirectory(t.sub, t.root); }},
        {"descriptions of a directory", grow,
         [&](CScriptedPrompter& p) {
             // A descript.ion file in pub's host directory describes two of pub's files. The
             // change succeeds only when both descriptions are added.
             QFile list(QFileInfo(t.hostFile).dir().filePath("descript.ion"));
             list.open(QIODevice::WriteOnly);
             list.write("a.txt First\nb.txt Second\n");
             list.close();
             tools::DescriptionOptions options;
             options.descriptIon = true;
             return tools::CIndexFiles(db()).addDescriptions(t.pub, options, p) == 2;
         }},
        {"tree deletion with its links and host files", grow,
         [&](CScriptedPrompter& p) {
             // The first answer is the one the tree test gives before deleting host files. The
             // second is for a further question the deletion asks.
             p.then(Answer::Ok, true).then(Answer::Ok);
             return CTreeAdmin(db(), p).remove(TreeNode::of(TreeNode::Kind::Directory, t.pub));
         },
         hostFileKept},
    };

    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // prepare runs once, before the snapshot, so its rows are part of the expected state.
        if (change.prepare)
            change.prepare();
        const TableSnapshot before = snapshotTables(db());
        // n is the statement made to fail. A run that never reaches statement n has completed the
        // change using n - 1 statements.
        for (long n = 1;; ++n) {
            // Stops the loop if the change keeps hitting the failure.
            ASSERT_LT(n, 200) << "the change never got through";
            // A fresh prompter for each attempt, so answers used up in one attempt are not missing
            // in the next.
            CScriptedPrompter yes;
            faults::failStatement(n);
            bool made = false;
            // A CDBException thrown by the failed statement ends the attempt; it counts as a stop
            // rather than a test error.
            try {
                made = change.run(yes);
            } catch (const CDBException&) {
            }
            // Read before failStatement(0) disarms the failure, so the snapshot queries that
            // follow are not themselves failed.
            const bool struck = faults::struck();
            faults::failStatement(0);
            // No failure reached: the change ran to its end, so it must report success and leave
            // the tables different.
            if (!struck) {
                EXPECT_TRUE(made) << "after " << n - 1 << " statements";
                EXPECT_NE(snapshotTables(db()), before);
                break;
            }
            // Stopped part-way: every table must hold exactly the rows it held before.
            ASSERT_EQ(snapshotTables(db()), before) << "stopped at statement " << n;
            if (change.diskUnchanged) {
                ASSERT_TRUE(change.diskUnchanged()) << "stopped at statement " << n;
            }
        }
    }
}

WHARFSIDE_ON_EVERY_BACKEND(UnitOfWork);

} // namespace
} // namespace wharfside::testing
