#include "tree_deletion.h"

#include "host_entries.h"
#include "host_file_locks.h"
#include "prompter.h"
#include "records.h"
#include "virtual_file_system.h"

#include <QUuid>

#include <unordered_set>
#include <vector>

namespace wharfside::data {

namespace {

// Removes a deletion's scratch rows however the deletion ends. Rows that stay behind
// after a failure here carry a key nobody reads again, so they do no harm.
class CScratchRows {
public:
    CScratchRows(CDatabase& db, QString key) : m_db(db), m_key(std::move(key)) {}
    ~CScratchRows()
    {
        try {
            m_db.execute(QStringLiteral("DELETE FROM TempDirUsage WHERE deletion=?"), {m_key});
        } catch (const CDBException&) {
        }
    }
    CScratchRows(const CScratchRows&) = delete;
    CScratchRows& operator=(const CScratchRows&) = delete;

private:
    CDatabase& m_db;
    QString m_key;
};

} // namespace

bool CTreeDeletion::run(qint32 directoryId)
{
    IPrompter::Question confirm;
    confirm.title = confirmTitle();
    confirm.text = confirmText();
    confirm.detail = confirmDetail();
    confirm.buttons = IPrompter::Buttons::OkCancel;
    confirm.checkBox = physicalFilesBox();
    const IPrompter::Reply answer = m_prompter.ask(confirm);
    if (answer.answer != IPrompter::Answer::Ok)
        return false;
    const bool physical = answer.checked;

    // A key no other deletion has, here or in another process.
    m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const CScratchRows scratch(m_db, m_key);
    return runWithScratchRows(directoryId, physical);
}

bool CTreeDeletion::runWithScratchRows(qint32 directoryId, bool physical)
{
    {
        CDBFile row(m_db);
        if (!row.openById(directoryId) || row.m_Parent == 0) {
            m_prompter.showMessage(rootRefusal());
            return false;
        }
    }
    collect(directoryId);

    CDBDirUse uses(m_db);
    uses.setFilter(QStringLiteral("deletion=?"), {m_key});
    uses.open();
    if (uses.isEOF()) {
        removeTree(physical);
        return true;
    }
    IPrompter::Question inUse;
    inUse.title = inUseTitle();
    inUse.text = inUseText();
    inUse.buttons = IPrompter::Buttons::OkCancel;
    inUse.columns = {QStringLiteral("Name"), QStringLiteral("User")};
    for (; !uses.isEOF(); uses.moveNext())
        inUse.rows.push_back({uses.m_Name, uses.m_Login});
    uses.close();
    if (m_prompter.ask(inUse).answer != IPrompter::Answer::Ok)
        return false;
    removeTree(physical);
    m_db.execute(
        QStringLiteral(
            "DELETE FROM Files WHERE link IN (SELECT id FROM TempDirUsage WHERE deletion=?)"),
        {m_key});
    return true;
}

void CTreeDeletion::collect(qint32 directoryId)
{
    // Depth first from the directory itself. The set only guards against a damaged
    // Parent chain that loops; a sound tree never meets an entry twice.
    std::vector<qint32> pending{directoryId};
    std::unordered_set<qint32> seen;
    CTempDirUsage scratch(m_db);
    CDBDirList children(m_db);
    while (!pending.empty()) {
        const qint32 id = pending.back();
        pending.pop_back();
        if (!seen.insert(id).second)
            continue;
        scratch.addNew();
        scratch.m_ID = id;
        scratch.m_Deletion = m_key;
        scratch.update();
        children.setFilter(QStringLiteral("parent=?"), {id});
        children.open();
        std::vector<qint32> below;
        for (; !children.isEOF(); children.moveNext())
            below.push_back(children.m_ID);
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
}

void CTreeDeletion::removeTree(bool physical)
{
    CDBDirsToKill directories(m_db);
    directories.setFilter(QStringLiteral("deletion=?"), {m_key});
    directories.setSort(QStringLiteral("depth desc, id desc")); // the deepest first
    directories.open();
    const CVirtualFileSystem fs(m_db);
    for (; !directories.isEOF(); directories.moveNext()) {
        // A link owns no host directory, whatever its Path says. The rows of the
        // directories stay until the end, so each still leads to its host directory.
        const std::optional<disk::HostPath> hostDirectory = fs.hostDirectoryOf(directories.m_ID);
        if (!hostDirectory)
            continue;
        CDBFile files(m_db);
        files.setFilter(QStringLiteral("parent=? and directory=no"), {directories.m_ID});
        files.open();
        for (; !files.isEOF(); files.moveNext()) {
            if (physical) {
                // A host file that cannot go (in use, missing, read-only) stays, without
                // a message; its row goes all the same.
                if (const auto hostFile = hostDirectory->child(files.m_Name)) {
                    const auto inUse = CHostFileLocks::instance().tryWrite(hostFile->text());
                    if (inUse)
                        disk::removeFile(*hostFile);
                }
            }
            files.deleteRow();
        }
        // Succeeds only once the directory is empty; the deepest come first, so whole
        // host trees go.
        if (physical)
            disk::removeDirectory(*hostDirectory);
    }
    directories.close();
    m_db.execute(
        QStringLiteral(
            "delete from files where id in (select id from tempdirusage where deletion=?)"),
        {m_key});
}

bool CVirtualFileSystem::deleteTree(qint32 directoryId, IPrompter& prompter)
{
    return CTreeDeletion(m_db, prompter).run(directoryId);
}

} // namespace wharfside::data
