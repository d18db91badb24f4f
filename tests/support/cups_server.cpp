/*
 * Starts a private print daemon for tests in a temporary directory, with its own configuration and
 * a listening Unix socket in a short directory under /tmp, and blocks until that socket accepts
 * connections. The destructor stops the daemon and removes the socket directory. Queues are added
 * with lpadmin and print into files under out/. Every helper command goes through run(), which
 * points CUPS_SERVER at the socket and forces a C locale. jobs() asks the daemon through the CUPS
 * library, and waitForJobs() polls it. SilentServer listens on a socket of its own but never
 * accepts, so clients connect and get no answer.
 */
#include "support/cups_server.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// The process environment, which run() copies and adjusts for each child.
extern char** environ;

namespace zwr::test {

namespace fs = std::filesystem;

namespace {

// Checked for execute permission before anything else is set up; if it is missing, only why_ is
// set.
constexpr char cupsd[] = "/usr/sbin/cupsd";

// A page-description file for a queue whose final format is `format`, made
// from it by `filter` ("-" for none).
std::string ppdText(const char* name, const char* from, const char* format, const char* filter) {
    // The fixed header lines describe a grey A4 device. The cupsFilter2 line reads "source type,
    // final type, cost 0, program"; for example "text/plain text/plain 0 gziptoany".
    std::string ppd =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZWRTEST.PPD\"\n"
        "*Manufacturer: \"ZWR\"\n*Product: \"(ZWR test)\"\n*PSVersion: \"(3010.000) 0\"\n"
        "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
        "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
        "*TTRasterizer: Type42\n*cupsVersion: 2.4\n";
    ppd += std::string("*ModelName: \"") + name + "\"\n*ShortNickName: \"" + name + "\"\n*NickName: \"" +
           name + "\"\n";
    ppd += std::string("*cupsFilter2: \"") + from + " " + format + " 0 " + filter + "\"\n";
    ppd +=
        "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 36 577 806\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
    return ppd;
}

// A readiness probe: true only when connect succeeds, and the descriptor is closed at once.
// snprintf keeps the copied path within sun_path, which is why callers keep their socket paths
// short.
bool socketAnswers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Each failure sets why_ and returns early, leaving the remaining setup undone.
CupsServer::CupsServer() : dir_("cupsd") {
    if (::access(cupsd, X_OK) != 0) {
        why_ = "no print system to test against: cupsd is not installed (Debian cups)";
        return;
    }
    const fs::path root = dir_.path();
    std::error_code ec;
    // Errors are collected in ec and ignored; a missing directory shows up later, when the daemon
    // fails.
    for (const char* sub : {"conf/ppd", "spool/tmp", "state", "cache", "log", "out", "ppd-src"})
        fs::create_directories(root / sub, ec);
    // The filters run as the print system's own user: they write the output
    // files and use the spool's temporary directory.
    fs::permissions(root / "out", fs::perms::all, ec);
    // Sticky and world-writable like /tmp, so the filters, running as another user, can make
    // temporary files without removing each other's.
    fs::permissions(root / "spool/tmp", fs::perms::all | fs::perms::sticky_bit, ec);
    // The socket lives in a short directory of its own (socket paths are
    // limited to about 100 bytes); it goes with the daemon's directory.
    char sockDir[] = "/tmp/zwrcups.XXXXXX";
    if (::mkdtemp(sockDir) == nullptr) {
        why_ = "cannot make a directory for the print system's socket";
        return;
    }
    fs::permissions(sockDir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, ec);
    fs::create_directory_symlink(sockDir, root / "sockdir", ec);
    const std::string sock = std::string(sockDir) + "/cups.sock";

    // When the tests run as root, cupsd runs its filters as lp, so User, Group and SystemGroup
    // lines are added; otherwise they run as the current user.
    const bool root_user = ::geteuid() == 0;
    // Listens only on the private socket. With no authentication and every location, /admin
    // included, allowed, lpadmin and the other tools need no credentials.
    writeTextFile(root / "conf/cupsd.conf",
                  "Listen " + sock +
                      "\nLogLevel info\nDefaultAuthType None\nBrowsing No\n"
                      "WebInterface No\nMaxLogSize 0\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                      "    Allow all\n  </Limit>\n</Policy>\n");
    std::string files = "ServerRoot " + (root / "conf").string() + "\nRequestRoot " +
                        (root / "spool").string() + "\nTempDir " + (root / "spool/tmp").string() +
                        "\nStateDir " + (root / "state").string() + "\nCacheDir " +
                        (root / "cache").string() + "\nAccessLog " + (root / "log/access_log").string() +
                        "\nErrorLog " + (root / "log/error_log").string() + "\nPageLog " +
                        (root / "log/page_log").string() + "\nFileDevice Yes\n";
    if (root_user)
        files += "User lp\nGroup lp\nSystemGroup root\n";
    writeTextFile(root / "conf/cups-files.conf", files);

    const std::string conf = (root / "conf/cupsd.conf").string();
    const std::string filesConf = (root / "conf/cups-files.conf").string();
    const std::string daemonLog = (root / "log/cupsd.out").string();
    // The child sends its stdout and stderr to cupsd.out and reads from /dev/null, then execs
    // cupsd with -f so that it stays in the foreground and pid_ is the daemon itself; status 127
    // marks a failed exec.
    const pid_t pid = ::fork();
    if (pid < 0) {
        why_ = "fork failed";
        return;
    }
    if (pid == 0) {
        const int out = ::open(daemonLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0)
            ::dup2(in, 0);
        ::execl(cupsd, cupsd, "-f", "-c", conf.c_str(), "-s", filesConf.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    // Polls every 20 ms for up to 20 s. If waitpid sees the child end, pid_ is set to -1 so the
    // destructor sends no signal to a reaped process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!socketAnswers(sock)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "cupsd ended at start-up (status " + std::to_string(status) +
                   "): " + readTextFile(daemonLog) + readTextFile(root / "log/error_log");
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            why_ = "cupsd did not answer on its socket within 20 s: " + log();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sends SIGTERM and polls for up to 10 s, then SIGKILL and a blocking wait. The socket directory
// lies outside dir_ and is found through the symlink; setting ZWR_KEEP_TEST_TMP keeps it.
CupsServer::~CupsServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::error_code ec;
    const fs::path sockDir = fs::read_symlink(dir_.path() / "sockdir", ec);
    if (!ec && std::getenv("ZWR_KEEP_TEST_TMP") == nullptr)
        fs::remove_all(sockDir, ec);
}

// If the symlink cannot be read, read_symlink yields an empty path and the result is just
// "cups.sock".
std::string CupsServer::server() const {
    std::error_code ec;
    return (fs::read_symlink(dir_.path() / "sockdir", ec) / "cups.sock").string();
}

// The file a queue's device writes; for example, queue "q" prints into out/q.out.
fs::path CupsServer::output(const std::string& name) const {
    return dir_.path() / "out" / (name + ".out");
}

// -E enables the queue and makes it accept jobs; on failure, lpadmin's combined output is kept in
// why_.
bool CupsServer::addQueue(const std::string& name, Output output) {
    const fs::path ppd = dir_.path() / "ppd-src" / (name + ".ppd");
    // text: the file receives the document unchanged (gziptoany passes plain
    // data through); pdf: the print system's text filter renders it.
    writeTextFile(ppd, output == Output::pdf
                           ? ppdText("ZWR test PDF", "application/pdf", "application/pdf", "-")
                           : ppdText("ZWR test text", "text/plain", "text/plain", "gziptoany"));
    std::string said;
    if (run({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", "file://" + this->output(name).string(), "-P",
             ppd.string()},
            &said) != 0) {
        why_ = "lpadmin could not add " + name + ": " + said;
        return false;
    }
    return true;
}

bool CupsServer::setDefault(const std::string& name) {
    return run({"/usr/sbin/lpadmin", "-d", name}) == 0;
}

// The queue then refuses new jobs.
bool CupsServer::reject(const std::string& name) {
    return run({"/usr/sbin/cupsreject", name}) == 0;
}

// The queue is disabled: it still accepts jobs but does not print them.
bool CupsServer::stop(const std::string& name) {
    return run({"/usr/sbin/cupsdisable", name}) == 0;
}

// Inherited CUPS_SERVER and locale variables are dropped so the child talks only to this daemon.
// The caller's pairs come next, and LANG=C is added unless the caller gave LANG. execve does no
// PATH search, so argv[0] must be a full path. Returns the exit status, or -1 on a signal, pipe
// failure or fork failure.
int CupsServer::run(const std::vector<std::string>& argv, std::string* out,
                    const std::vector<std::pair<std::string, std::string>>& env) const {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("CUPS_SERVER=", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
            entry.rfind("LC_", 0) == 0 || entry.rfind("LANGUAGE=", 0) == 0)
            continue;
        entries.push_back(entry);
    }
    entries.push_back("CUPS_SERVER=" + server());
    bool langGiven = false;
    for (const auto& [k, v] : env) {
        entries.push_back(k + "=" + v);
        langGiven = langGiven || k == "LANG";
    }
    if (!langGiven)
        entries.push_back("LANG=C");
    // The pointers aim into entries and argCopy, which are complete by now and stay alive until
    // execve, so no buffer moves under them.
    std::vector<char*> envp, args;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);

    // O_CLOEXEC does not carry over to the duplicated descriptors 1 and 2, so the child keeps
    // them. The parent closes its write end so that read sees end of file once the child exits.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // Retries on EINTR and stops on end of file or on any other error.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Connects without encryption, blocking, with a 5000 ms timeout. Jobs of every user and every
// state, finished ones included, are listed and sorted by id. If the connection fails, the result
// is empty.
std::vector<CupsServer::Job> CupsServer::jobs(const std::string& name) const {
    std::vector<Job> result;
    http_t* http =
        httpConnect2(server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http)
        return result;
    cups_job_t* list = nullptr;
    const int count = cupsGetJobs2(http, &list, name.c_str(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        Job j;
        j.id = list[i].id;
        j.title = list[i].title ? list[i].title : "";
        j.format = list[i].format ? list[i].format : "";
        j.state = list[i].state;
        result.push_back(j);
    }
    cupsFreeJobs(count, list);
    httpClose(http);
    std::sort(result.begin(), result.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return result;
}

// A queue counts as idle when no job is pending or processing; held, stopped, completed and
// cancelled jobs do not count. An empty list also returns true. For example, 2.5 seconds gives a
// 2500 ms deadline, checked every 50 ms.
bool CupsServer::waitForJobs(const std::string& name, double seconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (;;) {
        bool busy = false;
        for (const Job& j : jobs(name))
            busy = busy || j.state == IPP_JSTATE_PENDING || j.state == IPP_JSTATE_PROCESSING;
        if (!busy)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string CupsServer::log() const {
    return readTextFile(dir_.path() / "log/error_log");
}

// Binds and listens with a backlog of 16 but never accepts, so connections wait in the kernel
// queue unanswered. fd_ is set to -1 if bind or listen fails.
SilentServer::SilentServer() : dir_("silent") {
    // Socket paths are limited to about 100 bytes: the socket lives in a
    // short directory of its own, linked from the TempDir for clean-up.
    char sockDir[] = "/tmp/zwrsilent.XXXXXX";
    if (::mkdtemp(sockDir) == nullptr)
        return;
    std::error_code ec;
    fs::create_directory_symlink(sockDir, dir_.path() / "sockdir", ec);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path().c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Closes the listening socket and removes the socket directory without checking ZWR_KEEP_TEST_TMP.
SilentServer::~SilentServer() {
    if (fd_ >= 0)
        ::close(fd_);
    std::error_code ec;
    const fs::path sockDir = fs::read_symlink(dir_.path() / "sockdir", ec);
    if (!ec)
        fs::remove_all(sockDir, ec);
}

std::string SilentServer::path() const {
    std::error_code ec;
    return (fs::read_symlink(dir_.path() / "sockdir", ec) / "cups.sock").string();
}

}  // namespace zwr::test
