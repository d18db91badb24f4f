// Work shared among threads in parts: for the steps of the builder whose
// parts are independent (each part reads shared data and writes only what is
// its own), so that the result is the same on any number of threads.
//
// Every thread of the builder is started here (`startThread`), and none is
// needed: where a thread cannot start (std::system_error, as under a low
// `ulimit -v`, where each thread's stack is address space), its work runs on
// the calling thread instead, down to that one thread alone.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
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

// Starts `work` on a thread of its own in `*thread`; false, with `work` not
// run, where no thread can start (or its state cannot be allocated).
template <typename Work>
bool startThread(std::thread* thread, Work&& work) {
    try {
        *thread = std::thread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;  // (its state could not be allocated)
    }
}

// Runs work(part) for parts 0 .. parts - 1, each on a thread of its own
// (part 0 on the calling one, and with it those whose thread cannot start),
// and waits for all; the first exception of a part is then thrown on.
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
    std::vector<std::thread> threads(parts > 0 ? parts - 1 : 0);
    std::vector<size_t> here = {0};  // the parts run on the calling thread
    for (size_t part = 1; part < parts; ++part)
        if (!startThread(&threads[part - 1], [&run, part] { run(part); }))
            here.push_back(part);
    for (size_t part : here)
        run(part);
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
}

// Runs work(i, part) for i = 0 .. items - 1 on `parts` threads (as
// inParts), each thread taking the next `chunk` items not yet taken: for
// items whose work differs much in length. Each item writes only what is
// its own (`part` names the thread's own scratch), so that the result is the
// same whichever thread takes it.
template <typename Work>
void inChunks(size_t parts, size_t items, size_t chunk, const Work& work) {
    std::atomic<size_t> next{0};
    inParts(parts, [&](size_t part) {
        for (size_t first = next.fetch_add(chunk); first < items; first = next.fetch_add(chunk))
            for (size_t i = first; i < std::min(items, first + chunk); ++i)
                work(i, part);
    });
}

// A value worked out beside the calling thread: on a thread of its own
// where one can start, else by `get` on the calling thread. `get` waits
// for the value (or throws what the work threw) and is called once.
template <typename T>
class Background {
public:
    template <typename Work>
    explicit Background(Work work) : work_(std::move(work)) {
        started_ = startThread(&thread_, [this] { run(); });
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() {
        if (thread_.joinable())
            thread_.join();
    }
    T get() {
        if (started_)
            thread_.join();
        else
            run();
        started_ = false;
        if (failed_)
            std::rethrow_exception(failed_);
        return std::move(*value_);
    }

private:
    void run() {
        try {
            value_.emplace(work_());
        } catch (...) {
            failed_ = std::current_exception();
        }
    }
    std::function<T()> work_;
    std::thread thread_;
    bool started_ = false;
    std::optional<T> value_;
    std::exception_ptr failed_;
};

}  // namespace zwr::build
