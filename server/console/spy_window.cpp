/*
 * A window showing one spy log, with a transfer status view above a log pane in a vertical
 * splitter, both reading the same log. The window takes the log as a Qt child, so the log is
 * destroyed with it. When the log reports that it closed, or is already closed at construction,
 * the window switches to the ended icon and emits ended exactly once.
 */
#include "spy_window.h"

#include "console_icons.h"
#include "log_pane.h"
#include "spy_log.h"
#include "transfer_status_view.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace wharfside::console {

CSpyWindow::CSpyWindow(monitor::CSpyLog* log, QWidget* parent) : QWidget(parent), m_log(log)
{
    // From here on the window owns the log; the caller must not delete it.
    m_log->setParent(this);
    setObjectName(QStringLiteral("spyWindow"));
    setWindowTitle(m_log->title());
    setWindowIcon(icons::spy(this));

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("spySplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_status = new CTransferStatusView(*m_log, m_splitter);
    m_pane = new CLogPane(*m_log, m_splitter);
    m_pane->setObjectName(QStringLiteral("spyText"));
    m_splitter->addWidget(m_status);
    m_splitter->addWidget(m_pane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The status view starts at its hinted height and the pane at 100, then the stretch factors
    // give every later pixel to the pane.
    m_splitter->setSizes({m_status->sizeHint().height(), 100});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    resize(std::max(m_status->sizeHint().width(), 320), m_status->sizeHint().height() + 160);

    connect(m_log, &monitor::CSpyLog::closed, this, &CSpyWindow::showEnded);
    // The log may have closed before the connection above existed, so its state is checked as
    // well.
    if (m_log->isClosed())
        showEnded();
}

void CSpyWindow::showEnded()
{
    // The guard keeps ended from firing twice when both the check and the signal arrive.
    if (m_ended)
        return;
    m_ended = true;
    setWindowIcon(icons::spyEnded(this));
    emit ended();
}

} // namespace wharfside::console
