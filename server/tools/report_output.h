#pragma once

#include "reports.h"

#include <QFile>
#include <QString>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::tools {

// A report file being written: each formatted piece goes in as UTF-8, cut at 1024
// characters.
class CReportOutput {
public:
    bool open(const QString& path);
    void put(const QString& piece);
    bool close();

private:
    QFile m_file;
};

// printf's "%-Ns": padded on the right, never cut; and "%Ns", padded on the left.
inline QString leftAligned(const QString& text, int width)
{
    return text.leftJustified(width, u' ', false);
}
inline QString rightAligned(const QString& text, int width)
{
    return text.rightJustified(width, u' ', false);
}
inline QString rightAligned(qint64 number, int width)
{
    return rightAligned(QString::number(number), width);
}

// Title, underline and date line of a report.
void writeReportHeading(CReportOutput& out, ReportKind kind);
// "Domain: ..." with its rule.
void writeDomainHeading(CReportOutput& out, data::CDatabase& db, qint32 domainId);

void writeUserReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken);
void writeFileReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken,
                     bool summariesOnly);
void writeTreeReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken);
void writeLogReport(data::CDatabase& db, CReportOutput& out, const ReportSelection& taken);

} // namespace wharfside::tools
