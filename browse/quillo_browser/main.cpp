// quillo-browser: opens web pages in windows of its own, every request of a spoof's navigation
// carrying the headers Quillo chose (the Referer). It is a GtkApplication that owns the
// helper's name for its display on the session bus and serves OpenSpoof there (see
// browse/helper_bus.h), so every later spoof of the user on that display opens here, warm.
//
//   quillo-browser [--status-fd=N] [--peer=ADDRESS]
//
// Quillo starts it with --status-fd: one line goes back there, "READY" once a spoof can be
// opened (this helper owns the name, or another helper does and this one leaves), or
// "ERROR <why>". Without a session bus (or to check spoofs) Quillo adds --peer: the helper then
// serves on that private connection alone and owns no name. It serves there while the connection
// is open: one spoof window (it ends with that window), or any number of checks.
//
// A helper that owns its name keeps spare views ready and ends after an idle time without a
// window (QUILLO_HELPER_IDLE_SECONDS, 60 unless set): after its last window, or after a start
// ahead of need that no spoof used. A helper on a private connection ends once the connection
// has closed and its last window and check are done.

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "browse/helper_bus.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_service.h"
#include "browse/quillo_browser/web_context.h"

namespace {

constexpr char kStatusFdOption[] = "--status-fd=";
constexpr char kPeerOption[] = "--peer=";
constexpr char kPeerApplicationId[] = "org.quillo.Browser.Peer";
constexpr int kExitCannotServe = 1;
constexpr int kExitUsage = 2;
constexpr guint kDefaultIdleSeconds = 60;
constexpr char kIdleSetting[] = "QUILLO_HELPER_IDLE_SECONDS";
// A helper on a private connection that has not been asked anything by then ends.
constexpr guint kPeerCallWaitSeconds = 20;

struct Options {
    int statusFd = -1;
    std::optional<std::string> peer;
};

std::optional<Options> parseOptions(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, kStatusFdOption, std::strlen(kStatusFdOption)) == 0) {
            const char* digits = argument + std::strlen(kStatusFdOption);
            char* end = nullptr;
            const long fd = std::strtol(digits, &end, 10);
            if (end == digits || *end != '\0' || fd < 0 || fd > 65535 ||
                ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0)
                return std::nullopt;
            options.statusFd = static_cast<int>(fd);
        } else if (std::strncmp(argument, kPeerOption, std::strlen(kPeerOption)) == 0) {
            options.peer = argument + std::strlen(kPeerOption);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// GTK sets up GLX when it opens an X display, to pick its visuals: without a GPU that loads
// Mesa's GLX driver for software GL, and took about 0.15 s of each helper start (a cold spoof
// to its request: 461 against 582 ms). Nothing of the helper's draws with GTK's GL there (its
// pages draw without GL, see web_context.h), so it is turned off on such a machine, unless the
// user set GDK_GL. Only GTK reads it, at its start: nothing the helper starts inherits it.
constexpr char kGdkGlVariable[] = "GDK_GL";
bool initGtk() {
    const bool setHere = !std::getenv(kGdkGlVariable) && !quillo::hasGpuRenderNode();
    if (setHere) g_setenv(kGdkGlVariable, "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (setHere) g_unsetenv(kGdkGlVariable);
    return opened;
}

guint idleSeconds() {
    const char* setting = std::getenv(kIdleSetting);
    char* end = nullptr;
    const long seconds = setting ? std::strtol(setting, &end, 10) : 0;
    return setting && end != setting && *end == '\0' && seconds > 0 && seconds <= 86400
               ? static_cast<guint>(seconds)
               : kDefaultIdleSeconds;
}

// The status line for Quillo, written once; the descriptor is closed then, so that nothing
// this helper starts inherits it.
int statusFd = -1;
void reportStatus(const std::string& line) {
    if (statusFd < 0) return;
    const std::string text = line + '\n';
    // A pipe takes a line this short whole; a Quillo that has gone away is no error.
    (void)!::write(statusFd, text.data(), text.size());
    ::close(statusFd);
    statusFd = -1;
}

// The application: GtkApplication, with the spoof service exported beside GApplication's own
// objects before the name is asked for, so that the name never exists without the method.
struct HelperApp {
    GtkApplication parent;
    guint service;
    bool exportOnBus;
};
struct HelperAppClass {
    GtkApplicationClass parent;
};
G_DEFINE_TYPE(HelperApp, helper_app, GTK_TYPE_APPLICATION)

gboolean helperAppDbusRegister(GApplication* app, GDBusConnection* connection, const gchar* path,
                               GError** error) {
    auto* self = reinterpret_cast<HelperApp*>(app);
    if (!G_APPLICATION_CLASS(helper_app_parent_class)->dbus_register(app, connection, path, error))
        return FALSE;
    if (!self->exportOnBus) return TRUE;
    self->service = quillo::exportSpoofService(connection, {}, error);
    return self->service != 0;
}

void helperAppDbusUnregister(GApplication* app, GDBusConnection* connection, const gchar* path) {
    auto* self = reinterpret_cast<HelperApp*>(app);
    if (self->service) g_dbus_connection_unregister_object(connection, self->service);
    self->service = 0;
    G_APPLICATION_CLASS(helper_app_parent_class)->dbus_unregister(app, connection, path);
}

void helper_app_init(HelperApp*) {}

void helper_app_class_init(HelperAppClass* type) {
    G_APPLICATION_CLASS(type)->dbus_register = helperAppDbusRegister;
    G_APPLICATION_CLASS(type)->dbus_unregister = helperAppDbusUnregister;
}

gboolean terminationSignal(gpointer app) {
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_REMOVE;
}

// The owner of the name: spares kept ready, and the idle time counted from now (a window
// holds the application while it is open).
void ownerActivate(GApplication* app, gpointer) {
    quillo::fillSpareViews();
    g_application_hold(app);
    g_application_release(app);
    reportStatus("READY");
}

int serveOnSessionBus(GApplication* app) {
    g_application_set_inactivity_timeout(app, idleSeconds() * 1000);
    GError* error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        reportStatus(std::string("ERROR Cannot serve on the session bus (") + error->message + ")");
        g_error_free(error);
        return kExitCannotServe;
    }
    // Another helper owns the name: it takes the spoofs. Activating it counts as a use there,
    // so its idle time starts again.
    if (g_application_get_is_remote(app)) {
        reportStatus("READY");
        return g_application_run(app, 0, nullptr);
    }
    // The name is ours and the connection that holds it is made. WebKit would give each web
    // process's sandbox a filtered proxy of the session bus, started per web context (so per
    // spoof, as each spoof has its own context) while the helper waits; no page of a spoof
    // needs the bus, so its sandbox gets none.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    g_signal_connect(app, "activate", G_CALLBACK(ownerActivate), nullptr);
    return g_application_run(app, 0, nullptr);
}

// Over Quillo's private connection: held until a spoof's window opens (then the window holds
// it), Quillo closes the connection, or Quillo has asked nothing in time. Each check holds it
// while it runs.
struct PeerRun {
    GApplication* app;
    GDBusConnection* connection;
    bool held = true;
    bool asked = false;
};

void peerCalled(gpointer data) { static_cast<PeerRun*>(data)->asked = true; }

void releasePeerHold(gpointer data) {
    auto* run = static_cast<PeerRun*>(data);
    if (!run->held) return;
    run->held = false;
    g_application_release(run->app);
}

void peerActivate(GApplication*, gpointer data) {
    g_dbus_connection_start_message_processing(static_cast<PeerRun*>(data)->connection);
    reportStatus("READY");
}

int serveOnPeerConnection(GApplication* app, const std::string& address) {
    // Quillo checks spoofs on a private connection even where there is a session bus, which
    // this helper never uses: its pages get no proxy of it (see serveOnSessionBus).
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    GError* error = nullptr;
    // Calls wait until the service is exported and the application started.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
        nullptr, nullptr, &error);
    PeerRun run{app, connection};
    if (connection)
        quillo::exportSpoofService(connection, {peerCalled, releasePeerHold, &run}, &error);
    if (error) {
        reportStatus(std::string("ERROR Cannot reach Quillo (") + error->message + ")");
        g_error_free(error);
        if (connection) g_object_unref(connection);
        return kExitCannotServe;
    }
    g_signal_connect_swapped(connection, "closed", G_CALLBACK(releasePeerHold), &run);
    g_timeout_add_seconds(
        kPeerCallWaitSeconds,
        [](gpointer data) {
            if (!static_cast<PeerRun*>(data)->asked) releasePeerHold(data);
            return G_SOURCE_REMOVE;
        },
        &run);
    g_signal_connect(app, "activate", G_CALLBACK(peerActivate), &run);
    g_application_hold(app);
    const int status = g_application_run(app, 0, nullptr);
    g_signal_handlers_disconnect_by_data(connection, &run);
    g_object_unref(connection);
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: quillo-browser [--status-fd=N] [--peer=ADDRESS]\n");
        return kExitUsage;
    }
    statusFd = options->statusFd;

    // A runtime folder of another user's, or open to others, is not used at all: WebKit's
    // sandbox and the shared network process then fall back as without one.
    if (!quillo::usableRuntimeFolder()) g_unsetenv("XDG_RUNTIME_DIR");
    const std::optional<quillo::HelperDisplay> display = quillo::helperDisplay();
    if (!display || !initGtk()) {
        reportStatus("ERROR Cannot open the display");
        return kExitCannotServe;
    }

    const bool peer = options->peer.has_value();
    const std::string id = peer ? kPeerApplicationId : quillo::helperBusName(*display);
    auto* app = static_cast<HelperApp*>(
        g_object_new(helper_app_get_type(), "application-id", id.c_str(), "flags",
                     peer ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS, nullptr));
    app->exportOnBus = !peer;
    g_unix_signal_add(SIGTERM, terminationSignal, app);
    g_unix_signal_add(SIGINT, terminationSignal, app);

    const int status = peer ? serveOnPeerConnection(G_APPLICATION(app), *options->peer)
                            : serveOnSessionBus(G_APPLICATION(app));
    quillo::dropSpareViews();
    g_object_unref(app);
    return status;
}
