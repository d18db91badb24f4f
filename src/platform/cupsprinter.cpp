// The default printer through libcups: one connection per question or job to
// the server the library is configured for (CUPS_SERVER, client.conf, or the
// local daemon's socket).
//
// The library is loaded when the planner first asks for the printer, not when
// the program starts: libcups brings some twenty libraries (TLS, Kerberos,
// Avahi) whose loading would otherwise be paid by every start, printing or not.
#include "platform/cupsprinter.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zwr {

namespace {

// The library's run-time name (its soname): the one the -dev package's
// link name points to.
constexpr const char* cupsLibraryName = "libcups.so.2";

// The functions used here, taken from the library by name. Each pointer has
// the type of the function declared by the library's own header, so a call
// through it is checked by the compiler as a direct call would be.
struct CupsLibrary {
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
};

template <typename F>
bool take(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    return *out != nullptr;
}

// The loaded library, or nullptr when it (or one of its functions) is not
// there; then the print system is simply never ready. Loaded once and kept
// for the life of the program.
const CupsLibrary* cupsLibrary() {
    static const CupsLibrary* const library = []() -> const CupsLibrary* {
        void* handle = dlopen(cupsLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        static CupsLibrary l;
        const bool all =
            take(handle, "httpConnect2", &l.httpConnect2) && take(handle, "cupsServer", &l.cupsServer) &&
            take(handle, "ippPort", &l.ippPort) && take(handle, "cupsEncryption", &l.cupsEncryption) &&
            take(handle, "httpSetTimeout", &l.httpSetTimeout) && take(handle, "httpClose", &l.httpClose) &&
            take(handle, "cupsGetNamedDest", &l.cupsGetNamedDest) &&
            take(handle, "cupsGetOption", &l.cupsGetOption) &&
            take(handle, "cupsFreeDests", &l.cupsFreeDests) &&
            take(handle, "cupsCreateJob", &l.cupsCreateJob) &&
            take(handle, "cupsStartDocument", &l.cupsStartDocument) &&
            take(handle, "cupsWriteRequestData", &l.cupsWriteRequestData) &&
            take(handle, "cupsFinishDocument", &l.cupsFinishDocument) &&
            take(handle, "cupsCancelJob2", &l.cupsCancelJob2);
        if (!all) {
            dlclose(handle);
            return nullptr;
        }
        return &l;
    }();
    return library;
}

// Every call to the print server (asking whether the printer is ready,
// handing over a job) ends within callSeconds, as a print command does: the
// connection gets what is left of it, and each wait for the server is cut
// into short steps that stop at the deadline.
constexpr auto callTime = std::chrono::seconds(5);
constexpr double waitStepSeconds = 0.25;
using Clock = std::chrono::steady_clock;

// Called by the library after each waitStepSeconds without an answer: wait
// on (1) until the call's deadline has passed.
int waitOn(http_t*, void* deadline) {
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

// A connection to the print server for one call, closed with the object.
struct Connection {
    const CupsLibrary& cups;
    http_t* http = nullptr;
    Clock::time_point deadline;
    explicit Connection(const CupsLibrary& library) : cups(library), deadline(Clock::now() + callTime) {
        const int connectMs =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(callTime).count());
        http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(),
                                 1, connectMs, nullptr);
        if (http)
            cups.httpSetTimeout(http, waitStepSeconds, waitOn, &deadline);
    }
    ~Connection() {
        if (http)
            cups.httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// The default destination (the user's choice through LPDEST, PRINTER or
// lpoptions, else the server's default), or nullptr.
cups_dest_t* defaultDestination(const Connection& c) {
    return c.cups.cupsGetNamedDest(c.http, nullptr, nullptr);
}

// A destination that takes jobs and prints them: it accepts jobs and is not
// stopped (a stopped queue keeps a job waiting without a word). The server
// answers with the printer's attributes; a missing answer is left to the job
// request to find out.
bool accepting(const CupsLibrary& cups, const cups_dest_t* dest) {
    const char* value = cups.cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const char* state = cups.cupsGetOption("printer-state", dest->num_options, dest->options);
    const bool stopped = state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;
    return (value == nullptr || std::strcmp(value, "true") == 0) && !stopped;
}

bool cupsReady() {
    const CupsLibrary* cups = cupsLibrary();
    if (!cups)
        return false;
    Connection c(*cups);
    if (!c.http)
        return false;
    cups_dest_t* dest = defaultDestination(c);
    if (!dest)
        return false;
    const bool ready = accepting(*cups, dest);
    cups->cupsFreeDests(1, dest);
    return ready;
}

int cupsSubmit(const char* title, const char* text, size_t size) {
    const CupsLibrary* cups = cupsLibrary();
    if (!cups)
        return -1;
    Connection c(*cups);
    if (!c.http)
        return -1;
    cups_dest_t* dest = defaultDestination(c);
    if (!dest)
        return -1;
    int result = -1;
    const int job = cups->cupsCreateJob(c.http, dest->name, title, 0, nullptr);
    if (job > 0) {
        // The document is the last (and only) one of the job.
        if (cups->cupsStartDocument(c.http, dest->name, job, title, CUPS_FORMAT_TEXT, 1) ==
            HTTP_STATUS_CONTINUE) {
            const bool written = cups->cupsWriteRequestData(c.http, text, size) == HTTP_STATUS_CONTINUE;
            const ipp_status_t status = cups->cupsFinishDocument(c.http, dest->name);
            if (written && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
                result = 0;
        }
        if (result != 0)
            cups->cupsCancelJob2(c.http, dest->name, job, 0);
    }
    cups->cupsFreeDests(1, dest);
    return result;
}

const PrintSystem cups{cupsReady, cupsSubmit};

}  // namespace

const PrintSystem* cupsPrintSystem() {
    return &cups;
}

}  // namespace zwr
