#pragma once

#include "host_path.h"
#include "refresh_options.h"

#include <QString>

#include <optional>
#include <vector>

namespace wharfside::data {
class CDatabase;
class IPrompter;
class CDirectoryWrites;
} // namespace wharfside::data

namespace wharfside::tools {

class CHostListing;
class CRefreshProgress;

// Brings the Files rows of a directory, and with the options' consent of every
// directory below it, into line with the host directories they point at: rows whose
// host entry has gone are deleted, rows whose size or times changed are updated, and
// host entries without a row get one. Rows are matched to host entries by exact name.
//
// Runs on the calling thread (the refresh worker). Messages and questions go through
// the prompter; the progress carries the text a window shows and tells when the
// window was closed, which stops the run between rows. Each directory's changes are
// written in one transaction, so the connection must be the run's alone.
class CDirectoryRefresh {
public:
    static QString missingRecord(qint32 id)
    {
        return QStringLiteral("Missing database record %1.").arg(id);
    }
    static QString emptyPath() { return QStringLiteral("Empty directory path found."); }
    static QString invalidDirectory(const QString& pattern)
    {
        return QStringLiteral("The directory '%1' is invalid.").arg(pattern);
    }
    static QString adding(const QString& name) { return QStringLiteral("Adding %1").arg(name); }
    static QString deleting(const QString& name) { return QStringLiteral("Deleting %1").arg(name); }

    CDirectoryRefresh(data::CDatabase& db, data::IPrompter& prompter, CRefreshProgress& progress,
                      const RefreshOptions& options)
        : m_db(db), m_prompter(prompter), m_progress(progress), m_options(options)
    {
    }

    enum class Flow { GoOn, Stop };
    // Refreshes the options' start directory.
    Flow run() { return refresh(m_options.startDirectory); }
    Flow refresh(qint32 directoryId);

private:
    // A subdirectory's host directory follows from its parent's (host_path.h), so that
    // none is reached through a link below the attached directory.
    Flow refresh(qint32 directoryId, const std::optional<data::disk::HostPath>* parentHost);

    // The directory being refreshed and what its new rows get.
    struct Place {
        qint32 directoryId = 0;
        qint32 owner = 0, group = 0;
        std::optional<data::disk::HostPath> host;
        QString hostPrefix; // the host directory's text with one "/" at its end
        // The directory rows (not links) that stay, in name order, while no directory
        // row was added: the subdirectories to refresh next, without asking again.
        std::vector<qint32> keptSubdirectories;
        bool directoryAdded = false;
        // Directory rows whose host directory became something else: never entered.
        std::vector<qint32> replacedSubdirectories;
    };
    Flow matchRows(Place& place, CHostListing& listing, data::CDirectoryWrites& writes);
    Flow addEntries(Place& place, CHostListing& listing, data::CDirectoryWrites& writes);

    data::CDatabase& m_db;
    data::IPrompter& m_prompter;
    CRefreshProgress& m_progress;
    const RefreshOptions m_options;
};

} // namespace wharfside::tools
