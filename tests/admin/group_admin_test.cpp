// Groups: the name cut and its refusals, the protected "system" group, SITE rights kept
// or replaced, and the two ways of deleting.
#include "admin_fixture.h"

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Fixture for the group tests; every helper works on the default domain through the same groups()
// object.
class GroupAdmin : public AdminTest {
protected:
    // Adds with the comment "comment", which the edit test later expects to survive refused edits.
    // Leaving rights as nullopt means the rights page was not used, so no rights are written.
    std::optional<qint32> add(const QString& name,
                              std::optional<std::vector<qint32>> rights = std::nullopt)
    {
        return groups().add(defaultDomain, GroupSheet{name, "comment", rights});
    }
    // Returns the rights as groups() reports them; the rights test expects them in ascending
    // order.
    std::vector<qint32> rights(qint32 group) { return groups().rightsOf(group); }
    // Dereferences the sheet without a check, so the group must exist.
    QString nameOf(qint32 group) { return groups().sheet(group)->name; }
};

// Checks that the stored name is the cut form of the typed one, so "Web Masters" is kept as "web".
// Each refusal must leave the groups table as it was.
TEST_P(GroupAdmin, AddCutsTheNameAndRefusesBlankTakenAndLongNames)
{
    const std::optional<qint32> web = add("Web Masters");
    ASSERT_TRUE(web);
    EXPECT_EQ(nameOf(*web), "web");
    // Each row pairs a sheet with the message its refusal must leave. "WEB" clashes with the "web"
    // added above, so names are compared after the cut. "!!!" has nothing left after the cut. The
    // name is 21 characters against a limit of 20, and the comment is 81 against 80. Right 12 is
    // not a known right.
    const struct {
        GroupSheet sheet;
        QString message;
    } refusals[] = {
        {{"WEB", "", {}}, "Group already exists."},
        {{"!!!", "", {}}, "The group name cannot be blank."},
        {{QString(21, u'g'), "", {}}, "Please enter no more than 20 characters."},
        {{"ok", QString(81, u'c'), {}}, "Please enter no more than 80 characters."},
        {{"ok", "", std::vector<qint32>{12}}, CGroupAdmin::unknownRight()},
    };
    // Counted once before the loop, so any row written by any refusal shows up in the final check.
    const int before = count("groups");
    for (const auto& r : refusals) {
        // The name is streamed so a failure shows which refusal let the sheet through.
        EXPECT_FALSE(groups().add(defaultDomain, r.sheet)) << r.sheet.name.toStdString();
        EXPECT_EQ(lastMessage(), r.message);
    }
    EXPECT_EQ(count("groups"), before);
    // The same name is free in another domain.
    EXPECT_TRUE(groups().add(otherDomain("Other"), GroupSheet{"web", "", {}}));
}

// A nullopt rights field leaves the stored rights alone. An engaged vector replaces them, even
// when it is empty.
TEST_P(GroupAdmin, RightsAreWrittenOnlyWhenTheRightsPageWasUsed)
{
    const qint32 untouched = *add("plain");
    EXPECT_TRUE(rights(untouched).empty());
    // The rights preset for a new group is the single right 9.
    const qint32 preset = *add("preset", CGroupAdmin::newGroupRights());
    EXPECT_EQ(rights(preset), std::vector<qint32>{9});
    // Each right is one "site list" row for the group in its domain.
    EXPECT_EQ(count("`site list`", "`group id`=? and `domain id`=?", {preset, defaultDomain}), 1);

    // Editing without the page keeps the rights; with it they are replaced, and an
    // empty choice removes them all.
    EXPECT_TRUE(groups().edit(preset, GroupSheet{"preset", "new comment", {}}));
    // A braced {} in the rights field is nullopt, so this edit kept the rights.
    EXPECT_EQ(rights(preset), std::vector<qint32>{9});
    EXPECT_TRUE(groups().edit(preset, GroupSheet{"preset", "", std::vector<qint32>{11, 1}}));
    // Rights given as {11, 1} come back sorted as {1, 11}.
    EXPECT_EQ(rights(preset), (std::vector<qint32>{1, 11}));
    // An engaged but empty vector clears every right.
    EXPECT_TRUE(groups().edit(preset, GroupSheet{"preset", "", std::vector<qint32>{}}));
    EXPECT_TRUE(rights(preset).empty());

    // The rights page offers 11 commands ordered by name, from ALLOW to WHO.
    const auto commands = groups().siteCommands();
    ASSERT_EQ(commands.size(), 11u);
    EXPECT_EQ(std::tuple(commands.front().name, commands.back().name),
              std::tuple("ALLOW", "WHO")); // by name
}

