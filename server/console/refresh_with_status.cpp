#include "refresh_with_status.h"

#include "gui_thread_calls.h"
#include "progress_relay.h"
#include "refresh_status_dialog.h"
#include "worker_prompter.h"

namespace wharfside::console {

std::optional<tools::RefreshOutcome> runRefreshWithStatus(data::CDatabase& db,
                                                          data::IPrompter& messageBoxes,
                                                          const tools::RefreshOptions& options,
                                                          QWidget* parent)
{
    const tools::CRefreshBusy busy;
    if (!busy.held()) {
        messageBoxes.showMessage(tools::CRefreshRun::busyText());
        return std::nullopt;
    }
    CGuiThreadCalls calls;
    CWorkerPrompter prompter(messageBoxes, calls);
    tools::CRefreshRun run(db, prompter, options);
    {
        CRefreshStatusDialog status(
            CProgressRelay::follow(run.progress()), [&run] { run.progress().close(); }, parent);
        status.exec();
    }
    // After Cancel the worker goes on to its next check; a question it asks meanwhile
    // is answered Cancel instead of waiting for this thread, which now waits for it.
    calls.close();
    tools::RefreshOutcome outcome = run.wait();
    if (!outcome.error.isEmpty())
        messageBoxes.showMessage(outcome.error);
    return outcome;
}

} // namespace wharfside::console
