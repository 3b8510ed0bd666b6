#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <future>

namespace qx {

// The window's one modal progress bar: it keeps the window painted (setting its value lets
// Qt process events) while no other action can start. At 100 it closes itself.
void show_progress(const QString& label, int percent);

// Work of a known number of steps that shows the progress bar once it has run longer than
// the delay (half a second), and closes it when it ends.
class SlowWork {
public:
    SlowWork(const QString& label, int steps);
    ~SlowWork();
    SlowWork(const SlowWork&) = delete;
    SlowWork& operator=(const SlowWork&) = delete;
    // One more step is done.
    void step();
    // While a step waits for work elsewhere, `share` (0 to 1) of it done: once the delay has
    // passed, shows the bar there and keeps the window painted.
    void waiting(double share);
    // Closes the bar, if shown, before the work's own message.
    void finish();
    // Waits for `job`, running beside the window, with the bar at `share()` of it (0 to 1)
    // meanwhile; returns its result, or throws what it threw.
    template <typename T>
    T wait_for(std::future<T>& job, const std::function<double()>& share) {
        do {
            waiting(share());
        } while (job.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
        return job.get();
    }

private:
    QString label_;
    int steps_;
    int done_ = 0;
    bool shown_ = false;
    QElapsedTimer timer_;
};

// Whether slow work is under way (the window may be processing events in its midst).
bool slow_work_running();

// Runs `job` on another thread while the window shows the bar after its delay, labelled
// `label`, and stays painted; within work that shows its own bar, runs it here. The job
// must touch no widget and no connection of the window's. Its exception is rethrown here.
template <class T>
T run_beside_window(const QString& label, const std::function<T()>& job) {
    if (slow_work_running()) {
        return job();
    }
    SlowWork work(label, 1);
    std::future<T> running = std::async(std::launch::async, job);
    T result = work.wait_for(running, [] { return 0.5; });
    work.finish();
    return result;
}

// For tests: the delay before slow work shows the bar, and a listener told every value
// the bar shows.
void set_progress_delay_ms(int ms);
void set_progress_listener(std::function<void(const QString& label, int percent)> listener);

}  // namespace qx
