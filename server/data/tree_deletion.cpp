#include "tree_deletion.h"

#include "host_entries.h"
#include "host_file_locks.h"
#include "prompter.h"
#include "record_access.h"
#include "unit_of_work.h"
#include "virtual_file_system.h"

#include <QUuid>

#include <unordered_set>
#include <vector>

namespace wharfside::data {

namespace {

// A key no other deletion has, here or in another process.
QString newDeletionKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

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

    {
        CDBFile row(m_db);
        if (!row.openById(directoryId) || row.m_Parent == 0) {
            m_prompter.showMessage(rootRefusal());
            return false;
        }
    }
    const auto links = linksInto(directoryId);
    if (!links.empty()) {
        IPrompter::Question inUse;
        inUse.title = inUseTitle();
        inUse.text = inUseText();
        inUse.buttons = IPrompter::Buttons::OkCancel;
        inUse.columns = {QStringLiteral("Name"), QStringLiteral("User")};
        for (const auto& [name, login] : links)
            inUse.rows.push_back({name, login});
        if (m_prompter.ask(inUse).answer != IPrompter::Answer::Ok)
            return false;
    }

    std::vector<disk::HostPath> hostFiles;
    std::vector<disk::HostPath> hostDirectories;
    inOneTransaction(m_db, [&](CDatabase& db) {
        // Gathered again: the tree may have changed while the operator was asked.
        collect(db, directoryId);
        removeRows(db, !links.empty(), physical ? &hostFiles : nullptr,
                   physical ? &hostDirectories : nullptr);
    });

    // A host file that cannot go (in use, missing, read-only) stays, without a message.
    for (const disk::HostPath& hostFile : hostFiles)
        if (const auto held = CHostFileLocks::instance().tryWrite(hostFile))
            disk::removeFile(hostFile);
    // Succeeds only once the directory is empty; the deepest come first, so whole host
    // trees go.
    for (const disk::HostPath& hostDirectory : hostDirectories)
        disk::removeDirectory(hostDirectory);
    return true;
}

std::vector<std::pair<QString, QString>> CTreeDeletion::linksInto(qint32 directoryId)
{
    // The scratch rows are only needed for the one query: the unit is never committed.
    CUnitOfWork work(m_db);
    collect(work.db(), directoryId);
    std::vector<std::pair<QString, QString>> links;
    CDBDirUse uses(work.db());
    uses.setFilter(QStringLiteral("deletion=?"), {m_key});
    uses.forEachRow([&] { links.emplace_back(uses.m_Name, uses.m_Login); });
    // Gone with the rollback too, unless the unit joined a larger change.
    work.db().execute(QStringLiteral("DELETE FROM TempDirUsage WHERE deletion=?"), {m_key});
    return links;
}

void CTreeDeletion::collect(CDatabase& db, qint32 directoryId)
{
    m_key = newDeletionKey();
    // Depth first from the directory itself. The set only guards against a damaged
    // Parent chain that loops; a sound tree never meets an entry twice.
    std::vector<qint32> pending{directoryId};
    std::unordered_set<qint32> seen;
    CTempDirUsage scratch(db);
    CDBDirList children(db);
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

void CTreeDeletion::removeRows(CDatabase& db, bool withLinks,
                               std::vector<disk::HostPath>* hostFiles,
                               std::vector<disk::HostPath>* hostDirectories)
{
    CDBDirsToKill directories(db);
    directories.setFilter(QStringLiteral("deletion=?"), {m_key});
    directories.setSort(QStringLiteral("depth desc, id desc")); // the deepest first
    directories.open();
    const CVirtualFileSystem fs(db);
    for (; !directories.isEOF(); directories.moveNext()) {
        // A link owns no host directory, whatever its Path says. The rows of the
        // directories stay until the end, so each still leads to its host directory.
        const std::optional<disk::HostPath> hostDirectory = fs.hostDirectoryOf(directories.m_ID);
        if (!hostDirectory)
            continue;
        CDBFile files(db);
        files.setFilter(QStringLiteral("parent=? and directory=no"), {directories.m_ID});
        files.open();
        for (; !files.isEOF(); files.moveNext()) {
            if (hostFiles)
                if (const auto hostFile = hostDirectory->child(files.m_Name))
                    hostFiles->push_back(*hostFile);
            files.deleteRow();
        }
        if (hostDirectories)
            hostDirectories->push_back(*hostDirectory);
    }
    directories.close();
    if (withLinks)
        db.execute(QStringLiteral("DELETE FROM Files WHERE link IN (SELECT id FROM TempDirUsage "
                                  "WHERE deletion=?)"),
                   {m_key});
    db.execute(QStringLiteral(
                   "delete from files where id in (select id from tempdirusage where deletion=?)"),
               {m_key});
    db.execute(QStringLiteral("DELETE FROM TempDirUsage WHERE deletion=?"), {m_key});
}

bool CVirtualFileSystem::deleteTree(qint32 directoryId, IPrompter& prompter)
{
    return CTreeDeletion(m_db, prompter).run(directoryId);
}

} // namespace wharfside::data
