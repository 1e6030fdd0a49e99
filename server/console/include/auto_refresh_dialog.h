#pragma once

#include <QDialog>

#include <functional>

class QSpinBox;

namespace wharfside::settings {
class CSettingsStore;
}

namespace wharfside::console {

class CRefreshOptionsForm;

// "Auto-Refresh directories": how often the server refreshes every directory below a
// root, and how. Opens with the stored values; OK writes them all and calls
// `reschedule`, which counts the next run from now (RefRate minutes, none at 0).
class CAutoRefreshDialog : public QDialog {
    Q_OBJECT
public:
    CAutoRefreshDialog(settings::CSettingsStore& store, std::function<void()> reschedule,
                       QWidget* parent = nullptr);

    void accept() override;

private:
    settings::CSettingsStore& m_store;
    std::function<void()> m_reschedule;
    CRefreshOptionsForm* m_form = nullptr;
    QSpinBox* m_minutes = nullptr;
};

} // namespace wharfside::console
