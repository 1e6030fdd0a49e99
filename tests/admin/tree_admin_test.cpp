// The directory tree: its levels, new directories with the checks of a new entry and
// the creation of a missing path, links, moves and deletions through the tree.
#include "tree_fixture.h"

#include <QFileInfo>

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

class TreeAdmin : public TreeTest {};

TEST_P(TreeAdmin, NewDirectoriesAreCheckedInOrderAndMissingPathsCreatedWhole)
{
    const qint32 root = userRoot("ann");
    const qint32 docs = dir(root, "docs");
    QFile plain(host("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const struct {
        const char* name;
        QString path;
        QString message;
    } refusals[] = {
        {"docs", host("other"), "Entry already exists."},
        {"again", host("docs"), "Directory already in use in the database."},
        {"plain", host("plain.txt"), "The path does not refer to a directory."},
        {"relative", "relative/dir", CTreeAdmin::pathNotAbsolute()},
    };
    const int rowsBefore = count("files");
    for (const auto& r : refusals) {
        EXPECT_FALSE(tree().addDirectory(root, r.name, r.path)) << r.name;
        EXPECT_EQ(lastMessage(), r.message) << r.name;
    }
    // A file is no place for a directory.
    EXPECT_FALSE(tree().addDirectory(file(docs, "f.txt"), "x", host("x")));
    EXPECT_EQ(lastMessage(), "Select a directory or user to attach to.");

    // A missing path is asked about; Cancel leaves disk and rows alone, OK creates it all.
    prompter.then(Answer::Cancel).then(Answer::Ok);
    EXPECT_FALSE(tree().addDirectory(root, "deep", host("a/b/c")));
    EXPECT_FALSE(QFileInfo::exists(host("a")));
    EXPECT_EQ(count("files"), rowsBefore + 1); // only the file row above
    const auto deep = tree().addDirectory(root, "deep", host("a/b/c"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(prompter.questions().back().text, "Path does not exist.  Create?");
    EXPECT_TRUE(QFileInfo(host("a/b/c")).isDir());

    // Without a path the parent's host directory and the name are taken; the new row
    // inherits owner, group and bits from its parent.
    prompter.then(Answer::Ok);
    const auto made = tree().addDirectory(docs, "inside");
    ASSERT_TRUE(made);
    CDBFile row(db()), parent(db());
    ASSERT_TRUE(row.openById(*made));
    ASSERT_TRUE(parent.openById(docs));
    EXPECT_EQ(row.m_Path, host("docs/inside"));
    EXPECT_EQ(std::tuple(row.m_UserID, row.m_GroupID, row.m_Domain, row.m_OtherRead),
              std::tuple(parent.m_UserID, parent.m_GroupID, parent.m_Domain, parent.m_OtherRead));
}

TEST_P(TreeAdmin, LevelsLinksMovesAndDeletion)
{
    const qint32 ann = userRoot("ann");
    const qint32 bob = userRoot("bob");
    const qint32 pub = dir(ann, "pub");
    const qint32 sub = dir(pub, "sub");
    file(pub, "readme.txt");
    const auto link = tree().addLink(bob, "to-pub", pub);
    ASSERT_TRUE(link);
    EXPECT_FALSE(tree().addLink(bob, "to-pub", sub));
    EXPECT_EQ(lastMessage(), "Entry already exists.");
    EXPECT_FALSE(tree().addLink(bob, "to-link", *link));
    EXPECT_EQ(lastMessage(), CTreeAdmin::targetNotADirectory());

    // Levels: domain > groups > users > directories and links; a link shows its target's.
    const auto domains = tree().domains();
    ASSERT_EQ(domains.size(), 1u);
    const auto groupNodes = tree().children(domains.front());
    ASSERT_EQ(groupNodes.size(), 1u);
    QStringList logins;
    for (const auto& n : tree().children(groupNodes.front()))
        logins << n.text;
    EXPECT_EQ(logins, QStringList({"ann", "anonymous", "bob"}));
    const auto bobsLevel =
        tree().children(TreeNode::of(TreeNode::Kind::User, userId("bob", defaultDomain)));
    ASSERT_EQ(bobsLevel.size(), 1u);
    EXPECT_EQ(std::tuple(bobsLevel[0].kind, bobsLevel[0].linkTarget),
              std::tuple(TreeNode::Kind::Link, pub));
    const auto throughLink = tree().children(bobsLevel[0]);
    ASSERT_EQ(throughLink.size(), 1u);
    EXPECT_EQ(throughLink[0].id, sub);

    // Moves change only the parent and never lead into the directory itself.
    EXPECT_FALSE(tree().moveDirectory(pub, sub));
    EXPECT_EQ(lastMessage(), CTreeAdmin::moveIntoItself());
    EXPECT_FALSE(tree().moveDirectory(pub, pub));
    EXPECT_FALSE(tree().moveDirectory(ann, bob));
    EXPECT_EQ(lastMessage(), CTreeAdmin::moveRootDirectory());
    EXPECT_TRUE(tree().moveDirectory(sub, bob));
    EXPECT_EQ(parentOf(sub), bob);
    EXPECT_EQ(db().queryValue("select path from files where id=?", {sub})->toText(), host("sub"));

    // Deleting: a user node is not deleted through the tree; a link asks and leaves its
    // target; a directory goes with its tree and, when asked, its host files.
    EXPECT_FALSE(tree().remove(TreeNode::of(TreeNode::Kind::User, userId("bob", defaultDomain))));
    EXPECT_EQ(lastMessage(), "Can't delete that.");
    prompter.then(Answer::Ok);
    EXPECT_TRUE(tree().remove(TreeNode::of(TreeNode::Kind::Link, *link)));
    EXPECT_EQ(prompter.questions().back().text, "Really delete the link?");
    EXPECT_FALSE(rowExists(*link));
    prompter.then(Answer::Ok, true);
    EXPECT_TRUE(tree().remove(TreeNode::of(TreeNode::Kind::Directory, pub)));
    EXPECT_FALSE(rowExists(pub));
    EXPECT_FALSE(QFileInfo::exists(host("pub/readme.txt")));
    EXPECT_TRUE(rowExists(sub)); // moved away before
}

WHARFSIDE_ON_EVERY_BACKEND(TreeAdmin);

} // namespace
} // namespace wharfside::testing
