// Users: the sheet's field rules, adding with a root directory, editing, the two ways
// of deleting, and moving to another group.
#include "admin_fixture.h"
#include "password_hash.h"

#include <functional>

using namespace wharfside::admin;
using namespace wharfside::data;

namespace wharfside::testing {
namespace {

// Fixture for the user tests; sheets start from newUser in the default domain's system group.
class UserAdmin : public AdminTest {
protected:
    // A default sheet with only the login set, so each case can change one field.
    UserSheet sheetFor(const QString& login)
    {
        UserSheet s = CUserAdmin::newUser(systemGroup(defaultDomain));
        s.login = login;
        return s;
    }
    std::optional<qint32> add(const QString& login)
    {
        return users().add(defaultDomain, sheetFor(login));
    }
};

// Each case breaks one field of an otherwise valid sheet. Every case is refused with its own
// message, and no users or files row is written.
TEST_P(UserAdmin, RefusedSheetsWriteNothingAndSayWhy)
{
    // bob is added first so that "BOB" clashes after the cut.
    ASSERT_TRUE(add("bob"));
    // A second domain whose system group is not a valid group for a user of the default domain.
    const qint32 other = otherDomain("Other");
    // The limits shown by the cases: login and password 15 characters, logins 0–255, ratio 0–100,
    // uploads and space not negative, state 2 characters, e-mail 64, notes 2048. "-x" leaves
    // nothing after the cut.
    const struct {
        const char* what;
        std::function<void(UserSheet&)> change;
        QString message;
    } cases[] = {
        {"blank login", [](UserSheet& s) { s.login.clear(); }, "Entry may not be blank"},
        {"long login", [](UserSheet& s) { s.login = QString(16, u'a'); },
         "Please enter no more than 15 characters."},
        {"long password", [](UserSheet& s) { s.password = QString(16, u'p'); },
         "Please enter no more than 15 characters."},
        {"256 logins", [](UserSheet& s) { s.maxLogins = 256; },
         "Please enter an integer between 0 and 255."},
        {"ratio 101", [](UserSheet& s) { s.ratio = 101; },
         "Please enter an integer between 0 and 100."},
        {"negative uploads", [](UserSheet& s) { s.uploads = -1; },
         "Please enter a positive integer."},
        {"negative space", [](UserSheet& s) { s.spaceLimit = -5; },
         "Please enter a positive integer."},
        {"three-letter state", [](UserSheet& s) { s.state = "ABC"; },
         "Please enter no more than 2 characters."},
        {"long e-mail", [](UserSheet& s) { s.email = QString(65, u'e'); },
         "Please enter no more than 64 characters."},
        {"long notes", [](UserSheet& s) { s.notes = QString(2049, u'n'); },
         "Please enter no more than 2048 characters."},
        {"taken after the cut", [](UserSheet& s) { s.login = "BOB"; },
         "A user by this name already exists."},
        {"nothing left after the cut", [](UserSheet& s) { s.login = "-x"; },
         "The login cannot be blank."},
        {"group of another domain", [&](UserSheet& s) { s.groupId = systemGroup(other); },
         "Users may not be moved between domains."},
    };
    // The files count checks that no root directory row is written for a refused sheet.
    const int usersBefore = count("users"), filesBefore = count("files");
    for (const auto& c : cases) {
        // A fresh sheet per case, so only the one broken field differs.
        UserSheet s = sheetFor("carol");
        c.change(s);
        EXPECT_FALSE(users().add(defaultDomain, s)) << c.what;
        EXPECT_EQ(lastMessage(), c.message) << c.what;
    }
    EXPECT_EQ(count("users"), usersBefore);
    EXPECT_EQ(count("files"), filesBefore);
    // The lowest values of the number fields are accepted.
    UserSheet lowest = sheetFor("dora");
    // The chained assignment sets both fields to 0, the lower end of their ranges.
    lowest.maxLogins = lowest.ratio = 0;
    EXPECT_TRUE(users().add(defaultDomain, lowest));
}

// Every sheet field is stored. The login is stored in its cut form, and the root directory row is
// closed to others.
TEST_P(UserAdmin, AddStoresEveryValueWithARootDirectoryClosedToOthers)
{
    // "Bob Smith" is stored as "bob".
    UserSheet s = sheetFor("Bob Smith");
    s.password = "Secret";
    s.maxLogins = 3, s.locked = true, s.startDirectory = "/in";
    s.uploads = 4, s.downloads = 5, s.ratio = 6, s.spaceLimit = 7000;
    s.deleteOwnFiles = false;
    s.name = "Bob", s.address1 = "1 Quay", s.address2 = "Dock 2", s.city = "Hull";
    s.state = "HU", s.postal = "HU1", s.country = "UK", s.phoneHome = "11", s.phoneWork = "22";
    s.phoneFax = "33", s.email = "bob@example.org", s.message = "Hello\nthere", s.notes = "n";
    const std::optional<qint32> id = users().add(defaultDomain, s);
    ASSERT_TRUE(id);

    CDBUser row(db());
    row.setFilter("id=?", {*id});
    row.open();
    EXPECT_EQ(row.m_Login, "bob");
    // The password was typed as "Secret", yet the hash verifies against "secret", so the
    // lowercased form is what was hashed.
    EXPECT_TRUE(passwords::verify("secret", row.m_Password));
    // The sheet's maxLogins is stored in m_MaxUsers.
    EXPECT_EQ(std::tuple(row.m_Domain, row.m_Group, row.m_MaxUsers, row.m_Locked),
              std::tuple(defaultDomain, s.groupId, 3, true));
    EXPECT_EQ(std::tuple(row.m_Uploads, row.m_Downloads, int(row.m_Ratio), row.m_SpaceLimit),
              std::tuple(4, 5, 6, qint64(7000)));
    // OverwriteOwnFiles and SessionLimit were not set here, so they keep the values from newUser.
    EXPECT_EQ(std::tuple(row.m_DeleteOwnFiles, row.m_OverwriteOwnFiles, row.m_SessionLimit),
              std::tuple(false, true, false));
    EXPECT_EQ(
        QStringList({row.m_StartDirectory, row.m_Name, row.m_Address1, row.m_Address2, row.m_City,
                     row.m_State, row.m_Postal, row.m_Country, row.m_PhoneHome, row.m_PhoneWork,
                     row.m_PhoneFax, row.m_Email, row.m_Message, row.m_Notes}),
        QStringList({"/in", "Bob", "1 Quay", "Dock 2", "Hull", "HU", "HU1", "UK", "11", "22", "33",
                     "bob@example.org", "Hello\nthere", "n"}));
    // A LastOn of epoch second 0 marks a user who has never logged on.
    EXPECT_EQ(row.m_LastOn.toSecsSinceEpoch(), 0); // never

    CDBFile root(db());
    ASSERT_TRUE(root.openById(row.m_RootDirectory));
    // The root is a top entry (parent 0), owned by the new user and the user's group, in the same
    // domain.
    EXPECT_EQ(std::tuple(root.m_Parent, root.m_UserID, root.m_GroupID, root.m_Domain),
              std::tuple(0, *id, s.groupId, defaultDomain));
    EXPECT_TRUE(root.m_UserRead && root.m_UserWrite && root.m_UserExecute);
    EXPECT_FALSE(root.m_OtherRead || root.m_OtherWrite || root.m_OtherExecute);

    // The same login is free in another domain.
    const qint32 other = otherDomain("Other");
    UserSheet there = CUserAdmin::newUser(systemGroup(other));
    there.login = "bob";
    EXPECT_TRUE(users().add(other, there));
}

// When no password is typed, the stored hash stays. A login held by another user stores nothing.
// anonymous keeps its login, but the rest of its sheet is stored.
TEST_P(UserAdmin, EditKeepsAnonymousAndTheStoredPasswordAndRefusesATakenLogin)
{
    const qint32 bob = *add("bob");
    ASSERT_TRUE(add("carol"));
    // A password is set first so that there is a hash to keep.
    UserSheet withPassword = *users().sheet(bob);
    withPassword.password = "first";
    ASSERT_TRUE(users().edit(bob, withPassword));
    const auto storedPassword = [&] {
        return db().queryValue("select password from users where id=?", {bob})->toText();
    };
    const QString hash = storedPassword();

    // No password typed: the hash stays; other fields change.
    UserSheet renamed = *users().sheet(bob);
    renamed.login = "Robert";
    renamed.city = "York";
    // Edit returns the stored login in its cut form: "Robert" becomes "robert".
    EXPECT_EQ(users().edit(bob, renamed), QString("robert"));
    EXPECT_EQ(storedPassword(), hash);
    EXPECT_EQ(users().sheet(bob)->city, "York");

    // A login another user has: nothing of the sheet is stored.
    UserSheet taken = *users().sheet(bob);
    taken.login = "carol";
    taken.city = "Leeds";
    // The sheet is refused whole, so the new city is not stored either.
    EXPECT_FALSE(users().edit(bob, taken));
    EXPECT_EQ(lastMessage(), CUserAdmin::loginTaken());
    EXPECT_EQ(users().sheet(bob)->city, "York");
    EXPECT_EQ(users().sheet(bob)->login, "robert");

    // anonymous keeps its login; the rest is stored.
    const qint32 anonymous = userId("anonymous", defaultDomain);
    UserSheet anon = *users().sheet(anonymous);
    anon.login = "guest";
    anon.maxLogins = 9;
    // The rename to "guest" is dropped and only a message is given; the edit still succeeds and
    // stores maxLogins.
    EXPECT_EQ(users().edit(anonymous, anon), QString("anonymous"));
    EXPECT_EQ(prompter.messages().back(), CUserAdmin::anonymousRenamed());
    EXPECT_EQ(users().sheet(anonymous)->maxLogins, 9);
}

// Deleting a user removes every files row the user owns, wherever it sits. A row another user owns
// inside that user's root survives.
TEST_P(UserAdmin, DeletionAsksRefusesAnonymousAndRemovesEveryRowTheUserOwns)
{
    const qint32 bob = *add("bob");
    const qint32 carol = *add("carol");
    const qint32 bobRoot =
        db().queryValue("select \"root directory\" from users where id=?", {bob})->toInt();
    const qint32 carolRoot =
        db().queryValue("select \"root directory\" from users where id=?", {carol})->toInt();
    // Adds a files row directly under parent, owned by owner.
    const auto entry = [&](qint32 parent, const QString& name, qint32 owner) {
        CDBFile f(db());
        f.addNew();
        f.m_Parent = parent, f.m_Name = name, f.m_UserID = owner;
        f.update();
        return f.m_ID;
    };
    entry(carolRoot, "bobs-in-carols-tree", bob);
    const qint32 carolsInBobs = entry(bobRoot, "carols-in-bobs-tree", carol);
    const qint32 anonymous = userId("anonymous", defaultDomain);

    // The tree deletion refuses anonymous before asking anything.
    EXPECT_FALSE(users().removeFromTree(anonymous));
    EXPECT_EQ(lastMessage(), "Can't delete the anonymous user.");
    EXPECT_TRUE(prompter.questions().empty());
    // The list deletion asks first (this Yes is used up), then refuses anonymous.
    prompter.then(Answer::Yes);
    EXPECT_FALSE(users().removeFromList(anonymous));
    EXPECT_EQ(lastMessage(), "Cannot delete the 'anonymous' user.");
    // Each No declines one deletion, so bob remains.
    prompter.then(Answer::No).then(Answer::No);
    EXPECT_FALSE(users().removeFromList(bob));
    EXPECT_FALSE(users().removeFromTree(bob));
    EXPECT_EQ(prompter.questions().back().text, CUserAdmin::deleteQuestion());
    EXPECT_EQ(count("users", "id=?", {bob}), 1);

    prompter.then(Answer::Yes);
    EXPECT_TRUE(users().removeFromTree(bob));
    EXPECT_EQ(count("users", "id=?", {bob}), 0);
    // Both rows owned by bob are gone: his root and the entry in carol's tree.
    EXPECT_EQ(count("files", "userid=?", {bob}), 0); // its root and the entry in carol's tree
    // carol's entry under bob's root is kept, because rows are chosen by owner, not by position in
    // the tree.
    EXPECT_EQ(count("files", "id=?", {carolsInBobs}), 1);
    EXPECT_EQ(count("users", "id=?", {anonymous}), 1);
}

// A user can move only to a group of the user's own domain. The list and the owner choices then
// show the new group.
TEST_P(UserAdmin, UsersMoveOnlyToGroupsOfTheirDomain)
{
    const qint32 bob = *add("bob");
    // The staff group is written directly as a row, without going through the group
    // administration.
    CDBGroup staff(db());
    staff.addNew();
    staff.m_Name = "staff", staff.m_Domain = defaultDomain;
    staff.update();
    const qint32 other = otherDomain("Other");
    // The target is the other domain's system group, so the move is refused.
    EXPECT_FALSE(users().moveToGroup(bob, systemGroup(other)));
    EXPECT_EQ(lastMessage(), "Users may not be moved between domains.");
    EXPECT_TRUE(users().moveToGroup(bob, staff.m_ID));
    EXPECT_EQ(users().sheet(bob)->groupId, staff.m_ID);
    // The list row shows the group and domain names; the default domain is named "Default".
    const auto listed = users().list();
    const auto row = std::find_if(listed.begin(), listed.end(),
                                  [&](const UserListRow& r) { return r.id == bob; });
    ASSERT_NE(row, listed.end());
    EXPECT_EQ(std::tuple(row->groupName, row->domainName), std::tuple("staff", "Default"));
    // Choosing an owner lists the domain's users with their groups, by login.
    QStringList choices;
    // The choices come ordered by login, so anonymous comes before bob.
    for (const auto& u : users().usersOf(defaultDomain))
        choices << u.login + u'/' + u.groupName;
    EXPECT_EQ(choices, QStringList({"anonymous/system", "bob/staff"}));
    // The other domain lists exactly one user, separate from the default domain's users.
    EXPECT_TRUE(users().usersOf(other).size() == 1);
}

WHARFSIDE_ON_EVERY_BACKEND(UserAdmin);

} // namespace
} // namespace wharfside::testing
