#pragma once

#include "reports.h"

#include <QFile>
#include <QString>

namespace wharfside::data {
class CDatabase;
}

namespace wharfside::tools {

// A report file being written: each formatted piece goes in as UTF-8, cut at 1024
// characters. The report grows in a new file beside its final name and is renamed onto
// it at the end, so whatever stands at that name (a link planted there by somebody else,
// a file another user may read) is replaced, never written through. A report left
// unfinished by an error still takes the name with what it holds.
class CReportOutput {
public:
    CReportOutput() = default;
    ~CReportOutput();
    CReportOutput(const CReportOutput&) = delete;
    CReportOutput& operator=(const CReportOutput&) = delete;

    bool open(const QString& path);
    void put(const QString& piece);
    bool close();

private:
    bool moveIntoPlace();

    QFile m_file;
    QByteArray m_finalPath;
    QByteArray m_partPath;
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
