#pragma once

#include "refresh_progress.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace wharfside::console {

// Carries a refresh's progress from its worker's thread to a window on the GUI thread.
// The worker's notes only store the newest state; at most one delivery is queued at a
// time, it hands over the state as it is when it arrives, and the next follows no
// sooner than kPause later. However fast the worker goes, the GUI thread repaints a
// few dozen times a second, which is as fast as anyone reads, and stays free for
// input.
//
// The relay holds no reference to the progress after a note: a window may outlive the
// run it shows.
class CProgressRelay : public std::enable_shared_from_this<CProgressRelay> {
public:
    static constexpr int kPauseMs = 25;

    struct State {
        tools::CRefreshProgress::Text text;
        bool open = true; // false once the progress has closed, for good
    };

    // A relay that the progress notes every change to (on the thread that makes it);
    // set up before or while the worker runs.
    static std::shared_ptr<CProgressRelay> follow(tools::CRefreshProgress& progress);

    // GUI thread: from now on `deliver` gets the state soon after each change, in the
    // receiver's thread, and once soon with the state as it is. The receiver calls
    // stopDelivery() before it goes.
    void deliverTo(QObject* receiver, std::function<void(const State&)> deliver);
    void stopDelivery();

    State state() const;

private:
    void note(const tools::CRefreshProgress& progress);
    void queueDelivery();
    void deliver();
    void pauseOver();

    mutable std::mutex m_mutex;
    State m_state;                               // guarded
    QObject* m_receiver = nullptr;               // guarded
    std::function<void(const State&)> m_deliver; // guarded
    bool m_queued = false; // guarded: a delivery or the pause after one is pending
    bool m_noted = false;  // guarded: a note came since the last delivery
};

} // namespace wharfside::console
