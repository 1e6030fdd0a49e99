/*
 * Serves the administrator's view of virtual file-system entries: it reads one entry into an
 * EntryView, saves an edited sheet, lists a directory's files sorted by a chosen key, and changes
 * or deletes a selection of files. The bulk operations share forSelectedFiles, which walks the
 * directory's entries by ID inside one transaction and passes to its callback only the plain files
 * among the selected IDs. Renaming a plain file renames its host file before the row is written.
 * Deleting can remove host files once the rows are gone. Permission bits travel as nine booleans:
 * user, group, then other, each as read, write, execute.
 */
#include "entry_admin.h"

#include "account_store.h"
#include "field_rules.h"
#include "host_entries.h"
#include "host_file_locks.h"
#include "prompter.h"
#include "records.h"
#include "tree_store.h"
#include "unit_of_work.h"

#include <algorithm>

namespace wharfside::admin {

using namespace wharfside::data;

namespace {

// storeBits, flagsText, permissionText and setSecurity all read this index order.
PermissionBits bitsOf(const CDBFile& row)
{
    return {row.m_UserRead,  row.m_UserWrite,  row.m_UserExecute,
            row.m_GroupRead, row.m_GroupWrite, row.m_GroupExecute,
            row.m_OtherRead, row.m_OtherWrite, row.m_OtherExecute};
}

void storeBits(CDBFile& row, const PermissionBits& b)
{
    row.m_UserRead = b[0], row.m_UserWrite = b[1], row.m_UserExecute = b[2];
    row.m_GroupRead = b[3], row.m_GroupWrite = b[4], row.m_GroupExecute = b[5];
    row.m_OtherRead = b[6], row.m_OtherWrite = b[7], row.m_OtherExecute = b[8];
}

// A root is recognised only by its empty name; setProperties refuses an empty name on a rename,
// which keeps this test sound.
bool isRoot(const CDBFile& row)
{
    return row.m_Name.isEmpty();
}

// A link is not a file even when m_Directory is false, so bulk operations skip both links and
// directories.
bool isFile(const CDBFile& row)
{
    return !row.m_Directory && row.m_Link == 0;
}

QString typeOf(const CDBFile& row)
{
    // The root test comes first, so a root is never reported as Directory.
    if (isRoot(row))
        return QStringLiteral("Root Directory");
    if (row.m_Link != 0)
        return QStringLiteral("Link");
    return row.m_Directory ? QStringLiteral("Directory") : QStringLiteral("File");
}

// Characters no entry name may hold: those the host's and clients' paths reserve.
bool hasForbiddenCharacter(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\:*?\"<>|/");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); });
}

// A user that no longer exists shows as <Unknown> rather than failing the view.
QString loginOf(CDatabase& db, qint32 userId)
{
    const auto user = CAccountStore(db).user(userId);
    return user ? user->m_Login : QStringLiteral("<Unknown>");
}

} // namespace

// Shows only read and write for each of user, group and other, and ignores indexes 2, 5 and 8. All
// bits on give "rw/rw/rw"; only owner read gives "r-/--/--".
QString flagsText(const PermissionBits& b)
{
    const auto c = [](bool on, char letter) { return on ? QChar::fromLatin1(letter) : u'-'; };
    return QString() + c(b[0], 'r') + c(b[1], 'w') + u'/' + c(b[3], 'r') + c(b[4], 'w') + u'/' +
           c(b[6], 'r') + c(b[7], 'w');
}

// The letter at position i is "rwx"[i % 3], so all nine on give "rwxrwxrwx", and only bits 0 and 8
// give "r-------x".
QString permissionText(const PermissionBits& bits)
{
    QString text;
    for (size_t i = 0; i < bits.size(); ++i)
        text += bits[i] ? QChar::fromLatin1("rwx"[i % 3]) : u'-';
    return text;
}

std::optional<EntryView> CEntryAdmin::view(qint32 entryId) const
{
    CDBFile row(m_db);
    // An unknown ID gives nothing.
    if (!row.openById(entryId))
        return std::nullopt;
    EntryView v;
    v.id = row.m_ID;
    v.parentId = row.m_Parent;
    v.domainId = row.m_Domain;
    v.type = typeOf(row);
    v.caption = isRoot(row) ? QStringLiteral("Root (/)") : row.m_Name;
    // Only links get a target text; for any other entry linkTarget keeps its default.
    if (row.m_Link != 0)
        v.linkTarget = linkTargetText(row.m_Link);
    v.ownerLogin = loginOf(m_db, row.m_UserID);
    const auto group = CAccountStore(m_db).group(row.m_GroupID);
    v.groupName = group ? group->m_Name : QStringLiteral("<Unknown>");
    v.size = row.m_Size;
    v.modified = row.m_Modified;
    v.created = row.m_Created;
    v.lastRead = row.m_LastRead;
    v.downloads = row.m_Downloads;
    // A link is always shown, and so stored, without a host path.
    v.sheet = {row.m_Name,        row.m_Title,  row.m_Link != 0 ? QString() : row.m_Path,
               row.m_Description, row.m_UserID, row.m_GroupID,
               bitsOf(row)};
    return v;
}

