// Work shared among threads in parts: for the steps of the builder whose
// parts are independent (each part reads shared data and writes only what is
// its own), so that the result is the same on any number of threads.
#pragma once
#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace zwr::build {

// How many parts to cut `items` things into: one per hardware thread (at
// most 8), but no part smaller than `least`, and at least one.
inline size_t partsFor(size_t items, size_t least) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    return std::clamp<size_t>(items / std::max<size_t>(least, 1), 1, threads);
}

// The first and one past the last item of part `part` of `parts`.
inline size_t partBegin(size_t items, size_t part, size_t parts) {
    return items * part / parts;
}

// Runs work(part) for parts 0 .. parts - 1, each on a thread of its own
// (part 0 on the calling one), and waits for all; the first exception of a
// part is then thrown on.
template <typename Work>
void inParts(size_t parts, const Work& work) {
    std::vector<std::exception_ptr> failed(parts);
    auto run = [&](size_t part) {
        try {
            work(part);
        } catch (...) {
            failed[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    for (size_t part = 1; part < parts; ++part)
        threads.emplace_back(run, part);
    run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
}

}  // namespace zwr::build
