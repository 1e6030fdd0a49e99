#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

namespace wharfside::data {
class CDBDirectory;
class CVirtualFileSystem;
} // namespace wharfside::data

namespace wharfside::engine {

// The Unix "ls -l" style line that FTP clients parse, built from one row of the
// Directory query. `now` decides between the time form (same year) and the year form.
enum class LongLineKind { Listing, Status };
QString longListingLine(const data::CDBDirectory& row, LongLineKind kind, const QDateTime& now);

// The entry whose rows a listing of `entry` shows: for a link, the directory it leads
// to (as entering it would), null when that is gone; any other entry itself. LIST and
// STAT both go through here so that they list the same rows.
std::unique_ptr<data::CDBDirectory> listedEntry(const data::CVirtualFileSystem& fs,
                                                std::unique_ptr<data::CDBDirectory> entry);

// The 12-character date column.
QString listingDate(const QDateTime& modified, const QDateTime& now);

} // namespace wharfside::engine
