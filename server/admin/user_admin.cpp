/*
 * Turns user accounts into editable sheets and back. It also adds, edits, moves, lists and removes
 * those accounts for the admin tools. A UserSheet is read from a CDBUser row by sheet(), checked
 * field by field by checkSheet, given a password hash by hashTyped and written back by store. add
 * and edit run these steps in that order, stop at the first refusal and report it through
 * m_prompter. add writes the user row and its root directory row inside one transaction, and
 * removals delete the user together with every entry it owns.
 */
#include "user_admin.h"

#include "account_store.h"
#include "domain_seeding.h"
#include "field_rules.h"
#include "password_hash.h"
#include "prompter.h"
#include "records.h"
#include "unit_of_work.h"

#include <limits>
#include <map>

namespace wharfside::admin {

using namespace wharfside::data;

namespace {

// Upper bounds for fields that end up in 32-bit row columns (counts and rates) and for the 64-bit
// space limit, so the casts in store() keep every value that checkSheet accepts.
constexpr qint64 kLongMax = std::numeric_limits<qint32>::max();
constexpr qint64 kBigMax = std::numeric_limits<qint64>::max();

// "Never" for Last On: the start of 1970.
QDateTime neverLoggedOn()
{
    return QDateTime::fromSecsSinceEpoch(0);
}

// Yields 0 when the group does not exist, so a missing group never matches a nonzero domain id and
// callers refuse it as belonging to another domain.
qint32 domainOfGroup(CDatabase& db, qint32 groupId)
{
    const auto group = CAccountStore(db).group(groupId);
    return group ? group->m_Domain : 0;
}

} // namespace

// A blank sheet for the add form: only the group and a Last On of never are set.
UserSheet CUserAdmin::newUser(qint32 groupId)
{
    UserSheet sheet;
    sheet.groupId = groupId;
    sheet.lastOn = neverLoggedOn();
    return sheet;
}

// Copies every stored field to a sheet except the password hash: the sheet only learns whether one
// is set. Returns nullopt for an unknown user id.
std::optional<UserSheet> CUserAdmin::sheet(qint32 userId) const
{
    const auto found = CAccountStore(m_db).user(userId);
    if (!found)
        return std::nullopt;
    const CDBUser& row = *found;
    UserSheet s;
    s.login = row.m_Login;
    s.passwordSet = !row.m_Password.isEmpty();
    s.groupId = row.m_Group;
    s.maxLogins = row.m_MaxUsers;
    s.locked = row.m_Locked;
    s.startDirectory = row.m_StartDirectory;
    s.uploads = row.m_Uploads;
    s.downloads = row.m_Downloads;
    s.deleteOwnFiles = row.m_DeleteOwnFiles;
    s.overwriteOwnFiles = row.m_OverwriteOwnFiles;
    s.renameOwnFiles = row.m_RenameOwnFiles;
    s.ratio = row.m_Ratio;
    s.spaceLimit = row.m_SpaceLimit;
    s.downloadRate = row.m_DownloadRate;
    s.uploadRate = row.m_UploadRate;
    s.name = row.m_Name;
    s.address1 = row.m_Address1;
    s.address2 = row.m_Address2;
    s.city = row.m_City;
    s.state = row.m_State;
    s.postal = row.m_Postal;
    s.country = row.m_Country;
    s.phoneHome = row.m_PhoneHome;
    s.phoneWork = row.m_PhoneWork;
    s.phoneFax = row.m_PhoneFax;
    s.email = row.m_Email;
    s.message = row.m_Message;
    s.notes = row.m_Notes;
    s.lastOn = row.m_LastOn;
    return s;
}

// Checks run in form order (Connection, File Limits, Accounting) and return false at the first
// failing one; each helper is handed the prompter p.
bool CUserAdmin::checkSheet(const UserSheet& s) const
{
    IPrompter& p = m_prompter;
    using namespace fields;
    // "Connection"
    if (!notBlank(s.login, p) || !atMost(s.login, kLoginChars, p))
        return false;
    // The password is only checked when one was typed; an unset password leaves the stored hash
    // alone in store().
    if (s.password && !atMost(*s.password, kPasswordChars, p))
        return false;
    if (!between(s.maxLogins, 0, 255, p))
        return false;
    // "File Limits"
    if (!notNegative(s.uploads, kLongMax, p) || !notNegative(s.downloads, kLongMax, p) ||
        !between(s.ratio, 0, 100, p) || !notNegative(s.spaceLimit, kBigMax, p))
        return false;
    if (!notNegative(s.downloadRate, kLongMax, p) || !notNegative(s.uploadRate, kLongMax, p))
        return false;
    // "Accounting"
    const std::pair<const QString&, int> texts[] = {{s.name, 50},
                                                    {s.address1, 50},
                                                    {s.address2, 50},
                                                    {s.city, 30},
                                                    {s.state, 2},
                                                    {s.postal, 20},
                                                    {s.country, 30},
                                                    {s.phoneHome, 50},
                                                    {s.phoneWork, 50},
                                                    {s.phoneFax, 50},
                                                    {s.email, 64},
                                                    // "Login Message" and "   Notes     "
                                                    {s.message, kLongText},
                                                    {s.notes, kLongText}};
    for (const auto& [text, limit] : texts)
        if (!atMost(text, limit, p))
            return false;
    return true;
}

// Returns an empty string when no password was typed, the hash otherwise, and nullopt only when
// hashing produced nothing; callers then stop without writing.
std::optional<QString> CUserAdmin::hashTyped(const UserSheet& sheet) const
{
    // An empty password stays empty: the account then has no password that matches.
    if (!sheet.password || sheet.password->isEmpty())
        return QString();
    QString hashed = passwords::hash(*sheet.password);
    if (hashed.isEmpty()) {
        m_prompter.showMessage(passwordNotStored());
        return std::nullopt;
    }
    return hashed;
}

// Copies the sheet onto a row that the caller has already put in add or edit mode; the caller then
// writes it with update(). The hash is written only when the sheet carries a password, so an edit
// without one keeps the old hash. The narrowing casts rely on checkSheet: maxLogins is at most 255
// and ratio at most 100, so a ratio of 100 fits quint8.
void CUserAdmin::store(CDBUser& row, const UserSheet& s, const QString& hashedPassword) const
{
    row.m_Login = s.login;
    if (s.password)
        row.m_Password = hashedPassword;
    row.m_Group = s.groupId;
    row.m_MaxUsers = static_cast<qint32>(s.maxLogins);
    row.m_Locked = s.locked;
    row.m_StartDirectory = s.startDirectory;
    row.m_Uploads = static_cast<qint32>(s.uploads);
    row.m_Downloads = static_cast<qint32>(s.downloads);
    row.m_DeleteOwnFiles = s.deleteOwnFiles;
    row.m_OverwriteOwnFiles = s.overwriteOwnFiles;
    row.m_RenameOwnFiles = s.renameOwnFiles;
    row.m_Ratio = static_cast<quint8>(s.ratio);
    row.m_SpaceLimit = s.spaceLimit;
    row.m_DownloadRate = static_cast<qint32>(s.downloadRate);
    row.m_UploadRate = static_cast<qint32>(s.uploadRate);
    row.m_Name = s.name;
    row.m_Address1 = s.address1;
    row.m_Address2 = s.address2;
    row.m_City = s.city;
    row.m_State = s.state;
    row.m_Postal = s.postal;
    row.m_Country = s.country;
    row.m_PhoneHome = s.phoneHome;
    row.m_PhoneWork = s.phoneWork;
    row.m_PhoneFax = s.phoneFax;
    row.m_Email = s.email;
    row.m_Message = s.message;
    row.m_Notes = s.notes;
}

// Returns the new user's id, or nullopt after any refusal; nothing is written before the
// transaction starts.
std::optional<qint32> CUserAdmin::add(qint32 domainId, const UserSheet& sheet)
{
    if (!checkSheet(sheet))
        return std::nullopt;
    // The group must belong to the target domain; a missing group yields 0 and is refused here as
    // well.
    if (domainOfGroup(m_db, sheet.groupId) != domainId) {
        m_prompter.showMessage(otherDomainGroup());
        return std::nullopt;
    }
    // Later steps use the login as cutName returns it, so the blank and duplicate checks see the
    // login that will be stored.
    UserSheet cut = sheet;
    cut.login = cutName(sheet.login);
    if (cut.login.isEmpty()) {
        m_prompter.showMessage(loginCannotBeBlank());
        return std::nullopt;
    }
    // Logins are unique per domain only: the lookup is scoped by domainId.
    if (CAccountStore(m_db).userNamed(domainId, cut.login)) {
        m_prompter.showMessage(loginTaken());
        return std::nullopt;
    }
    const std::optional<QString> hashed = hashTyped(cut);
    if (!hashed)
        return std::nullopt;

    // The root directory row needs the user's id, and the user row needs the root's id. So the
    // user is inserted first, the root is created, and then the user is reread and updated with
    // it.
    return inOneTransaction(m_db, [&](CDatabase& db) {
        CDBUser added(db);
        added.addNew();
        store(added, cut, *hashed);
        added.m_Domain = domainId;
        added.m_SessionLimit = false;
        added.m_LastOn = neverLoggedOn();
        added.update(); // the insert leaves the new row's key in m_ID
        const qint32 userId = added.m_ID;
        const qint32 root =
            seeding::createRootDirectoryRow(db, domainId, cut.groupId, userId, false);
        const auto withRoot = CAccountStore(db).user(userId);
        withRoot->edit();
        withRoot->m_RootDirectory = root;
        withRoot->update();
        return userId;
    });
}

// Returns the login as stored, which can differ from the typed one, or nullopt after any refusal
// with the row unchanged.
std::optional<QString> CUserAdmin::edit(qint32 userId, const UserSheet& sheet)
{
    const auto found = CAccountStore(m_db).user(userId);
    if (!found)
        return std::nullopt;
    CDBUser& row = *found;
    // The login before the edit, kept apart from the row's fields so the rename checks below
    // compare against it.
    const QString remembered = row.m_Login;
    if (!checkSheet(sheet))
        return std::nullopt;
    // Keeping the user's current group skips the domain check; a new group must lie in the user's
    // own domain.
    if (sheet.groupId != row.m_Group && domainOfGroup(m_db, sheet.groupId) != row.m_Domain) {
        m_prompter.showMessage(otherDomainGroup());
        return std::nullopt;
    }
    UserSheet cut = sheet;
    cut.login = cutName(sheet.login);
    const QString anonymous = QStringLiteral("anonymous");
    // The anonymous account keeps its login: a rename is reported and undone, and the rest of the
    // edit still goes through.
    if (remembered == anonymous && cut.login != anonymous) {
        m_prompter.showMessage(anonymousRenamed());
        cut.login = anonymous;
    }
    if (cut.login.isEmpty()) {
        m_prompter.showMessage(loginCannotBeBlank());
        return std::nullopt;
    }
    // Only a changed login is looked up; otherwise the user's own row would count as taken.
    if (cut.login != remembered) {
        if (CAccountStore(m_db).userNamed(row.m_Domain, cut.login)) {
            m_prompter.showMessage(loginTaken());
            return std::nullopt;
        }
    }
    const std::optional<QString> hashed = hashTyped(cut);
    if (!hashed)
        return std::nullopt;
    row.edit();
    store(row, cut, *hashed);
    row.update();
    return cut.login;
}

void CUserAdmin::removeWithFiles(qint32 userId)
{
    // Every row the user owns goes, wherever it stands; host files stay.
    inOneTransaction(m_db, [&](CDatabase& db) { CAccountStore(db).deleteUserWithEntries(userId); });
}

// Asks before looking at the user, so the anonymous refusal comes after the question. A user that
// is gone by then returns false with no message.
bool CUserAdmin::removeFromList(qint32 userId)
{
    if (!m_prompter.askYesNo(deleteQuestion()))
        return false;
    const auto row = CAccountStore(m_db).user(userId);
    if (!row)
        return false;
    if (row->m_Login == QLatin1String("anonymous")) {
        m_prompter.showMessage(anonymousFromList());
        return false;
    }
    removeWithFiles(userId);
    return true;
}

// Unlike removeFromList, the anonymous check comes before the question, so no question is asked
// for that account.
bool CUserAdmin::removeFromTree(qint32 userId)
{
    const auto row = CAccountStore(m_db).user(userId);
    if (!row)
        return false;
    if (row->m_Login == QLatin1String("anonymous")) {
        m_prompter.showMessage(anonymousFromTree());
        return false;
    }
    if (!m_prompter.askYesNo(deleteQuestion()))
        return false;
    removeWithFiles(userId);
    return true;
}

// Only the group changes. A group of another domain, or a missing one, is refused and the row
// stays untouched.
bool CUserAdmin::moveToGroup(qint32 userId, qint32 groupId)
{
    const auto row = CAccountStore(m_db).user(userId);
    if (!row)
        return false;
    if (domainOfGroup(m_db, groupId) != row->m_Domain) {
        m_prompter.showMessage(otherDomainGroup());
        return false;
    }
    row->edit();
    row->m_Group = groupId;
    row->update();
    return true;
}

// Reads all domain and group names into maps first, so each user row is named by lookup instead of
// by a query per user; ids with no match show as <Unknown>.
std::vector<UserListRow> CUserAdmin::list() const
{
    std::map<qint32, QString> domains, groups;
    CDBHome home(m_db);
    home.forEachRow([&] { domains[home.m_ID] = home.m_Name; });
    CDBGroup group(m_db);
    group.forEachRow([&] { groups[group.m_ID] = group.m_Name; });

    std::vector<UserListRow> rows;
    CDBUserShort users(m_db);
    users.forEachRow([&] {
        UserListRow r;
        r.id = users.m_UsersID;
        r.login = users.m_Login;
        r.domainId = users.m_HomeID;
        r.groupId = users.m_Group;
        r.lastOn = users.m_LastOn;
        const auto d = domains.find(r.domainId);
        r.domainName = d != domains.end() ? d->second : QStringLiteral("<Unknown>");
        const auto g = groups.find(r.groupId);
        r.groupName = g != groups.end() ? g->second : QStringLiteral("<Unknown>");
        rows.push_back(std::move(r));
    });
    return rows;
}

// Fills only id, login, domain id and group name from the store's per-domain listing; group id and
// Last On are not set here.
std::vector<UserListRow> CUserAdmin::usersOf(qint32 domainId) const
{
    std::vector<UserListRow> rows;
    for (const DomainUser& user : CAccountStore(m_db).usersOf(domainId)) {
        UserListRow r;
        r.id = user.id;
        r.login = user.login;
        r.domainId = domainId;
        r.groupName = user.groupName;
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace wharfside::admin
