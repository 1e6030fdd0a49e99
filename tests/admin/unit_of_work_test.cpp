// Changes of several rows are all or nothing: each one is stopped at every statement
// in turn (the connection fails there), and each time the tables hold exactly the rows
// they held before; then the change goes through.
#include "admin_fixture.h"
#include "rule_lines.h"
#include "statement_faults.h"
#include "table_snapshot.h"
#include "tree_admin.h"
#include "user_with_directory.h"

#include <QTemporaryDir>

#include <functional>

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

class UnitOfWork : public AdminTest {
protected:
    // A domain with a group holding a right, a user of that group with a root
    // directory, and a rule: something of every kind for the deletions to remove.
    qint32 furnishedDomain(const QString& name)
    {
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
    qint32 groupNamed(const QString& name, qint32 domain)
    {
        return db()
            .queryValue(QStringLiteral("select id from groups where name=? and domain=?"),
                        {name, domain})
            ->toInt();
    }
};

struct Change {
    const char* name;
    // Sets up what the change works on, once; may be empty.
    std::function<void()> prepare;
    // Makes the change with a prompter that says yes; true when it was made.
    std::function<bool(CScriptedPrompter&)> run;
};

TEST_P(UnitOfWork, EveryChangeIsAllOrNothing)
{
    QTemporaryDir host;
    ASSERT_TRUE(host.isValid());
    const QString hostDir = host.path() + "/work";
    ASSERT_TRUE(QDir().mkpath(hostDir));
    qint32 domain = 0;
    const auto sheetIn = [](qint32 group, const char* login) {
        UserSheet s = CUserAdmin::newUser(group);
        s.login = login;
        s.password = "pw";
        return s;
    };
    const auto furnish = [&] { domain = furnishedDomain("Furnished"); };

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
    };

    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        if (change.prepare)
            change.prepare();
        const TableSnapshot before = snapshotTables(db());
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 200) << "the change never got through";
            CScriptedPrompter yes;
            faults::failStatement(n);
            bool made = false;
            try {
                made = change.run(yes);
            } catch (const CDBException&) {
            }
            const bool struck = faults::struck();
            faults::failStatement(0);
            if (!struck) {
                EXPECT_TRUE(made) << "after " << n - 1 << " statements";
                EXPECT_NE(snapshotTables(db()), before);
                break;
            }
            ASSERT_EQ(snapshotTables(db()), before) << "stopped at statement " << n;
        }
    }
}

WHARFSIDE_ON_EVERY_BACKEND(UnitOfWork);

} // namespace
} // namespace wharfside::testing
