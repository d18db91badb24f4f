// The signals that end the planner from outside remove its leg files first.
#include "shell/exitsignals.h"

#include <csignal>
#include <signal.h>

#include "map/routes.h"

namespace zwr {

namespace {

// Only calls that are safe in a handler: unlink, rmdir, sigaction, raise.
void endBySignal(int signal) {
    removeRouteDirectory();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

}  // namespace

void installExitSignalHandlers() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        // A signal ignored by the parent (nohup, a shell's background job)
        // stays ignored.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = endBySignal;
        sigemptyset(&handler.sa_mask);
        sigaddset(&handler.sa_mask, SIGTERM);
        sigaddset(&handler.sa_mask, SIGINT);
        sigaddset(&handler.sa_mask, SIGHUP);
        sigaction(signal, &handler, nullptr);
    }
}

}  // namespace zwr
