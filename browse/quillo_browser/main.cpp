// quillo-browser: opens a web page in a new window, its request carrying the headers Quillo
// chose (the Referer). Quillo starts it as `quillo-browser --launch-fd=N`: the request comes in
// on socket N, and one line goes back there, "READY <pid>" once the window is open and the
// request under way, or "ERROR <why>". Once that window is open, it also takes later spoofs of
// the same user on the same display through its warm socket (see warm_server.h), each in a new
// window of its own. The program ends when its last window closes.
//
// Started with the warm-up request instead, it opens no window: it readies a spare view and
// serves later spoofs, and ends by itself when it has had no window for an idle time
// (QUILLO_HELPER_IDLE_SECONDS, 60 unless set).

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "browse/helper_protocol.h"
#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/launch_channel.h"
#include "browse/quillo_browser/spare_view.h"
#include "browse/quillo_browser/spoof_window.h"
#include "browse/quillo_browser/warm_server.h"
#include "browse/warm_socket.h"

namespace {

constexpr char kLaunchFdOption[] = "--launch-fd=";
constexpr auto kRequestWait = std::chrono::seconds(20);
constexpr int kExitNoDisplay = 1;
constexpr int kExitBadRequest = 2;
constexpr int kExitNotNeeded = 3;
constexpr guint kDefaultIdleSeconds = 60;
constexpr char kIdleSetting[] = "QUILLO_HELPER_IDLE_SECONDS";

guint idleSeconds() {
    const char* setting = std::getenv(kIdleSetting);
    char* end = nullptr;
    const long seconds = setting ? std::strtol(setting, &end, 10) : 0;
    return setting && end != setting && *end == '\0' && seconds > 0 && seconds <= 86400
               ? static_cast<guint>(seconds)
               : kDefaultIdleSeconds;
}

// The N of --launch-fd=N, or -1.
int launchFd(int argc, char* argv[]) {
    if (argc != 2 || std::strncmp(argv[1], kLaunchFdOption, std::strlen(kLaunchFdOption)) != 0)
        return -1;
    const char* digits = argv[1] + std::strlen(kLaunchFdOption);
    char* end = nullptr;
    long fd = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0' || fd < 0 || fd > 65535) return -1;
    return static_cast<int>(fd);
}

// Stops taking spoofs at once, so that none is answered READY by a helper about to end.
gboolean terminationSignal(gpointer data) {
    auto** server = static_cast<quillo::WarmServer**>(data);
    quillo::stopWarmServer(*server);
    *server = nullptr;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// A helper started ahead of need that still has no window after its idle time is not needed.
// Once a window has opened, the helper ends with its last window instead.
gboolean idleTimeOver(gpointer data) {
    if (quillo::openBrowserWindows() == 0) return terminationSignal(data);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int channel = launchFd(argc, argv);
    if (channel < 0 || ::fcntl(channel, F_SETFD, FD_CLOEXEC) != 0) {
        std::fprintf(stderr, "usage: quillo-browser --launch-fd=N (started by Quillo)\n");
        return kExitBadRequest;
    }

    const quillo::ReceivedRequest received =
        quillo::receiveRequest(channel, quillo::kMaxRequestBytes, kRequestWait);
    std::string problem = received.problem;
    const bool warmUp = problem.empty() && received.bytes == quillo::kWarmUpRequest;
    std::optional<quillo::Spoof> spoof;
    if (problem.empty() && !warmUp) {
        spoof = quillo::decodeSpoof(received.bytes);
        if (!spoof) problem = "The request is not valid";
    }
    if (!spoof && !warmUp) {
        quillo::sendAnswer(channel, "ERROR " + problem);
        return kExitBadRequest;
    }

    // Started ahead of need, a helper that has no name to serve under could take no spoof.
    if (warmUp && !quillo::warmSocketAddress()) {
        quillo::sendAnswer(channel, "ERROR No session runtime folder or display to serve on");
        return kExitNotNeeded;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        quillo::sendAnswer(channel, "ERROR Cannot open the display");
        return kExitNoDisplay;
    }
    quillo::WarmServer* server = nullptr;
    g_unix_signal_add(SIGTERM, terminationSignal, &server);
    g_unix_signal_add(SIGINT, terminationSignal, &server);

    // Serving before READY: the launcher's next spoof already finds this helper.
    if (warmUp) {
        server = quillo::startWarmServer(true);
        if (!server) {  // another helper serves already
            quillo::sendAnswer(channel, "ERROR Another browser helper is ready");
            return kExitNotNeeded;
        }
        quillo::prepareSpareView();
        g_timeout_add_seconds(idleSeconds(), idleTimeOver, &server);
    } else {
        quillo::openSpoofWindow(*spoof);
        server = quillo::startWarmServer(false);
    }
    quillo::sendAnswer(channel, "READY " + std::to_string(::getpid()));
    ::close(channel);
    gtk_main();
    quillo::stopWarmServer(server);
    quillo::dropSpareView();
    return 0;
}
