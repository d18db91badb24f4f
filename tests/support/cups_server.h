// A private print system for tests: Debian's cupsd started by the test on its
// own configuration, spool, state and log directories below a TempDir,
// listening only on a local socket (no network port), with queues whose devices are files in the same directory. Nothing
// system-wide is read or changed beyond the installed filters and MIME
// tables; the daemon is stopped (and awaited) when the object goes.
//
//   test::CupsServer cups;
//   if (!cups.ok()) GTEST_SKIP() << cups.whyNot();
//   cups.addQueue("TEXT", test::CupsServer::Output::text);
//   cups.setDefault("TEXT");
//   ... run with CUPS_SERVER=cups.server() ...
//   cups.waitForJobs("TEXT");  // then cups.jobs("TEXT"), cups.output("TEXT")
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/planner_run.h"

namespace zwr::test {

class CupsServer {
public:
    // What a queue writes into its file.
    enum class Output {
        text,  // the document as the print system received it
        pdf,   // the document rendered to PDF by the installed text filter
    };
    struct Job {
        int id = 0;
        std::string title;
        std::string format;  // the document format the job was given
        int state = 0;       // IPP job state (9 completed)
    };

    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool ok() const { return why_.empty(); }
    const std::string& whyNot() const { return why_; }
    // The value of CUPS_SERVER that reaches this daemon (its socket).
    std::string server() const;

    // Adds an enabled queue that accepts jobs, writing to output(name).
    bool addQueue(const std::string& name, Output output);
    bool setDefault(const std::string& name);
    // cupsreject: the queue refuses new jobs.
    bool reject(const std::string& name);
    // cupsdisable: the queue is stopped; it still accepts jobs, which wait.
    bool stop(const std::string& name);
    std::filesystem::path output(const std::string& name) const;

    // Runs a print-system command against this daemon with extra environment
    // entries; its exit status, its standard output (and error) in *out.
    int run(const std::vector<std::string>& argv, std::string* out = nullptr,
            const std::vector<std::pair<std::string, std::string>>& env = {}) const;

    // Every job of the queue (all states), oldest first.
    std::vector<Job> jobs(const std::string& name) const;
    // Waits until no job of the queue is pending or processing (at most
    // `seconds`); false when some still is.
    bool waitForJobs(const std::string& name, double seconds = 30.0) const;
    // The daemon's error log, for failure messages.
    std::string log() const;

private:
    TempDir dir_;
    std::string why_;
    int pid_ = -1;
};

// A print server that never answers: a local socket that takes connections
// (the kernel queues them) and reads or answers nothing. CUPS_SERVER=path()
// sends the print system's library there.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool ok() const { return fd_ >= 0; }
    std::string path() const;

private:
    TempDir dir_;
    int fd_ = -1;
};

}  // namespace zwr::test
