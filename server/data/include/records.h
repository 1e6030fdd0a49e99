#pragma once

#include "recordset.h"

namespace wharfside::data {

// Record classes: one per table or saved query, members in binding order.
// Texts of type text(255) and text(2048) are bound with their lengths.

constexpr int kText = 255;
constexpr int kLongText = 2048;
constexpr int kPathText = 1024; // a host file's path

// Copies the nine permission bits from one row with permission columns to another.
template <typename From, typename To> void copyPermissions(const From& from, To& to)
{
    to.m_UserRead = from.m_UserRead, to.m_UserWrite = from.m_UserWrite;
    to.m_UserExecute = from.m_UserExecute;
    to.m_GroupRead = from.m_GroupRead, to.m_GroupWrite = from.m_GroupWrite;
    to.m_GroupExecute = from.m_GroupExecute;
    to.m_OtherRead = from.m_OtherRead, to.m_OtherWrite = from.m_OtherWrite;
    to.m_OtherExecute = from.m_OtherExecute;
}

class CDBFile : public CRecordset {
public:
    explicit CDBFile(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Files]"); }
    // Sets the filter "ID=%d", opens, and tells whether the row exists.
    bool openById(qint32 id);

    QDateTime m_Created;
    QString m_Description;
    bool m_Directory;
    qint32 m_Downloads;
    bool m_GroupExecute, m_GroupRead, m_GroupWrite;
    qint32 m_ID;
    QDateTime m_LastRead, m_Modified;
    QString m_Name;
    bool m_OtherExecute, m_OtherRead, m_OtherWrite;
    qint32 m_Parent;
    QString m_Path;
    qint64 m_Size;
    QString m_Title;
    bool m_UserExecute, m_UserRead, m_UserWrite;
    qint32 m_UserID, m_GroupID, m_Domain, m_Link;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    void applyInitialValues() override;
};

// The columns of a Files row that a refresh compares and writes: reading a large
// directory's rows costs a third of what whole rows cost. Edits write only the
// columns that changed.
class CRefreshRow : public CRecordset {
public:
    explicit CRefreshRow(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Files]"); }

