/*
 * Maps each record class to its columns. Every doFieldExchange names its columns in a fixed order,
 * and CFieldExchange uses that order both to build the SELECT list and to match fetched or stored
 * values by position, so moving a call moves a column. Records with the nine permission bits take
 * them either as separate columns, as CDBFile does, which keeps them writable, or as one packed
 * value built in the query, which CRecordset refuses to add or edit. The applyInitialValues
 * overrides run after every member is reset, so they only set what a new row needs beyond zero,
 * false or empty.
 */
#include "records.h"

#include "clock.h"
#include "field_exchange.h"

namespace wharfside::data {

namespace {
// The nine permission columns of every record that shows or decides access.
template <typename Row> void exchangePermissionColumns(CFieldExchange& fx, Row& row)
{
    // Each bit is a column of its own here, so a record using this form can still be inserted and
    // edited, unlike one using the packed form below.
    fx.field("User Read", row.m_UserRead);
    fx.field("User Write", row.m_UserWrite);
    fx.field("User Execute", row.m_UserExecute);
    fx.field("Group Read", row.m_GroupRead);
    fx.field("Group Write", row.m_GroupWrite);
    fx.field("Group Execute", row.m_GroupExecute);
    fx.field("Other Read", row.m_OtherRead);
    fx.field("Other Write", row.m_OtherWrite);
    fx.field("Other Execute", row.m_OtherExecute);
}

// The same nine bits read as one packed value, for the large read-only walks.
template <typename Row> void exchangePackedPermissions(CFieldExchange& fx, Row& row)
{
    // Bit positions follow list order: User Read is bit 0 (1), User Write bit 1 (2), up to Other
    // Execute at bit 8 (256), so User Read, User Write and Other Read together give 1+2+64 = 67.
    // The packed value is an expression in the SELECT list, so addNew and edit refuse any record
    // that uses it.
    fx.packedBits("Permissions", {{"User Read", row.m_UserRead},
                                  {"User Write", row.m_UserWrite},
                                  {"User Execute", row.m_UserExecute},
                                  {"Group Read", row.m_GroupRead},
                                  {"Group Write", row.m_GroupWrite},
                                  {"Group Execute", row.m_GroupExecute},
                                  {"Other Read", row.m_OtherRead},
                                  {"Other Write", row.m_OtherWrite},
                                  {"Other Execute", row.m_OtherExecute}});
}
} // namespace

namespace {
// Passed as the column type of a qint32 member, so Max Users binds as a short column while the
// member stays 32-bit.
constexpr ColumnType kShort = ColumnType::Short;
}

// Replaces any earlier filter and its parameters with a match on the key, reads the result and
// leaves the members loaded with the first row. It returns false when no row has that ID. Any sort
// set earlier still applies.
bool CDBFile::openById(qint32 id)
{
    setFilter(QStringLiteral("ID=?"), {id});
    open();
    return !isEOF();
}

// ID is exchanged first, so keyIndex returns 0 for this record. There are no permission columns,
// so the packed check never blocks it.
void CRefreshRow::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Name", m_Name, kText);
    fx.field("Directory", m_Directory);
    fx.field("Link", m_Link);
    fx.field("Path", m_Path, kText);
    fx.field("Size", m_Size);
    fx.field("Created", m_Created);
    fx.field("Modified", m_Modified);
    fx.field("Last Read", m_LastRead);
}

// ID is the fifth call, so keyIndex returns 4, and insertRow, updateRow and deleteRow use that
// slot. The nine separate permission columns keep the record writable.
void CDBFile::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Created", m_Created);
    fx.field("Description", m_Description, kText);
    fx.field("Directory", m_Directory);
    fx.field("Downloads", m_Downloads);
    fx.field("ID", m_ID);
    fx.field("Last Read", m_LastRead);
    fx.field("Modified", m_Modified);
    fx.field("Name", m_Name, kText);
    fx.field("Parent", m_Parent);
    fx.field("Path", m_Path, kText);
    fx.field("Size", m_Size);
    fx.field("Title", m_Title, kText);
    fx.field("UserID", m_UserID);
    fx.field("GroupID", m_GroupID);
    fx.field("Domain", m_Domain);
    fx.field("Link", m_Link);
    exchangePermissionColumns(fx, *this);
}

