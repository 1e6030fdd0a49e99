// The administrator's tree: attaching host directories, links, moves, and deleting
// whole trees with the operator's answers scripted.
#include "file_system_fixture.h"
#include "scripted_prompter.h"
#include "tree_deletion.h"

#include <functional>
#include <utility>

using namespace wharfside::data;
using Added = wharfside::data::NewEntryResult::Outcome;
using Answer = wharfside::data::IPrompter::Answer;

namespace wharfside::testing {
namespace {

// Builds pub/a/b under the root, with one.txt in a and two.txt in b, plus other beside pub. Host
// paths follow the names, as onDisk("pub/a/b/two.txt") shows.
class TreeChanges : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        top = root();
        pub = dir(top, "pub");
        a = dir(pub, "a");
        b = dir(a, "b");
        file(a, "one.txt");
        file(b, "two.txt");
        other = dir(root(), "other");
    }
    qint32 parentOf(qint32 id) { return fs().entry(id)->m_Parent; }
    // True only while a, b and the two.txt row in b all exist.
    bool treeRowsExist() { return rowExists(a) && rowExists(b) && fs().childExists(b, "two.txt"); }

    qint32 top = 0, pub = 0, a = 0, b = 0, other = 0;
};

// pub is given owner 3, group 4, domain 5 and other-read first. The attached row must copy these
// from its parent.
TEST_P(TreeChanges, AttachTakesTheParentAsTemplateAndChecksTheHostPath)
{
    {
        CDBFile parent(db());
        ASSERT_TRUE(parent.openById(pub));
        parent.edit();
        parent.m_UserID = 3, parent.m_GroupID = 4, parent.m_Domain = 5;
        parent.m_OtherRead = true;
        parent.update();
    }
    // The host directory must exist before it is attached, unless the call asks for it to be
    // created.
    QDir().mkpath(host("elsewhere/data"));
    const NewEntryResult attached = fs().attachHostDirectory(pub, "data", host("elsewhere/data"));
    ASSERT_EQ(attached.outcome, Added::Added);
    const auto row = fs().entry(attached.id);
    EXPECT_EQ(std::tuple(row->m_Parent, row->m_Name, row->m_Path, row->m_Link),
              std::tuple(pub, QString("data"), host("elsewhere/data"), 0));
    EXPECT_EQ(std::tuple(row->m_UserID, row->m_GroupID, row->m_Domain), std::tuple(3, 4, 5));
    EXPECT_TRUE(row->m_Directory && row->m_OtherRead && row->m_UserExecute);

    touch("plain.txt");
    // Each case fails for one reason: a name already used under pub, a host path already attached,
    // a missing host path, a host file, a relative path, or a parent key with no row.
    const struct {
        qint32 parent;
        const char* name;
        QString path;
        Added outcome;
    } refusals[] = {
        {pub, "data", host("elsewhere/other"), Added::NameTaken},
        {pub, "again", host("elsewhere/data"), Added::PathInUse},
        {pub, "missing", host("missing/deeper"), Added::PathMissing},
        {pub, "plain", host("plain.txt"), Added::NotADirectory},
        {pub, "relative", "elsewhere/data", Added::InvalidPath},
        {attached.id + 1000, "x", host("elsewhere"), Added::NoParentDirectory},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(fs().attachHostDirectory(r.parent, r.name, r.path).outcome, r.outcome) << r.name;
    // The refused missing path left nothing on disk. Only the call below, passing true, creates
    // both levels at once.
    EXPECT_FALSE(onDisk("missing"));
    // Asked to, a missing path is created whole.
    EXPECT_EQ(fs().attachHostDirectory(pub, "missing", host("missing/deeper"), true).outcome,
              Added::Added);
    EXPECT_TRUE(QFileInfo(host("missing/deeper")).isDir());
}

TEST_P(TreeChanges, LinksLeadIntoDirectoriesAndOwnNoHostPath)
{
    const NewEntryResult linked = fs().makeLink(pub, "to-other", other);
    ASSERT_EQ(linked.outcome, Added::Added);
    const auto row = fs().entry(linked.id);
    EXPECT_EQ(row->m_Link, other);
    EXPECT_TRUE(row->m_Directory);
    // A link stores its target in m_Link and has no host path. A walk through it arrives in the
    // target directory.
    EXPECT_TRUE(row->m_Path.isEmpty());
    const PathWalk walk = fs().walk(CVirtualPlace(top), "pub/to-other");
    EXPECT_EQ(walk.directoryId, other);

    EXPECT_EQ(fs().makeLink(pub, "to-other", a).outcome, Added::NameTaken);
    // Deleting a link asks first and leaves its target alone.
    CScriptedPrompter prompter;
    // Answers are used in order. deleteLink(a) takes none because a is not a link, so Cancel goes
    // to the first real deletion and Ok to the second.
    prompter.then(Answer::Cancel).then(Answer::Ok);
    EXPECT_EQ(fs().deleteLink(a, prompter), CVirtualFileSystem::LinkDeletion::NotALink);
    EXPECT_EQ(fs().deleteLink(linked.id, prompter), CVirtualFileSystem::LinkDeletion::Cancelled);
    EXPECT_TRUE(rowExists(linked.id));
    EXPECT_EQ(fs().deleteLink(linked.id, prompter), CVirtualFileSystem::LinkDeletion::Deleted);
    EXPECT_EQ(prompter.questions().back().text, "Really delete the link?");
    EXPECT_FALSE(rowExists(linked.id));
    EXPECT_TRUE(rowExists(other));
    // A link may not point at a file or at another link. A key with no row gives TargetMissing
    // instead.
    EXPECT_EQ(fs().makeLink(pub, "x", fs().childId(a, "one.txt")).outcome,
              Added::TargetNotADirectory);
    const qint32 again = fs().makeLink(pub, "again", other).id;
    EXPECT_EQ(fs().makeLink(pub, "x", again).outcome, Added::TargetNotADirectory);
    EXPECT_EQ(fs().makeLink(pub, "x", other + 1000).outcome, Added::TargetMissing);
}

TEST_P(TreeChanges, MoveChangesOnlyTheParentAndNeverIntoItself)
{
    // b lies under a, and a under pub. Moving a into itself or into b, or pub into b, would make a
    // cycle.
    EXPECT_EQ(fs().moveDirectory(a, a), MoveResult::IntoItself);
    EXPECT_EQ(fs().moveDirectory(a, b), MoveResult::IntoItself);
    EXPECT_EQ(fs().moveDirectory(pub, b), MoveResult::IntoItself);
    EXPECT_EQ(fs().moveDirectory(top, other), MoveResult::RootDirectory);
    EXPECT_EQ(fs().moveDirectory(a, fs().childId(a, "one.txt")), MoveResult::NotADirectory);
    EXPECT_EQ(fs().moveDirectory(a, other + 1000), MoveResult::TargetMissing);
    EXPECT_EQ(fs().moveDirectory(other + 1000, a), MoveResult::SourceMissing);
    EXPECT_EQ(parentOf(a), pub);

    // Only the parent column changes. b's host directory stays under pub/a.
    EXPECT_EQ(fs().moveDirectory(b, other), MoveResult::Moved);
    EXPECT_EQ(parentOf(b), other);
    EXPECT_EQ(hostOf(b), host("pub/a/b")); // the host directory stays where it is
    EXPECT_EQ(fs().moveDirectory(a, top), MoveResult::Moved);
    EXPECT_EQ(parentOf(a), top);
}

TEST_P(TreeChanges, CancelAtTheFirstQuestionChangesNothing)
{
    const int before = rows("files");
    CScriptedPrompter prompter;
    // The checkbox is ticked, yet cancelling the first question must still leave both the rows and
    // the host files.
    prompter.then(Answer::Cancel, true);
    EXPECT_FALSE(fs().deleteTree(a, prompter));
    ASSERT_EQ(prompter.questions().size(), 1u);
    const IPrompter::Question& asked = prompter.questions().front();
    EXPECT_EQ(asked.title, "Deleting");
    EXPECT_EQ(asked.text, "Deleting directory or directories");
    EXPECT_EQ(asked.detail, "Are you really sure?");
    // The & marks the checkbox's shortcut letter, as Qt labels do.
    EXPECT_EQ(asked.checkBox, "&Delete physical files");
    EXPECT_FALSE(asked.checkedAtStart);
    EXPECT_EQ(rows("files"), before);
    EXPECT_TRUE(onDisk("pub/a/b/two.txt"));
}

TEST_P(TreeChanges, RootsAreNeverDeleted)
{
    const int before = rows("files");
    CScriptedPrompter prompter;
    // Two Ok answers with physical deletion are queued, so the refusals below come from the root
    // check and not from the answers.
    prompter.then(Answer::Ok, true).then(Answer::Ok, true);
    EXPECT_FALSE(fs().deleteTree(top, prompter));
    // top + 1000 has no row and gets the same root message.
    EXPECT_FALSE(fs().deleteTree(top + 1000, prompter)); // a row that is gone
    EXPECT_EQ(prompter.messages(),
              std::vector<QString>(2, "Cannot delete the root directory of the domain."));
    EXPECT_EQ(rows("files"), before);
}

TEST_P(TreeChanges, TreeRowsGoAndHostFilesOnlyWhenAsked)
{
    for (const bool physical : {false, true}) {
        SCOPED_TRACE(physical);
        if (physical) {
            // The first round removed the rows but left the host tree, so these rows are made
            // again over the existing directories.
            a = dir(pub, "a"); // the host tree is still there from the first round
            b = dir(a, "b");
            file(a, "one.txt");
            file(b, "two.txt");
        }
        const int before = rows("files");
        CScriptedPrompter prompter;
        prompter.then(Answer::Ok, physical);
        EXPECT_TRUE(fs().deleteTree(a, prompter));
        EXPECT_EQ(prompter.questions().size(), 1u);
        // before - 4 counts a, b, one.txt and two.txt.
        EXPECT_EQ(rows("files"), before - 4);
        EXPECT_FALSE(rowExists(a) || rowExists(b));
        EXPECT_TRUE(rowExists(pub));
        // Host files go only in the round where the checkbox was ticked. pub stays in both rounds.
        EXPECT_EQ(onDisk("pub/a"), !physical);
        EXPECT_EQ(onDisk("pub/a/b/two.txt"), !physical);
        EXPECT_TRUE(onDisk("pub"));
    }
}

TEST_P(TreeChanges, LinksIntoTheTreeAreListedAndGoOnlyWithIt)
{
    CDBUser owner(db());
    owner.addNew();
    owner.m_Login = "linker";
    owner.update();
    // A link from outside the tree into b. Its owner is set so that the in-use list can show a
    // login.
    const qint32 inward = fs().makeLink(other, "into-b", b).id;
    fs().setOwner(inward, owner.m_ID);
    fs().makeLink(a, "inside", b); // within the tree: not "in use"
    const int before = rows("files");

    CScriptedPrompter cancel;
    // The first question gets Ok with physical deletion and the in-use list gets Cancel. Even with
    // files marked for deletion, nothing is removed.
    cancel.then(Answer::Ok, true).then(Answer::Cancel);
    EXPECT_FALSE(fs().deleteTree(a, cancel));
    ASSERT_EQ(cancel.questions().size(), 2u);
    const IPrompter::Question& inUse = cancel.questions()[1];
    EXPECT_EQ(inUse.title, "Directories in Use");
    EXPECT_EQ(inUse.text, CTreeDeletion::inUseText());
    EXPECT_EQ(inUse.columns, (QStringList{"Name", "User"}));
    // Only the link from outside is listed, next to its owner's login. The link inside a is not
    // listed.
    EXPECT_EQ(inUse.rows, (std::vector<QStringList>{{"into-b", "linker"}}));
    EXPECT_EQ(rows("files"), before);
    EXPECT_TRUE(treeRowsExist() && onDisk("pub/a/b/two.txt"));

    CScriptedPrompter ok;
    // Both questions get Ok without physical deletion. The tree and the inward link go, while the
    // host files stay.
    ok.then(Answer::Ok, false).then(Answer::Ok);
    EXPECT_TRUE(fs().deleteTree(a, ok));
    EXPECT_FALSE(rowExists(a) || rowExists(b) || rowExists(inward));
    EXPECT_TRUE(rowExists(other));
    EXPECT_TRUE(onDisk("pub/a/b/two.txt"));
}

// A prompter that runs something else while a question is open, then answers it.
class CInterleavingPrompter : public CScriptedPrompter {
public:
    // Runs at most once: ask() empties it with std::exchange before calling it, so any later or
    // nested question does not run it again.
    std::function<void()> whileAsking;
    Reply ask(const Question& question) override
    {
        // It fires only at the in-use question, after the first deletion has asked its first
        // question and before it gets its answer.
        if (question.title == CTreeDeletion::inUseTitle() && whileAsking)
            std::exchange(whileAsking, nullptr)();
        return CScriptedPrompter::ask(question);
    }
};

TEST_P(TreeChanges, TwoDeletionsAtOnceEachRemoveTheirOwnTree)
{
    // The first deletion waits at its "in use" question while a second one, on a
    // connection of its own as another process would have, runs from start to end.
    const qint32 inward = fs().makeLink(other, "into-b", b).id;
    const qint32 second = dir(other, "second");
    file(second, "three.txt");
    // The second deletion uses this connection, so its statements and its scratch rows are apart
    // from fs()'s.
    const auto otherConnection = m_database->connect();
    CInterleavingPrompter first;
    first.then(Answer::Ok, true).then(Answer::Ok);
    // Runs in full while the first deletion waits. It needs its own Ok with physical deletion to
    // remove second and its host files.
    first.whileAsking = [&] {
        CScriptedPrompter prompter;
        prompter.then(Answer::Ok, true);
        EXPECT_TRUE(CVirtualFileSystem(*otherConnection).deleteTree(second, prompter));
    };
    // The first deletion still ends on its own tree, with the second tree already gone.
    EXPECT_TRUE(fs().deleteTree(a, first));
    EXPECT_EQ(first.questions().size(), 2u);
    EXPECT_FALSE(rowExists(a) || rowExists(b) || rowExists(inward) || rowExists(second));
    EXPECT_FALSE(onDisk("pub/a") || onDisk("other/second"));
    EXPECT_TRUE(rowExists(other) && rowExists(pub));
    EXPECT_EQ(rows("tempdirusage"), 0); // each deletion took its scratch rows along
}

WHARFSIDE_ON_EVERY_BACKEND(TreeChanges);

} // namespace
} // namespace wharfside::testing
