#pragma once

#include "reports.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace wharfside::data {
class IPrompter;
}

namespace wharfside::console {

// One report's window ("User Report", "File Report", "Directory Tree Report", "Log
// Report"): the output file, the report's check boxes, OK and Cancel. OK writes the
// report under the wait cursor and opens it in the viewer; the reports service says
// what went wrong. The "Selected ..." box can be checked only while something the
// report takes is selected.
class CReportDialog : public QDialog {
    Q_OBJECT
public:
    // `prompter` shows a database error that ended the report.
    CReportDialog(tools::ReportKind kind, tools::CReports& reports, data::IPrompter& prompter,
                  QWidget* parent = nullptr);

    // What the directory window has selected; none unless given.
    void setSelection(const tools::ReportSelection& selection);
    tools::ReportRequest request() const;

    void accept() override;

private:
    tools::ReportKind m_kind;
    tools::CReports& m_reports;
    data::IPrompter& m_prompter;
    tools::ReportSelection m_selection;
    QLineEdit* m_output = nullptr;
    QCheckBox* m_summaries = nullptr; // the file report only
    QCheckBox* m_selectedOnly = nullptr;
};

} // namespace wharfside::console