// Runs after initialise has reset every member. The time is read once, so Created, Modified and
// Last Read of a new file row are equal.
void CDBFile::applyInitialValues()
{
    m_Created = m_Modified = m_LastRead = currentTimeToTheSecond();
}

// ID is the third column, so keyIndex returns 2.
void CDBPathFind::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Name", m_Name, kText);
    fx.field("Parent", m_Parent);
    fx.field("ID", m_ID);
    fx.field("Link", m_Link);
    fx.field("Directory", m_Directory);
}

// ID is first, so keyIndex returns 0.
void CDBHostStep::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Parent", m_Parent);
    fx.field("Link", m_Link);
    fx.field("Directory", m_Directory);
    fx.field("Name", m_Name, kText);
    fx.field("Path", m_Path, kText);
}

// ID sits fourth, so keyIndex returns 3. Message and Notes take kLongText where the other strings
// take kText.
void CDBUser::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Password", m_Password, kText);
    fx.field("Last On", m_LastOn);
    fx.field("Group", m_Group);
    fx.field("ID", m_ID);
    fx.field("Downloads", m_Downloads);
    fx.field("Space Limit", m_SpaceLimit);
    fx.field("Uploads", m_Uploads);
    fx.field("Login", m_Login, kText);
    fx.field("Address 1", m_Address1, kText);
    fx.field("Address 2", m_Address2, kText);
    fx.field("City", m_City, kText);
    fx.field("Country", m_Country, kText);
    fx.field("Name", m_Name, kText);
    fx.field("Postal", m_Postal, kText);
    fx.field("State", m_State, kText);
    fx.field("Domain", m_Domain);
    fx.field("Message", m_Message, kLongText);
    fx.field("Notes", m_Notes, kLongText);
    fx.field("Locked", m_Locked);
    fx.field("Max Users", m_MaxUsers, kShort);
    fx.field("Root Directory", m_RootDirectory);
    fx.field("Start Directory", m_StartDirectory, kText);
    fx.field("Ratio", m_Ratio);
    fx.field("SessionLimit", m_SessionLimit);
    fx.field("Email", m_Email, kText);
    fx.field("PhoneFax", m_PhoneFax, kText);
    fx.field("PhoneHome", m_PhoneHome, kText);
    fx.field("PhoneWork", m_PhoneWork, kText);
    fx.field("DeleteOwnFiles", m_DeleteOwnFiles);
    fx.field("OverwriteOwnFiles", m_OverwriteOwnFiles);
    fx.field("RenameOwnFiles", m_RenameOwnFiles);
    fx.field("Download Rate", m_DownloadRate);
    fx.field("Upload Rate", m_UploadRate);
}

// Every other member is already zero, false or empty from the reset, so a new user starts with the
// three own-file rights on and everything else off.
void CDBUser::applyInitialValues()
{
    m_DeleteOwnFiles = m_OverwriteOwnFiles = m_RenameOwnFiles = true;
}

void CDBGroup::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Name", m_Name, kText);
    fx.field("Domain", m_Domain);
    fx.field("Comment", m_Comment, kText);
    fx.field("Download Rate", m_DownloadRate);
    fx.field("Upload Rate", m_UploadRate);
}

void CDBHome::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("IP", m_IP, kText);
    fx.field("MOTD", m_MOTD, kLongText);
    fx.field("Name", m_Name, kText);
    fx.field("Text Footer", m_TextFooter, kText);
    fx.field("Text Header", m_TextHeader, kText);
    fx.field("TLS Certificate", m_TLSCertificate, kPathText);
    fx.field("TLS Key", m_TLSKey, kPathText);
}

