#pragma once

#include "host_path.h"

#include <QString>

#include <optional>

namespace wharfside::data {
class CDatabase;
class IPrompter;
} // namespace wharfside::data

namespace wharfside::tools {

struct IndexOptions {
    bool includeSubdirectories = true;
    bool skipBlank = false; // leave out entries without a short description
};

// Where Add Descriptions looks, and what it may overwrite.
struct DescriptionOptions {
    bool onlyBlank = true; // fill only descriptions that are empty
    bool includeSubdirectories = false;
    bool txtFile = false;     // long description from the entry's base name + .txt
    bool docFile = false;     // ... or + .doc when there is no .txt file
    bool descriptIon = false; // short description from the directory's descript.ion
    bool firstLine = false;   // short description = first line of the long one

    bool anySource() const { return txtFile || docFile || descriptIon || firstLine; }
};

// The descriptions kept in Files: index.txt files written into the host directories,
// listing each directory's entries with their dates and short descriptions between
// the domain's index header and footer; and descriptions filled in from description
// files found next to the host files. Both work on a directory and, when asked, on
// every directory below it. A directory without a host directory (a root) writes and
// reads no file; index.txt is never written through a link that stands in its place.
class CIndexFiles {
public:
    static QString selectDirectory() { return QStringLiteral("Please select a directory."); }
    static QString nothingToSearch()
    {
        return QStringLiteral("You need to select something to search.");
    }
    static QString indexFileName() { return QStringLiteral("index.txt"); }
    static QString descriptIonName() { return QStringLiteral("descript.ion"); }

    explicit CIndexFiles(data::CDatabase& db) : m_db(db) {}

    // Writes index.txt for the directory (and those below, as asked); returns how many
    // files were written. An index.txt that cannot be created is skipped silently.
    int createIndex(qint32 directoryId, const IndexOptions& options);

    // Fills descriptions from the sources chosen; returns how many entries changed.
    // With no source chosen the prompter says so and nothing happens (-1).
    int addDescriptions(qint32 directoryId, const DescriptionOptions& options,
                        data::IPrompter& prompter);

    // The description that descript.ion text gives a name: on the first line that
    // begins with the name (letter case aside), what follows the character after it,
    // up to the first control character, at most 127 characters. Empty when no line
    // begins with the name.
    static QString lookUpDescription(const QString& descriptIon, const QString& name);

private:
    struct Frame {
        QByteArray header, footer;
    };
    // Each directory comes with its host directory, carried down from the start so
    // that no name below the attached directory is ever taken through a link.
    int buildIndex(qint32 directoryId, const std::optional<data::disk::HostPath>& host,
                   const IndexOptions& options, const Frame& frame, int depth);
    int describe(qint32 directoryId, const std::optional<data::disk::HostPath>& hostDirectory,
                 const DescriptionOptions& options, int depth);

    data::CDatabase& m_db;
};

} // namespace wharfside::tools
