// One set of path rules for every command: separators, "." and "..", links in the
// middle and at the end, missing parts, the level limit and the pass-through check.
#include "file_system_fixture.h"

#include <map>

using namespace wharfside::data;
using Outcome = wharfside::data::PathWalk::Outcome;

namespace wharfside::testing {
namespace {

class PathWalker : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        id["/"] = root();
        id["pub"] = dir(id["/"], "pub");
        id["incoming"] = dir(id["pub"], "incoming");
        id["readme"] = file(id["pub"], "readme.txt");
        id["quote"] = dir(id["/"], "it's");
        id["vault"] = dir(root(), "vault"); // outside the user's tree
        id["treasure"] = file(id["vault"], "treasure.txt");
        id["deep"] = dir(id["vault"], "deep");
        id["shared"] = link(id["/"], "shared", id["vault"]);
    }

    CVirtualPlace placeAt(std::initializer_list<const char*> names)
    {
        CVirtualPlace place(id["/"]);
        for (const char* name : names)
            place.enter(id[name], QString::fromUtf8(name));
        return place;
    }

    std::map<std::string, qint32> id;
};

TEST_P(PathWalker, ResolvesEveryKindOfPathTheSameWay)
{
    struct Case {
        std::vector<const char*> from; // levels below the root
        const char* path;
        Outcome outcome;
        const char* entry;  // key of the entry reached
        const char* placed; // display path after entering it; "" when it cannot be entered
    };
    const Case cases[] = {
        {{}, "pub", Outcome::Found, "pub", "/pub/"},
        {{}, "/pub/incoming", Outcome::Found, "incoming", "/pub/incoming/"},
        {{}, "pub/incoming/", Outcome::Found, "incoming", "/pub/incoming/"},
        {{}, "pub/readme.txt", Outcome::Found, "readme", ""},
        {{}, "it's", Outcome::Found, "quote", "/it's/"},
        {{}, "", Outcome::Found, "/", "/"},
        {{}, "/", Outcome::Found, "/", "/"},
        {{}, "..", Outcome::Found, "/", "/"}, // never above the root
        {{"pub"}, ".", Outcome::Found, "pub", "/pub/"},
        {{"pub"}, "..", Outcome::Found, "/", "/"},
        {{"pub"}, "incoming", Outcome::Found, "incoming", "/pub/incoming/"},
        {{"pub"}, "/it's", Outcome::Found, "quote", "/it's/"},
        // A link keeps its own name and leads into its target, in the middle too.
        {{}, "shared", Outcome::Found, "shared", "/shared/"},
        {{}, "shared/treasure.txt", Outcome::Found, "treasure", ""},
        {{}, "shared/deep/", Outcome::Found, "deep", "/shared/deep/"},
        // "/" and "\\" both separate, one before each name; "." and ".." inside a path
        // are plain names.
        {{}, "pub\\incoming", Outcome::Found, "incoming", "/pub/incoming/"},
        {{}, "\\pub\\incoming\\", Outcome::Found, "incoming", "/pub/incoming/"},
        {{}, "\\", Outcome::Found, "/", "/"},
        {{}, "//", Outcome::Found, "/", "/"},
        {{}, "//pub", Outcome::Found, "pub", "/pub/"},
        {{}, "pub//incoming", Outcome::NotFound, nullptr, ""},
        {{}, "pub/../pub", Outcome::NotFound, nullptr, ""},
        {{}, "./pub", Outcome::NotFound, nullptr, ""},
        {{}, "nowhere", Outcome::NotFound, nullptr, ""},
        {{}, "pub/nowhere/x", Outcome::NotFound, nullptr, ""},
        {{}, "pub/readme.txt/x", Outcome::NotFound, nullptr, ""}, // a file is no directory
        {{}, "vault", Outcome::NotFound, nullptr, ""},            // outside the tree
        {{}, " pub", Outcome::NotFound, nullptr, ""},             // names are exact
    };
    for (const Case& c : cases) {
        CVirtualPlace from(id["/"]);
        for (const char* name : c.from)
            from.enter(id[name], QString::fromUtf8(name));
        const PathWalk walk = fs().walk(from, QString::fromUtf8(c.path));
        SCOPED_TRACE(c.path);
        EXPECT_EQ(walk.outcome, c.outcome);
        EXPECT_EQ(walk.entryId, c.entry ? id[c.entry] : 0);
        EXPECT_EQ(walk.place ? walk.place->displayPath().toStdString() : "", c.placed);
    }
    const PathWalk shared = fs().walk(placeAt({}), "shared");
    EXPECT_EQ(shared.directoryId, id["vault"]);
    EXPECT_EQ(shared.place->currentId(), id["vault"]);
    EXPECT_EQ(fs().walk(placeAt({}), "pub/readme.txt").directoryId, 0);
}

