// Spreads the sweeps' independent runs over threads: fn(i) for every i
// below count, each index taken once, whichever thread is free next.
#ifndef KOVA_TESTS_COMMON_IN_PARALLEL_H
#define KOVA_TESTS_COMMON_IN_PARALLEL_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kova::sweeps {

template <typename Fn>
void InParallel(size_t count, unsigned threads, Fn fn) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) fn(i);
    };
    std::vector<std::thread> pool;
    const unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    for (unsigned i = 0; i < n; ++i) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
}

}  // namespace kova::sweeps

#endif
