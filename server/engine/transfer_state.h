#pragma once

#include "data_socket.h"
#include "machine_listing.h"
#include "passive_socket.h"
#include "transfer_files.h"

#include <QString>

#include <memory>

namespace wharfside::engine {

// What runs once the data connection is ready.
enum class DataAction { None, Listing, Download, Upload };

// What a listing sends: NLST's names, LIST's lines, or MLSD's facts.
enum class ListingKind { Names, Long, Machine };

// What the end of an upload records.
enum class UploadCompletion { None, NewFile, ExistingFile };

// Per-session state of data connections and transfers.
struct TransferState {
    std::unique_ptr<CPassiveSocket> passive; // set by PASV until a connection is taken
    std::unique_ptr<CDataSocket> data;       // the one data connection
    DataAction pending = DataAction::None;   // waits for a connection to the passive port
    // The passive port's connection could not be taken (no descriptor left) before any
    // transfer command asked for it: that command fails as the connection did.
    bool passiveFailed = false;

    // The file RETR or STOR opened, until the data socket takes it over.
    HostFile file;

    // The transfer under way.
    QString fileName;  // the name a download or an upload has
    qint32 fileId = 0; // the Files row sent, or overwritten by an upload (0: a new file)
    qint64 fileSize = 0;
    data::disk::HostPath hostPath;
    qint32 parentDirId = 0; // the directory that receives an upload
    QString storArgument;   // STOR's argument, for the main window's activity
    QString storVerb;       // STOR or APPE, likewise
    // A resumed or appending upload counts only what it adds to the file.
    bool continued = false;
    qint64 sizeBefore = 0; // the host file's length before the upload
    qint64 writesFrom = 0; // where its first byte went
    UploadCompletion completion = UploadCompletion::None;
    qint32 listItemId = 0; // the entry a listing describes; 0 lists nothing
    ListingKind listKind = ListingKind::Long;
    MachineFacts listFacts;
    qint32 listParentId = 0; // MLSD's pdir entry: the directory above; 0 at the root
};

} // namespace wharfside::engine
