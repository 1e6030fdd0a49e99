#pragma once

#include "virtual_file_system.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace wharfside::admin {

// What the entry sheet edits of one Files row.
struct EntrySheet {
    QString name;
    QString title;
    QString path; // a directory's host directory; empty for files, links and roots
    QString description;
    qint32 userId = 0;
    qint32 groupId = 0;
    data::PermissionBits bits{}; // owner, group, others; read, write, execute
};

// One entry as the sheet shows it.
struct EntryView {
    qint32 id = 0;
    qint32 parentId = 0;
    qint32 domainId = 0;
    QString type;       // "Root Directory", "Link", "Directory" or "File"
    QString caption;    // the name, or "Root (/)" for a root
    QString linkTarget; // for a link: where it leads, as LOGIN:/PATH
    QString ownerLogin;
    QString groupName;
    qint64 size = 0;
    QDateTime modified, created, lastRead;
    qint32 downloads = 0;
    EntrySheet sheet;
};

// One line of the file list: the files of one directory.
struct FileListRow {
    qint32 id = 0;
    QString name;
    qint64 size = 0;
    QDateTime modified;
    QString flags; // "rw/r-/--": read and write for owner, group and others
    QString groupName;
    QString ownerLogin;
    QString title;
};

enum class FileSortKey { Name, Size, Date, Group, Owner, Comment };

// A change of one permission bit for a selection of files: left as it is, off or on.
enum class BitChoice { Keep, Off, On };
using BitChoices = std::array<BitChoice, 9>;

// Single entries and the file list: the entry sheet with its rename rules (a file's
// host file is renamed with it), and the changes made to a selection of files in one
// directory (delete with or without the host files, owner, group, permission bits).
class CEntryAdmin {
public:
    static QString nameTaken()
    {
        return QStringLiteral("Unable to rename.  An entry by this name exists.");
    }
    static QString invalidName() { return QStringLiteral("Invalid file name"); }
    static QString hostRenameFailed() { return QStringLiteral("Unable to rename the file."); }
    static QString deleteText() { return QStringLiteral("Delete file(s)."); }
    static QString deleteDetail() { return QStringLiteral("Are you really sure?"); }
    static QString physicalFilesBox() { return QStringLiteral("&Delete physical files"); }
    static QString ownerOfOtherDomain()
    {
        return QStringLiteral("The owner and group must belong to the entry's domain.");
    }
    static constexpr int kTitleChars = 100;

    CEntryAdmin(data::CDatabase& db, data::IPrompter& prompter) : m_db(db), m_prompter(prompter) {}

    std::optional<EntryView> view(qint32 entryId) const;
    // Where a link leads, as the owner's login of the root above the target, a colon and
    // the path from that root ("ann:/a/b").
    QString linkTargetText(qint32 targetId) const;

    // Stores the sheet for the entry; a new name is checked first and, for a file,
    // taken by its host file. Returns the name stored, or nothing when refused (then
    // nothing is written and the host file keeps its name).
    std::optional<QString> setProperties(qint32 entryId, const EntrySheet& sheet);

    // The files of a directory, in the order of the key (letter case ignored).
    std::vector<FileListRow> files(qint32 directoryId, FileSortKey key = FileSortKey::Name,
                                   bool reverse = false) const;
    static void sort(std::vector<FileListRow>& rows, FileSortKey key, bool reverse);

    // Deletes the selected files of the directory after asking; with the question's box
    // ticked, their host files too. IDs that are not files of the directory are skipped.
    bool deleteFiles(qint32 directoryId, std::vector<qint32> fileIds);
    // Each sets one choice on every selected file of the directory; a choice of 0
    // (nobody chosen) changes nothing.
    bool setOwner(qint32 directoryId, std::vector<qint32> fileIds, qint32 userId);
    bool setGroup(qint32 directoryId, std::vector<qint32> fileIds, qint32 groupId);
    bool setSecurity(qint32 directoryId, std::vector<qint32> fileIds, const BitChoices& bits);

private:
    bool sameDomain(qint32 domainId, qint32 userId, qint32 groupId) const;
    // Visits the selected file rows of the directory, reading its rows once in ID order,
    // in one unit of work: the visits' changes are made all together or not at all.
    void forSelectedFiles(qint32 directoryId, std::vector<qint32> fileIds,
                          const std::function<void(data::CDBFile&)>& visit);

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
};

// The nine bits as a "rwxr-x---" text.
QString permissionText(const data::PermissionBits& bits);
// Read and write of owner, group and others as the file list shows them: "rw/r-/--".
QString flagsText(const data::PermissionBits& bits);

} // namespace wharfside::admin
