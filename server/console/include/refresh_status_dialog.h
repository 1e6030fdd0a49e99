#pragma once

#include "progress_relay.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace wharfside::console {

class CElidedLabel;

// "Refresh Status": the host directory being refreshed and the entry being added or
// deleted, with Cancel. It shows what the relay delivers and closes by itself, accepted,
// once the refresh's progress has closed (the worker is done). Cancel (also Escape and
// the close button) calls `cancel`, which closes the progress, and ends the window
// rejected at once: the worker stops at its next check.
class CRefreshStatusDialog : public QDialog {
    Q_OBJECT
public:
    CRefreshStatusDialog(std::shared_ptr<CProgressRelay> relay, std::function<void()> cancel,
                         QWidget* parent = nullptr);
    ~CRefreshStatusDialog() override;

    void done(int result) override;
    void reject() override;

private:
    void showState(const CProgressRelay::State& state);

    std::shared_ptr<CProgressRelay> m_relay;
    std::function<void()> m_cancel;
    CElidedLabel* m_directory = nullptr;
    CElidedLabel* m_item = nullptr;
};

} // namespace wharfside::console
