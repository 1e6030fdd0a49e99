/*
 * Adds a user and a directory for the host path under that user's root in one unit of work,
 * committing only when both succeed. The directory is named after the last part of hostPath, e.g.
 * /srv/files/pub becomes pub, and with startInIt the user starts in /pub.
 */
#include "user_with_directory.h"

#include "tree_admin.h"
#include "unit_of_work.h"

#include <QFileInfo>

namespace wharfside::admin {

std::optional<qint32> addUserWithDirectory(data::CDatabase& db, data::IPrompter& prompter,
                                           qint32 domainId, UserSheet sheet,
                                           const QString& hostPath, bool createConfirmed,
                                           bool startInIt)
{
    const QString dirName = QFileInfo(hostPath).fileName();
    if (startInIt)
        sheet.startDirectory = u'/' + dirName;
    data::CUnitOfWork work(db);
    CUserAdmin users(work.db(), prompter);
    const std::optional<qint32> userId = users.add(domainId, sheet);
    if (!userId)
        return std::nullopt;
    CTreeAdmin tree(work.db(), prompter);
    if (!tree.addDirectory(tree.rootOf(*userId), dirName, hostPath, createConfirmed))
        return std::nullopt; // the user's rows go back with the unit
    work.commit();
    return userId;
}

} // namespace wharfside::admin