TEST_P(PathWalker, GoesNoDeeperThanTheLevelLimit)
{
    qint32 parent = id["/"];
    QStringList names;
    for (int level = 1; level <= CVirtualPlace::kMaxLevels; ++level) {
        parent = dir(parent, "n");
        names << "n";
    }
    file(parent, "f");
    const QString deepest = names.mid(1).join(u'/'); // level 49, the deepest place
    const PathWalk inside = fs().walk(placeAt({}), deepest);
    ASSERT_TRUE(inside.found());
    EXPECT_EQ(inside.place->depth(), CVirtualPlace::kMaxLevels - 1);
    // Level 50 can be named but not entered; nothing below it can be reached.
    const PathWalk last = fs().walk(placeAt({}), names.join(u'/'));
    EXPECT_EQ(last.outcome, Outcome::Found);
    EXPECT_EQ(last.entryId, parent);
    EXPECT_FALSE(last.place);
    EXPECT_EQ(fs().walk(placeAt({}), names.join(u'/') + "/f").outcome, Outcome::TooDeep);
    EXPECT_EQ(fs().walk(*inside.place, "n/f").outcome, Outcome::TooDeep);
}

TEST_P(PathWalker, AsksBeforeSearchingEachDirectory)
{
    std::vector<qint32> asked;
    qint32 refuse = -1;
    const PassThroughCheck check = [&](qint32 directory) {
        asked.push_back(directory);
        return directory != refuse;
    };
    EXPECT_TRUE(fs().walk(placeAt({}), "shared/deep/", check).found());
    EXPECT_EQ(asked, (std::vector<qint32>{id["/"], id["vault"]}));
    asked.clear();
    EXPECT_TRUE(fs().walk(placeAt({"pub"}), "..", check).found()); // nothing searched
    EXPECT_TRUE(asked.empty());

    refuse = id["vault"];
    EXPECT_EQ(fs().walk(placeAt({}), "shared/treasure.txt", check).outcome, Outcome::Refused);
    EXPECT_TRUE(fs().walk(placeAt({}), "shared", check).found()); // named, not searched
    EXPECT_EQ(fs().containingDirectory(placeAt({}), "shared/new", check).outcome, Outcome::Refused);
    refuse = id["/"];
    EXPECT_EQ(fs().walk(placeAt({"pub"}), "/pub", check).outcome, Outcome::Refused);
    EXPECT_EQ(fs().containingDirectory(placeAt({}), "new", check).outcome, Outcome::Refused);
}

TEST_P(PathWalker, FindsTheDirectoryANewEntryGoesInto)
{
    struct Case {
        const char* path;
        const char* directory; // nullptr: not found
        const char* name;
    };
    const Case cases[] = {
        {"new", "pub", "new"}, // the current directory
        {"/new", "/", "new"},  // the root
        {"/pub/incoming/new", "incoming", "new"},
        {"../new", "/", "new"},
        {"/shared/new", "vault", "new"}, // into the link's target
        {"/pub/", "pub", ""},
        {"/pub/readme.txt/new", nullptr, "new"},
        {"/nowhere/new", nullptr, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ContainingDirectory where =
            fs().containingDirectory(placeAt({"pub"}), QString::fromUtf8(c.path));
        EXPECT_EQ(where.found(), c.directory != nullptr);
        EXPECT_EQ(where.directoryId, c.directory ? id[c.directory] : 0);
        EXPECT_EQ(where.name.toStdString(), c.name);
    }
}

WHARFSIDE_ON_EVERY_BACKEND(PathWalker);

} // namespace
} // namespace wharfside::testing
