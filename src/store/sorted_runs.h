#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "store/parallel.h"

namespace qx {

// Sorts `v` by merging its ascending runs pairwise, a linear pass per round: readings come
// in a few long runs (one per curve, or broken where the clock went back), which a merge
// puts in order much faster than a sort of them all. Stable.
// `T` must be cheap to compare and move (numbers, pairs of them).
template <typename T>
void sort_ascending_runs(std::vector<T>& v) {
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] < v[i - 1]) {
            runs.push_back(i);
        }
    }
    runs.push_back(v.size());
    const auto at = [&v](std::size_t i) { return v.begin() + static_cast<long>(i); };
    while (runs.size() > 2) {
        // The merges of a round are apart from each other: two threads share them.
        const std::size_t pairs = (runs.size() - 1) / 2;
        on_two_threads(pairs, [&](std::size_t p) {
            std::inplace_merge(at(runs[2 * p]), at(runs[2 * p + 1]), at(runs[2 * p + 2]));
        });
        std::vector<std::size_t> merged{0};
        for (std::size_t p = 0; p < pairs; ++p) {
            merged.push_back(runs[2 * p + 2]);
        }
        if (runs.size() % 2 == 0) {
            merged.push_back(runs.back());  // an odd run out waits for the next round
        }
        runs.swap(merged);
    }
}

}  // namespace qx