// The text is the login of the root's owner, then ":/", then way.names joined by "/", for example
// "anonymous:/pub/readme.txt". When the root row cannot be opened, the login part is empty, giving
// ":/pub/readme.txt".
QString CEntryAdmin::linkTargetText(qint32 targetId) const
{
    const PathFromRoot way = CTreeStore(m_db).pathFromRoot(targetId);
    CDBFile root(m_db);
    const QString login = root.openById(way.rootId) ? loginOf(m_db, root.m_UserID) : QString();
    return login + QStringLiteral(":/") + way.names.join(u'/');
}

// Fails when the user or the group is missing, or when either belongs to another domain.
bool CEntryAdmin::sameDomain(qint32 domainId, qint32 userId, qint32 groupId) const
{
    const CAccountStore accounts(m_db);
    const auto user = accounts.user(userId);
    const auto group = accounts.group(groupId);
    return user && user->m_Domain == domainId && group && group->m_Domain == domainId;
}

std::optional<QString> CEntryAdmin::setProperties(qint32 entryId, const EntrySheet& typed)
{
    CDBFile row(m_db);
    if (!row.openById(entryId))
        return std::nullopt;
    // Kept to detect a rename and to find the host file under its old name.
    const QString remembered = row.m_Name;
    EntrySheet sheet = typed;
    // What the sheet does not let the administrator change for this kind of entry.
    if (isRoot(row)) {
        sheet.name = row.m_Name;
        sheet.title = row.m_Title;
    }
    // Only a directory that is neither a link nor the root takes a typed path. Files keep their
    // stored path, and links keep none.
    if (!row.m_Directory || row.m_Link != 0 || isRoot(row))
        sheet.path = row.m_Link != 0 ? QString() : row.m_Path;

    if (!fields::atMost(sheet.name, kText, m_prompter) ||
        !fields::atMost(sheet.title, kTitleChars, m_prompter) ||
        !fields::atMost(sheet.path, kText, m_prompter) ||
        !fields::atMost(sheet.description, kText, m_prompter))
        return std::nullopt;
    // The domain check runs only when the owner or the group changed, so an unchanged pair is
    // saved without being checked.
    if ((sheet.userId != row.m_UserID || sheet.groupId != row.m_GroupID) &&
        !sameDomain(row.m_Domain, sheet.userId, sheet.groupId)) {
        m_prompter.showMessage(ownerOfOtherDomain());
        return std::nullopt;
    }

    // The name checks and the host rename run only on a rename. A root's name was reset above, so
    // none of this applies to a root.
    if (sheet.name != remembered) {
        if (CVirtualFileSystem(m_db).childExists(row.m_Parent, sheet.name)) {
            m_prompter.showMessage(nameTaken());
            return std::nullopt;
        }
        // An empty name is a root's alone.
        if (sheet.name.isEmpty() || hasForbiddenCharacter(sheet.name)) {
            m_prompter.showMessage(invalidName());
            return std::nullopt;
        }
        // Only plain files have a host file renamed; directories and links change only their row.
        // When the host rename cannot be made, the row stays as it was.
        if (isFile(row)) {
            const auto parent = CVirtualFileSystem(m_db).hostDirectoryOf(row.m_Parent);
            const auto from = parent ? parent->child(remembered) : std::nullopt;
            const auto to = parent ? parent->child(sheet.name) : std::nullopt;
            if (!from || !to || !disk::renameNoReplace(*from, *to)) {
                m_prompter.showMessage(hostRenameFailed());
                return std::nullopt;
            }
        }
    }
    // Every sheet field is written, including those reset above, which are written back with their
    // stored values.
    row.edit();
    row.m_Name = sheet.name;
    row.m_Title = sheet.title;
    row.m_Path = sheet.path;
    row.m_Description = sheet.description;
    row.m_UserID = sheet.userId;
    row.m_GroupID = sheet.groupId;
    storeBits(row, sheet.bits);
    row.update();
    return sheet.name;
}

std::vector<FileListRow> CEntryAdmin::files(qint32 directoryId, FileSortKey key, bool reverse) const
{
    std::vector<FileListRow> rows;
    // The execute bits are passed as false because flagsText does not show them.
    CTreeStore(m_db).forEachFileListed(directoryId, [&](const CDBFileListed& list) {
        rows.push_back(
            {list.m_ID, list.m_Name, list.m_Size, list.m_Modified,
             flagsText({list.m_UserRead, list.m_UserWrite, false, list.m_GroupRead,
                        list.m_GroupWrite, false, list.m_OtherRead, list.m_OtherWrite, false}),
             list.m_GroupsName, list.m_Login, list.m_Title});
    });
    sort(rows, key, reverse);
    return rows;
}