// The system group may change its comment and rights but keeps its name. A refused edit of another
// group stores nothing.
TEST_P(GroupAdmin, EditKeepsTheSystemNameAndRefusesBlankAndTakenNames)
{
    const qint32 web = *add("web");
    ASSERT_TRUE(add("ops"));
    const qint32 system = systemGroup(defaultDomain);

    // The rights are wrapped in an engaged optional, so they replace the system group's rights.
    const auto stored =
        groups().edit(system, GroupSheet{"admins", "the first", {std::vector<qint32>{8}}});
    // The edit succeeds and returns the stored sheet; only the name is held back, and a warning is
    // left.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "system");
    EXPECT_EQ(lastMessage(), "Warning! The 'system' group may not have its name changed.");
    EXPECT_EQ(groups().sheet(system)->comment, "the first");
    EXPECT_EQ(rights(system), std::vector<qint32>{8});

    // "** **" cuts to nothing, so the edit is refused as blank.
    EXPECT_FALSE(groups().edit(web, GroupSheet{"** **", "x", {}}));
    EXPECT_EQ(lastMessage(), "The group name cannot be blank.");
    // "OPS" cuts to "ops", another group's name. The edit reports this with a different message
    // from the one add uses.
    EXPECT_FALSE(groups().edit(web, GroupSheet{"OPS", "x", {std::vector<qint32>{1}}}));
    EXPECT_EQ(lastMessage(), "A group by this name already exists.");
    // Still the comment the add helper wrote; neither refused sheet changed the comment or the
    // rights.
    EXPECT_EQ(groups().sheet(web)->comment, "comment"); // nothing of either sheet stored
    EXPECT_TRUE(rights(web).empty());
    // "Web Team" cuts to "web", the group's own name, so it is not refused as taken.
    EXPECT_EQ(groups().edit(web, GroupSheet{"Web Team", "", {}})->name, "web");
}

// Each group gets preset rights and one member. Deleting from the list moves both the member and
// the member's root entry to the system group. Deleting from the tree moves only the member.
TEST_P(GroupAdmin, DeletingFromTheListMovesUsersAndEntriesFromTheTreeOnlyUsers)
{
    const qint32 system = systemGroup(defaultDomain);
    // The member's root directory row carries the group id, so the files table shows whether
    // entries were moved.
    const auto populate = [&](const QString& name) {
        const qint32 group = *add(name, CGroupAdmin::newGroupRights());
        UserSheet member = CUserAdmin::newUser(group);
        member.login = name + "user";
        users().add(defaultDomain, member); // its root directory carries the group
        return group;
    };
    const qint32 listed = populate("listed");
    const qint32 treed = populate("treed");

    // The system group is refused: from the list after the question, from the tree first.
    prompter.then(Answer::Ok);
    // The list deletion asks first (the Ok is used up here) and only then refuses the system
    // group.
    EXPECT_FALSE(groups().removeFromList(system));
    EXPECT_EQ(lastMessage(), "Cannot delete the 'system' group.");
    // The tree deletion refuses before asking, which is why only one question has been recorded.
    EXPECT_FALSE(groups().removeFromTree(system));
    EXPECT_EQ(lastMessage(), "Can't delete the system group.");
    EXPECT_EQ(prompter.questions().size(), 1u);
    // Cancel answers the list question and No answers the tree question; both deletions are
    // declined.
    prompter.then(Answer::Cancel).then(Answer::No);
    EXPECT_FALSE(groups().removeFromList(listed));
    EXPECT_FALSE(groups().removeFromTree(treed));
    EXPECT_EQ(prompter.questions()[1].text, CGroupAdmin::listDeleteQuestion());
    EXPECT_EQ(prompter.questions()[2].text, CGroupAdmin::treeDeleteQuestion());
    // Both declined groups are still present.
    EXPECT_EQ(count("groups", "id in (?, ?)", {listed, treed}), 2);

    // Ok confirms the list deletion and Yes confirms the tree deletion.
    prompter.then(Answer::Ok).then(Answer::Yes);
    EXPECT_TRUE(groups().removeFromList(listed));
    EXPECT_TRUE(groups().removeFromTree(treed));
    EXPECT_EQ(count("groups", "id in (?, ?)", {listed, treed}), 0);
    // No user keeps either deleted group; both members are now in the system group.
    EXPECT_EQ(count("users", "`group` in (?, ?)", {listed, treed}), 0);
    EXPECT_EQ(count("users", "login in ('listeduser', 'treeduser') and `group`=?", {system}), 2);
    // No files row keeps the listed group's id, while the tree deletion left one row with the
    // treed group's id.
    EXPECT_EQ(count("files", "groupid=?", {listed}), 0);
    EXPECT_EQ(count("files", "groupid=?", {treed}), 1); // the tree leaves entries alone
    // Each group's single preset right remains in "site list" after the deletion.
    EXPECT_EQ(count("`site list`", "`group id` in (?, ?)", {listed, treed}), 2);
}

WHARFSIDE_ON_EVERY_BACKEND(GroupAdmin);

} // namespace
} // namespace wharfside::testing
