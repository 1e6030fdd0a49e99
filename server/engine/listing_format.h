#pragma once

#include <QDateTime>
#include <QString>

namespace wharfside::data {
class CDBDirectory;
}

namespace wharfside::engine {

// The Unix "ls -l" style line that FTP clients parse, built from one row of the
// Directory query. `now` decides between the time form (same year) and the year form.
enum class LongLineKind { Listing, Status };
QString longListingLine(const data::CDBDirectory& row, LongLineKind kind, const QDateTime& now);

// The 12-character date column.
QString listingDate(const QDateTime& modified, const QDateTime& now);

} // namespace wharfside::engine
