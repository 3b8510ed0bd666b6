#pragma once

#include <cstddef>
#include <functional>

namespace qx {

// Runs work(i) for each i below count, on two threads (the caller's and a helper) when
// there is more than one: the works must be independent of each other. A failure in
// either is the caller's, once both threads have stopped taking works.
void on_two_threads(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace qx