    qint32 m_ID;
    QString m_Name;
    bool m_Directory;
    qint32 m_Link;
    QString m_Path;
    qint64 m_Size;
    QDateTime m_Created, m_Modified, m_LastRead;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBPathFind : public CRecordset {
public:
    explicit CDBPathFind(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Files]"); }

    QString m_Name;
    qint32 m_Parent, m_ID, m_Link;
    bool m_Directory;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

// The columns that tell where a directory row lies on the host.
class CDBHostStep : public CRecordset {
public:
    explicit CDBHostStep(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Files]"); }

    qint32 m_ID, m_Parent, m_Link;
    bool m_Directory;
    QString m_Name, m_Path;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBUser : public CRecordset {
public:
    explicit CDBUser(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Users]"); }

    QString m_Password;
    QDateTime m_LastOn;
    qint32 m_Group, m_ID, m_Downloads;
    qint64 m_SpaceLimit;
    qint32 m_Uploads;
    QString m_Login, m_Address1, m_Address2, m_City, m_Country, m_Name, m_Postal, m_State;
    qint32 m_Domain;
    QString m_Message, m_Notes;
    bool m_Locked;
    qint32 m_MaxUsers, m_RootDirectory;
    QString m_StartDirectory;
    quint8 m_Ratio;
    bool m_SessionLimit;
    QString m_Email, m_PhoneFax, m_PhoneHome, m_PhoneWork;
    bool m_DeleteOwnFiles, m_OverwriteOwnFiles, m_RenameOwnFiles;
    qint32 m_DownloadRate, m_UploadRate; // KiB/s, 0: the group's

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    void applyInitialValues() override;
};

class CDBGroup : public CRecordset {
public:
    explicit CDBGroup(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Groups]"); }

    qint32 m_ID;
    QString m_Name;
    qint32 m_Domain;
    QString m_Comment;
    qint32 m_DownloadRate, m_UploadRate; // KiB/s, 0: none

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBHome : public CRecordset {
public:
    explicit CDBHome(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Home]"); }

    qint32 m_ID;
    QString m_IP, m_MOTD, m_Name, m_TextFooter, m_TextHeader;
    // The domain's own certificate chain and key (PEM files); empty: the server's.
    QString m_TLSCertificate, m_TLSKey;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBBlock : public CRecordset {
public:
    explicit CDBBlock(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Block]"); }

    qint32 m_Domain, m_Sequence;
    bool m_Allow;
    qint32 m_IP1Lo, m_IP1Hi, m_IP2Lo, m_IP2Hi, m_IP3Lo, m_IP3Hi, m_IP4Lo, m_IP4Hi;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    KeyKind keyKind() const override { return KeyKind::None; }
};

class CDBLog : public CRecordset {
public:
    explicit CDBLog(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Log]"); }

    qint32 m_ID, m_UserID;
    QString m_IP;
    qint32 m_FileID, m_ActionID;
    QDateTime m_TimeStamp;
    QString m_More;
    qint32 m_OtherUserID;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    void applyInitialValues() override;
};

// Read-only snapshot of the SITE command names and help texts.
class CDBSite : public CRecordset {
public:
    explicit CDBSite(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Site Commands]"); }

    qint32 m_ID;
    QString m_Name, m_Help;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    bool isUpdatable() const override { return false; }
};

class CDBSiteList : public CRecordset {
public:
    explicit CDBSiteList(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Site List]"); }

    qint32 m_GroupID, m_SiteID, m_DomainID;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    KeyKind keyKind() const override { return KeyKind::None; }
};

// One entry of a tree being deleted. The key of the deletion that listed it keeps
// deletions that run at once apart.
class CTempDirUsage : public CRecordset {
public:
    static constexpr int kDeletionKey = 40;

    explicit CTempDirUsage(CDatabase& db) : CRecordset(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[TempDirUsage]"); }

    qint32 m_ID;
    QString m_Deletion;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    KeyKind keyKind() const override { return KeyKind::Given; }
};

// ---- saved queries: read through the same pattern, never written -------------

class CSavedQuery : public CRecordset {
public:
    using CRecordset::CRecordset;

protected:
    bool isUpdatable() const override { return false; }
};

class CDBDirectory : public CSavedQuery {
public:
    explicit CDBDirectory(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Directory]"); }

    bool m_Directory;
    QString m_FilesName;
    bool m_GroupExecute, m_GroupRead, m_GroupWrite;
    qint32 m_ID;
    QString m_Login;
    QDateTime m_Modified;
    bool m_OtherExecute, m_OtherRead, m_OtherWrite;
    qint32 m_Parent;
    qint64 m_Size;
    bool m_UserExecute, m_UserRead, m_UserWrite;
    QString m_GroupsName;
    qint32 m_GroupID, m_UserID, m_Link, m_Domain;
    QString m_Path;
    qint32 m_Downloads;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
    // The columns a listing line shows.
    void exchangeLineColumns(CFieldExchange& fx);
};

// The Directory query read for listing lines only: the columns a line shows, nothing
// else. A listing of ten thousand entries reads a third fewer values; the members of
// the other columns keep their reset values.
class CDBDirectoryLines : public CDBDirectory {
public:
    using CDBDirectory::CDBDirectory;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

// The Directory query read for name listings: the names alone.
class CDBDirectoryNames : public CDBDirectory {
public:
    using CDBDirectory::CDBDirectory;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

// The Directory query read for machine listings: a line's columns and what deciding
// the session's rights on each entry takes (its ID, parent, owner and group).
class CDBDirectoryFacts : public CDBDirectory {
public:
    using CDBDirectory::CDBDirectory;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBCommentDir : public CSavedQuery {
public:
    explicit CDBCommentDir(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Comment Dir]"); }

    qint32 m_ID;
    qint64 m_Size;
    QString m_Login, m_Title;
    QDateTime m_Modified;
    QString m_FilesName, m_GroupsName;
    bool m_Directory, m_GroupExecute, m_GroupRead, m_GroupWrite;
    bool m_OtherExecute, m_OtherRead, m_OtherWrite;
    qint32 m_Parent;
    bool m_UserExecute, m_UserRead, m_UserWrite;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

// A file as the console's file list shows it, read from the Files table alone: a
// directory of 100,000 files is read without joining its owners and groups row by
// row. The owner's login and the group's name are filled in by the reader from the
// few users and groups the rows name.
class CDBFileListed : public CSavedQuery {
public:
    explicit CDBFileListed(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Files]"); }

    qint32 m_ID;
    QString m_Name;
    qint64 m_Size;
    QDateTime m_Modified;
    QString m_Title;
    qint32 m_UserID, m_GroupID;
    bool m_UserRead, m_UserWrite, m_UserExecute;
    bool m_GroupRead, m_GroupWrite, m_GroupExecute;
    bool m_OtherRead, m_OtherWrite, m_OtherExecute;
    // Not columns: filled in before each row is handed on.
    QString m_Login, m_GroupsName;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBDirList : public CSavedQuery {
public:
    explicit CDBDirList(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Directory List]"); }

    qint32 m_ID;
    QString m_Name;
    qint32 m_Parent;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBDirsToKill : public CSavedQuery {
public:
    explicit CDBDirsToKill(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[DirsToDelete]"); }

    qint32 m_ID;
    QString m_Path;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBDirUse : public CSavedQuery {
public:
    explicit CDBDirUse(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[DirUsage]"); }

    QString m_Name, m_Path, m_Login;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBFileUsage : public CSavedQuery {
public:
    explicit CDBFileUsage(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[FileUsage]"); }

    qint32 m_UserID;
    double m_SumOfSize;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBGroupQuery : public CSavedQuery {
public:
    explicit CDBGroupQuery(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Group Query]"); }

    QString m_GroupsName, m_Comment, m_HomeName;
    qint32 m_HomeID, m_GroupsID;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBUserGroup : public CSavedQuery {
public:
    explicit CDBUserGroup(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[User and Group]"); }

    qint32 m_ID;
    QString m_Login, m_Name;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBUserShort : public CSavedQuery {
public:
    explicit CDBUserShort(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[UserList]"); }

    qint32 m_UsersID;
    QString m_Login;
    QDateTime m_LastOn;
    QString m_Name;
    qint32 m_HomeID, m_Group;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBUserReport : public CSavedQuery {
public:
    explicit CDBUserReport(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[User Report]"); }

    qint32 m_ID, m_Domain;
    QString m_Login;
    QDateTime m_LastOn;
    qint32 m_Group, m_Uploads, m_Downloads;
    bool m_Locked;
    qint32 m_MaxUsers;
    QString m_Address1, m_Address2, m_City, m_State, m_Postal, m_Country;
    double m_SumOfSize;
    qint32 m_CountOfSize;
    QString m_Name;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

class CDBReportLog : public CSavedQuery {
public:
    explicit CDBReportLog(CDatabase& db) : CSavedQuery(db) { initialise(); }
    QString defaultSQL() const override { return QStringLiteral("[Log Report]"); }

    qint32 m_ID, m_UserID;
    QString m_IP;
    QDateTime m_TimeStamp;
    qint32 m_ActionID, m_FileID, m_OtherUserID;
    QString m_More, m_FilesName, m_ActionListName;
    qint32 m_Domain;
    QString m_Users1Login;

protected:
    void doFieldExchange(CFieldExchange& fx) override;
};

} // namespace wharfside::data