// There is no ID column, so keyIndex returns -1. Because of that, edit and deleteRow throw, and
// insertRow writes every column as given.
void CDBBlock::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Domain", m_Domain);
    fx.field("Sequence", m_Sequence);
    fx.field("Allow", m_Allow);
    // Whole 32-bit numbers: an IPv6 rule keeps its groups here (address_pattern.h).
    fx.field("IP1 Lo", m_IP1Lo);
    fx.field("IP1 Hi", m_IP1Hi);
    fx.field("IP2 Lo", m_IP2Lo);
    fx.field("IP2 Hi", m_IP2Hi);
    fx.field("IP3 Lo", m_IP3Lo);
    fx.field("IP3 Hi", m_IP3Hi);
    fx.field("IP4 Lo", m_IP4Lo);
    fx.field("IP4 Hi", m_IP4Hi);
}

void CDBLog::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("UserID", m_UserID);
    fx.field("IP", m_IP, kText);
    fx.field("FileID", m_FileID);
    fx.field("ActionID", m_ActionID);
    fx.field("TimeStamp", m_TimeStamp);
    fx.field("More", m_More, kText);
    fx.field("OtherUserID", m_OtherUserID);
}

// A new log row is stamped when addNew runs, not when update writes it.
void CDBLog::applyInitialValues()
{
    m_TimeStamp = currentTimeToTheSecond();
}

void CDBSite::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Name", m_Name, kText);
    fx.field("Help", m_Help, kText);
}

// Like CDBBlock it has no ID column, so its rows cannot be edited or deleted through CRecordset.
void CDBSiteList::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Group ID", m_GroupID);
    fx.field("Site ID", m_SiteID);
    fx.field("Domain ID", m_DomainID);
}

void CTempDirUsage::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Deletion", m_Deletion, kDeletionKey);
}

// The shared line columns come first, so CDBDirectory, CDBDirectoryLines and CDBDirectoryFacts
// read the same eight leading columns at the same positions. ID follows at index 8. The packed
// permissions make this record refuse addNew and edit.
void CDBDirectory::doFieldExchange(CFieldExchange& fx)
{
    exchangeLineColumns(fx);
    fx.field("ID", m_ID);
    fx.field("Parent", m_Parent);
    fx.field("GroupID", m_GroupID);
    fx.field("UserID", m_UserID);
    fx.field("Domain", m_Domain);
    fx.field("Path", m_Path, kText);
    fx.field("Downloads", m_Downloads);
}

// Seven plain columns come first, and the packed permissions form the eighth. Because of that
// packed column, every record that calls this is read-only for addNew and edit.
void CDBDirectory::exchangeLineColumns(CFieldExchange& fx)
{
    fx.field("Directory", m_Directory);
    fx.field("Files.Name", m_FilesName, kText);
    fx.field("Login", m_Login, kText);
    fx.field("Modified", m_Modified);
    fx.field("Size", m_Size);
    fx.field("Groups.Name", m_GroupsName, kText);
    fx.field("Link", m_Link);
    exchangePackedPermissions(fx, *this);
}

// Only the eight line columns. With no ID, keyIndex returns -1.
void CDBDirectoryLines::doFieldExchange(CFieldExchange& fx)
{
    exchangeLineColumns(fx);
}

void CDBDirectoryNames::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Files.Name", m_FilesName, kText);
}

// Line columns sit at 0 to 7, then ID, Parent, GroupID and UserID, matching CDBDirectory position
// for position up to UserID.
void CDBDirectoryFacts::doFieldExchange(CFieldExchange& fx)
{
    exchangeLineColumns(fx);
    fx.field("ID", m_ID);
    fx.field("Parent", m_Parent);
    fx.field("GroupID", m_GroupID);
    fx.field("UserID", m_UserID);
}

