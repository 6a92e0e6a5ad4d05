#pragma once

#include <algorithm>
#include <thread>
#include <vector>

// Runs row(y) for every y in [0, rows), rows interleaved over up to eight threads: the rig's
// ray tracing is the slow part of the tests that use it.
template <typename Row>
void parallelRows(int rows, const Row& row)
{
    const int threads = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int y = t; y < rows; y += threads) {
                row(y);
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
}