void CEntryAdmin::sort(std::vector<FileListRow>& rows, FileSortKey key, bool reverse)
{
    const auto text = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive);
    };
    // Negative, zero or positive as a sorts before, with or after b.
    const auto order = [&](const FileListRow& a, const FileListRow& b) -> int {
        int c = 0;
        switch (key) {
        case FileSortKey::Name:
            return text(a.name, b.name);
        case FileSortKey::Size:
            return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
        case FileSortKey::Date:
            return a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0;
        // Through the fallthrough, Group sorts by group, then owner, then name; Owner sorts by
        // owner, then name.
        case FileSortKey::Group:
            if ((c = text(a.groupName, b.groupName)) != 0)
                return c;
            [[fallthrough]];
        case FileSortKey::Owner:
            if ((c = text(a.ownerLogin, b.ownerLogin)) != 0)
                return c;
            return text(a.name, b.name);
        case FileSortKey::Comment:
            if ((c = text(a.title, b.title)) != 0)
                return c;
            return text(a.name, b.name);
        }
        // Reached only for a value outside the enum. Such rows compare equal and keep their listed
        // order.
        return 0;
    };
    // Reverse swaps the arguments instead of negating the result, so rows that compare equal keep
    // their listed order in both directions under stable_sort.
    std::stable_sort(rows.begin(), rows.end(), [&](const FileListRow& a, const FileListRow& b) {
        return reverse ? order(b, a) < 0 : order(a, b) < 0;
    });
}

// fileIds is taken by value and sorted so it can be merged with entries visited in ascending ID
// order; the iterator only moves forward, past IDs below the current row. Selected IDs that are
// not in the directory, or are not plain files, are skipped. For example, IDs {9, 4} over rows 3,
// 4, 7, 9 visit 4 and 9.
void CEntryAdmin::forSelectedFiles(qint32 directoryId, std::vector<qint32> fileIds,
                                   const std::function<void(CDBFile&)>& visit)
{
    std::sort(fileIds.begin(), fileIds.end());
    auto wanted = fileIds.begin();
    // An empty selection returns before a transaction is opened.
    if (wanted == fileIds.end())
        return;
    inOneTransaction(m_db, [&](CDatabase& db) {
        CTreeStore(db).forEachEntryIn(directoryId, EntryOrder::ById, [&](CDBFile& row) {
            while (wanted != fileIds.end() && *wanted < row.m_ID)
                ++wanted;
            if (wanted != fileIds.end() && *wanted == row.m_ID && isFile(row))
                visit(row);
            // Returning false ends the walk once every selected ID lies behind the current row.
            return wanted != fileIds.end();
        });
    });
}

bool CEntryAdmin::deleteFiles(qint32 directoryId, std::vector<qint32> fileIds)
{
    IPrompter::Question question;
    question.text = deleteText();
    question.detail = deleteDetail();
    question.buttons = IPrompter::Buttons::OkCancel;
    // The box's answer, in reply.checked, decides whether host files are removed as well; the rows
    // are deleted either way.
    question.checkBox = physicalFilesBox();
    const IPrompter::Reply reply = m_prompter.ask(question);
    if (reply.answer != IPrompter::Answer::Ok)
        return false;
    // Looked up once for the whole directory. Without a host directory, only rows are deleted.
    const auto hostDirectory = CVirtualFileSystem(m_db).hostDirectoryOf(directoryId);
    std::vector<disk::HostPath> hostFiles;
    forSelectedFiles(directoryId, std::move(fileIds), [&](CDBFile& file) {
        if (reply.checked && hostDirectory)
            if (const auto hostFile = hostDirectory->child(file.m_Name))
                hostFiles.push_back(*hostFile);
        file.deleteRow();
    });
    // Only once every row is gone: a deletion that failed leaves the disk as it was. A
    // host file that a transfer of this process holds stays; so does one that cannot be
    // removed. Its row is gone all the same.
    for (const disk::HostPath& hostFile : hostFiles)
        if (const auto held = CHostFileLocks::instance().tryWrite(hostFile))
            disk::removeFile(hostFile);
    return true;
}

bool CEntryAdmin::setOwner(qint32 directoryId, std::vector<qint32> fileIds, qint32 userId)
{
    // A zero ID is refused with false, and no file is changed.
    if (userId == 0)
        return false;
    forSelectedFiles(directoryId, std::move(fileIds), [&](CDBFile& file) {
        file.edit();
        file.m_UserID = userId;
        file.update();
    });
    return true;
}

bool CEntryAdmin::setGroup(qint32 directoryId, std::vector<qint32> fileIds, qint32 groupId)
{
    if (groupId == 0)
        return false;
    forSelectedFiles(directoryId, std::move(fileIds), [&](CDBFile& file) {
        file.edit();
        file.m_GroupID = groupId;
        file.update();
    });
    return true;
}

// Each of the nine choices either keeps a file's bit or forces it on or off. One call can turn
// other-write off while every other bit stays as each file had it.
bool CEntryAdmin::setSecurity(qint32 directoryId, std::vector<qint32> fileIds,
                              const BitChoices& choices)
{
    forSelectedFiles(directoryId, std::move(fileIds), [&](CDBFile& file) {
        PermissionBits bits = bitsOf(file);
        for (size_t i = 0; i < bits.size(); ++i)
            if (choices[i] != BitChoice::Keep)
                bits[i] = choices[i] == BitChoice::On;
        file.edit();
        storeBits(file, bits);
        file.update();
    });
    return true;
}

} // namespace wharfside::admin
