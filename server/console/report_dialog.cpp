/*
 * Asks where to write one kind of report and whether to limit it to the current selection, then
 * writes the report on OK. setSelection stores the selection. It enables the selected-only box
 * only when the part of the selection that CReports::taken keeps for this kind names something.
 * request collects the fields into a ReportRequest. accept first closes the dialog, then writes
 * under a wait cursor, and finally shows a database error or opens the written output.
 */
#include "report_dialog.h"

#include "db_exception.h"
#include "prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace wharfside::console {

using tools::CReports;
using tools::ReportKind;

namespace {

// The wait cursor for as long as the object lives.
class CWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set in the constructor is undone by exactly
    // one restore in the destructor, even when write throws.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// A zero id means nothing of that sort is selected, and any nonzero id counts. For example, domain
// 3 with every other id at 0 gives true.
bool anySelected(const tools::ReportSelection& s)
{
    return s.domain != 0 || s.group != 0 || s.user != 0 || s.directory != 0;
}

} // namespace

CReportDialog::CReportDialog(ReportKind kind, CReports& reports, data::IPrompter& prompter,
                             QWidget* parent)
    : QDialog(parent), m_kind(kind), m_reports(reports), m_prompter(prompter)
{
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(CReports::windowTitle(kind));
    auto* label = new QLabel(QStringLiteral("Report &Output"), this);
    m_output = new QLineEdit(CReports::defaultOutput(kind), this);
    m_output->setObjectName(QStringLiteral("reportOutput"));
    // A limit of zero or less leaves the field at its default maximum length.
    if (const int limit = CReports::outputLengthLimit(kind); limit > 0)
        m_output->setMaxLength(limit);
    m_output->setMinimumWidth(m_output->fontMetrics().averageCharWidth() * 40);
    label->setBuddy(m_output);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_output);
    // Only the Files report has a summaries box. For every other kind m_summaries stays null, and
    // request checks for that.
    if (kind == ReportKind::Files) {
        m_summaries = new QCheckBox(QStringLiteral("&Directory Summaries Only"), this);
        m_summaries->setObjectName(QStringLiteral("summariesOnly"));
        layout->addWidget(m_summaries);
    }
    m_selectedOnly =
        new QCheckBox(kind == ReportKind::Users ? QStringLiteral("&Selected Domain Only")
                                                : QStringLiteral("&Selected Entry Only"),
                      this);
    m_selectedOnly->setObjectName(QStringLiteral("selectedOnly"));
    layout->addWidget(m_selectedOnly);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("reportButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CReportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Starting from an empty selection leaves the selected-only box disabled and unchecked until
    // setSelection is called with something that counts.
    setSelection({});
}

void CReportDialog::setSelection(const tools::ReportSelection& selection)
{
    m_selection = selection;
    const bool usable = anySelected(CReports::taken(m_kind, selection));
    m_selectedOnly->setEnabled(usable);
    // Unchecking here keeps a stale tick in a disabled box from reaching request.
    if (!usable)
        m_selectedOnly->setChecked(false);
}

tools::ReportRequest CReportDialog::request() const
{
    tools::ReportRequest request;
    request.kind = m_kind;
    request.output = m_output->text();
    request.selectedOnly = m_selectedOnly->isChecked();
    request.selection = m_selection;
    // m_summaries is null for every kind except Files, so the flag is false for those kinds.
    request.summariesOnly = m_summaries && m_summaries->isChecked();
    return request;
}

void CReportDialog::accept()
{
    // The request is read before QDialog::accept, so it holds what was typed even though the
    // window closes before the write.
    const tools::ReportRequest wanted = request();
    QDialog::accept();
    bool written = false;
    QString problem;
    {
        const CWaitCursor waiting;
        try {
            written = m_reports.write(wanted);
        } catch (const data::CDBException& e) {
            problem = e.message(); // the file keeps what was written before
        }
    }
    // An error is shown instead of the output. When write returns false without throwing, nothing
    // is shown at all.
    if (!problem.isEmpty())
        m_prompter.showMessage(problem);
    else if (written)
        m_reports.view(wanted.output);
}

} // namespace wharfside::console
