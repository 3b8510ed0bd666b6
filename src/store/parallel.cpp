/*
 * Shares works 0 to count-1 between the caller's thread and one helper, each taking the next index
 * from a shared atomic counter.
 */
#include "store/parallel.h"

#include <atomic>
#include <future>
#include <system_error>

namespace qx {

void on_two_threads(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i; (i = next++) < count;) {
            work(i);
        }
    };
    std::future<void> helper;
    if (count > 1) {
        try {
            // Without a thread, the caller runs every work.
            helper = std::async(std::launch::async, run);
        } catch (const std::system_error&) {
            // no thread to be had: all of it here
        }
    }
    try {
        run();
    } catch (...) {
        // Stops the helper taking works; wait, unlike get, leaves the caller's exception to be
        // rethrown.
        next = count;
        if (helper.valid()) {
            helper.wait();
        }
        throw;
    }
    if (helper.valid()) {
        // get rethrows a failure of the helper.
        helper.get();
    }
}

}  // namespace qx