// ID first gives keyIndex 0, but the packed permissions still block addNew and edit.
void CDBCommentDir::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Size", m_Size);
    fx.field("Login", m_Login, kText);
    fx.field("Title", m_Title, kText);
    fx.field("Modified", m_Modified);
    fx.field("Files.Name", m_FilesName, kText);
    fx.field("Groups.Name", m_GroupsName, kText);
    fx.field("Directory", m_Directory);
    fx.field("Parent", m_Parent);
    exchangePackedPermissions(fx, *this);
}

// The packed permissions are the eighth and last column, after ID at index 0.
void CDBFileListed::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Name", m_Name, kText);
    fx.field("Size", m_Size);
    fx.field("Modified", m_Modified);
    fx.field("Title", m_Title, kText);
    fx.field("UserID", m_UserID);
    fx.field("GroupID", m_GroupID);
    exchangePackedPermissions(fx, *this);
}

void CDBDirList::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Name", m_Name, kText);
    fx.field("Parent", m_Parent);
}

void CDBDirsToKill::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Path", m_Path, kText);
}

void CDBDirUse::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Name", m_Name, kText);
    fx.field("Path", m_Path, kText);
    fx.field("Login", m_Login, kText);
}

void CDBFileUsage::doFieldExchange(CFieldExchange& fx)
{
    fx.field("UserID", m_UserID);
    fx.field("SumOfSize", m_SumOfSize);
}

void CDBGroupQuery::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Groups.Name", m_GroupsName, kText);
    fx.field("Comment", m_Comment, kText);
    fx.field("Home.Name", m_HomeName, kText);
    fx.field("Home.ID", m_HomeID);
    fx.field("Groups.ID", m_GroupsID);
}

void CDBUserGroup::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Login", m_Login, kText);
    fx.field("Name", m_Name, kText);
}

// The key-like column is named Users.ID, which keyIndex does not match. This record therefore has
// no key for edit or delete.
void CDBUserShort::doFieldExchange(CFieldExchange& fx)
{
    fx.field("Users.ID", m_UsersID);
    fx.field("Login", m_Login, kText);
    fx.field("Last On", m_LastOn);
    fx.field("Name", m_Name, kText);
    fx.field("Home.ID", m_HomeID);
    fx.field("Group", m_Group);
}

void CDBUserReport::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("Domain", m_Domain);
    fx.field("Login", m_Login, kText);
    fx.field("Last On", m_LastOn);
    fx.field("Group", m_Group);
    fx.field("Uploads", m_Uploads);
    fx.field("Downloads", m_Downloads);
    fx.field("Locked", m_Locked);
    fx.field("Max Users", m_MaxUsers, kShort);
    fx.field("Address 1", m_Address1, kText);
    fx.field("Address 2", m_Address2, kText);
    fx.field("City", m_City, kText);
    fx.field("State", m_State, kText);
    fx.field("Postal", m_Postal, kText);
    fx.field("Country", m_Country, kText);
    fx.field("SumOfSize", m_SumOfSize);
    fx.field("CountOfSize", m_CountOfSize);
    fx.field("Name", m_Name, kText);
}

void CDBReportLog::doFieldExchange(CFieldExchange& fx)
{
    fx.field("ID", m_ID);
    fx.field("UserID", m_UserID);
    fx.field("IP", m_IP, kText);
    fx.field("TimeStamp", m_TimeStamp);
    fx.field("ActionID", m_ActionID);
    fx.field("FileID", m_FileID);
    fx.field("OtherUserID", m_OtherUserID);
    fx.field("More", m_More, kText);
    fx.field("Files.Name", m_FilesName, kText);
    fx.field("Action List.Name", m_ActionListName, kText);
    fx.field("Domain", m_Domain);
    fx.field("Users_1.Login", m_Users1Login, kText);
}

} // namespace wharfside::data
