#pragma once

#include "refresh_options.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QRadioButton;

namespace wharfside::console {

// The controls a refresh is chosen with: which host entries it adds and removes, who
// owns the added ones and with which permissions. The Refresh Directory window shows
// "Include Subdirectories" too; the Auto-Refresh window, whose runs always take every
// directory below, does not.
class CRefreshOptionsForm : public QWidget {
    Q_OBJECT
public:
    explicit CRefreshOptionsForm(bool withSubdirectories, QWidget* parent = nullptr);

    // Shows the options' choices; their directories, owner and domain are not the
    // form's.
    void setChoices(const tools::RefreshOptions& options, tools::NewEntryOwnership ownership);
    // The options as chosen, with the directories, owner and domain left at their
    // defaults; "Include Subdirectories" is on where the form does not show it.
    tools::RefreshOptions options() const;
    tools::NewEntryOwnership ownership() const;

private:
    QCheckBox* m_subdirectories = nullptr; // none when not shown
    QCheckBox* m_purge = nullptr;
    QCheckBox* m_addNew = nullptr;
    QCheckBox* m_system = nullptr;
    QCheckBox* m_hidden = nullptr;
    QRadioButton* m_systemOwner = nullptr;
    QRadioButton* m_directoryOwner = nullptr;
    std::array<QCheckBox*, 9> m_bits{}; // in the order of data::PermissionBits
};

} // namespace wharfside::console
