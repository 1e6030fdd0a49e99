#include "background_refresh_windows.h"

#include "progress_relay.h"
#include "refresh_status_dialog.h"

namespace wharfside::console {

void CBackgroundRefreshWindows::follow(tools::CRefreshProgress& progress,
                                       std::function<void()> cancel)
{
    std::shared_ptr<CProgressRelay> relay = CProgressRelay::follow(progress);
    m_calls.post([this, relay, cancel = std::move(cancel)] {
        if (!relay->state().open)
            return; // a quick directory: done before its window could open
        // Not exec(): the next directory's window may be asked for before this one has
        // seen its progress close, and windows must not nest one event loop per
        // directory.
        auto* dialog = new CRefreshStatusDialog(relay, cancel, m_parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    });
}

} // namespace wharfside::console
