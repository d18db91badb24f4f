// The default printer through libcups: one connection per question or job to
// the server the library is configured for (CUPS_SERVER, client.conf, or the
// local daemon's socket).
#include "platform/cupsprinter.h"

#include <cups/cups.h>

#include <cstring>

namespace zwr {

namespace {

constexpr int connectTimeoutMs = 5000;
constexpr double ioTimeoutSeconds = 10.0;

// A request that waited ioTimeoutSeconds for the server is given up.
int giveUp(http_t*, void*) {
    return 0;
}

// A connection to the print server, closed with the object.
struct Connection {
    http_t* http = nullptr;
    Connection() {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                            connectTimeoutMs, nullptr);
        if (http)
            httpSetTimeout(http, ioTimeoutSeconds, giveUp, nullptr);
    }
    ~Connection() {
        if (http)
            httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// The default destination (the user's choice through LPDEST, PRINTER or
// lpoptions, else the server's default), or nullptr.
cups_dest_t* defaultDestination(http_t* http) {
    return cupsGetNamedDest(http, nullptr, nullptr);
}

bool accepting(const cups_dest_t* dest) {
    const char* value = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // The server answers with the printer's attributes; a missing answer is
    // left to the job request to find out.
    return value == nullptr || std::strcmp(value, "true") == 0;
}

bool cupsReady() {
    Connection c;
    if (!c.http)
        return false;
    cups_dest_t* dest = defaultDestination(c.http);
    if (!dest)
        return false;
    const bool ready = accepting(dest);
    cupsFreeDests(1, dest);
    return ready;
}

int cupsSubmit(const char* title, const char* text, size_t size) {
    Connection c;
    if (!c.http)
        return -1;
    cups_dest_t* dest = defaultDestination(c.http);
    if (!dest)
        return -1;
    int result = -1;
    const int job = cupsCreateJob(c.http, dest->name, title, 0, nullptr);
    if (job > 0) {
        // The document is the last (and only) one of the job.
        if (cupsStartDocument(c.http, dest->name, job, title, CUPS_FORMAT_TEXT, 1) == HTTP_STATUS_CONTINUE) {
            const bool written = cupsWriteRequestData(c.http, text, size) == HTTP_STATUS_CONTINUE;
            const ipp_status_t status = cupsFinishDocument(c.http, dest->name);
            if (written && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
                result = 0;
        }
        if (result != 0)
            cupsCancelJob2(c.http, dest->name, job, 0);
    }
    cupsFreeDests(1, dest);
    return result;
}

const PrintSystem cups{cupsReady, cupsSubmit};

}  // namespace

const PrintSystem* cupsPrintSystem() {
    return &cups;
}

}  // namespace zwr
