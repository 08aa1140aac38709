// quillo-browser: opens web pages in windows of its own, every request of a spoof's navigation
// carrying the headers Quillo chose (the Referer). It serves the methods of browse/helper_bus.h.
//
//   quillo-browser                  owns the helper's name for its display on the session bus
//                                   and serves there, so that every later spoof of the user on
//                                   that display opens here, warm. It keeps spare views ready
//                                   and ends after an idle time without a window
//                                   (QUILLO_HELPER_IDLE_SECONDS, 60 unless set): after its last
//                                   window, or after a start that no spoof used. When another
//                                   helper owns the name, it ends at once: that one serves.
//   quillo-browser --peer=ADDRESS   serves on Quillo's private connection alone: one spoof
//                                   window, or any number of checks. It ends once the connection
//                                   has closed and its last window and check are done.
//
// A helper that cannot serve ends with an exit code that says why (see helper_bus.h).

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "browse/helper_bus.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_check.h"
#include "browse/quillo_browser/spoof_service.h"
#include "browse/quillo_browser/web_context.h"

namespace {

constexpr char kPeerOption[] = "--peer=";
constexpr char kPeerApplicationId[] = "org.quillo.Browser.Peer";
constexpr int kExitUsage = 2;

// GTK sets up GLX when it opens an X display, to pick its visuals: without a GPU that loads
// Mesa's GLX driver for software GL, and took about 0.15 s of each helper start (a cold spoof
// to its request: 461 against 582 ms). Nothing of the helper's draws with GTK's GL there (its
// pages draw without GL, see web_context.h), so it is turned off on such a machine, unless the
// user set GDK_GL. Only GTK reads it, at its start: nothing the helper starts inherits it.
bool initGtk() {
    const bool setHere = !std::getenv("GDK_GL") && !quillo::hasGpuRenderNode();
    if (setHere) g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (setHere) g_unsetenv("GDK_GL");
    return opened;
}

guint idleSeconds() {
    const char* setting = std::getenv("QUILLO_HELPER_IDLE_SECONDS");
    char* end = nullptr;
    const long seconds = setting ? std::strtol(setting, &end, 10) : 0;
    return setting && end != setting && *end == '\0' && seconds > 0 && seconds <= 86400
               ? static_cast<guint>(seconds)
               : 60;
}

// The application is held from the start until it serves: on the bus, until it owns the name
// (from then on, its idle time counts while no window holds it); on a private connection, until
// a spoof's window opens (the window holds it then) or the connection closes. Each check holds
// it while it runs.
struct Serving {
    GApplication* app;
    GDBusConnection* connection;
    std::string busName;  // empty on a private connection
    guint owner = 0;      // the name's ownership, once asked for
    bool held = true;
};

void releaseStart(gpointer data) {
    auto* serving = static_cast<Serving*>(data);
    if (!serving->held) return;
    serving->held = false;
    g_application_release(serving->app);
}

void nameOwned(GDBusConnection*, const gchar*, gpointer data) {
    quillo::fillSpareViews();
    releaseStart(data);
}

// Another helper owns the name, and serves the spoofs.
void nameNotOwned(GDBusConnection*, const gchar*, gpointer data) {
    g_application_quit(static_cast<Serving*>(data)->app);
}

// Quillo's private connection has closed (Quillo ended, or is done with this helper): no check
// can be answered any more, so they all end with their pages; a spoof's window stays.
void peerClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
    quillo::abandonChecks();
    releaseStart(data);
}

void serve(GApplication*, gpointer data) {
    auto* serving = static_cast<Serving*>(data);
    if (!serving->busName.empty()) {
        serving->owner = g_bus_own_name_on_connection(serving->connection, serving->busName.c_str(),
                                                      G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                      nameOwned, nameNotOwned, serving, nullptr);
        return;
    }
    g_signal_connect(serving->connection, "closed", G_CALLBACK(peerClosed), serving);
    g_dbus_connection_start_message_processing(serving->connection);
}

// Asked to end (at logout, say): the checks and every window go now, a dialog's window
// included, whose own loop (a print dialog's) would otherwise keep the helper waiting on it.
gboolean terminationSignal(gpointer app) {
    quillo::abandonChecks();
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) g_object_ref(window->data);
    for (GList* window = windows; window; window = window->next) {
        gtk_widget_destroy(GTK_WIDGET(window->data));
        g_object_unref(window->data);
    }
    g_list_free(windows);
    g_application_quit(G_APPLICATION(app));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char* argv[]) {
    const size_t peerOption = std::strlen(kPeerOption);
    if (argc > 2 || (argc == 2 && std::strncmp(argv[1], kPeerOption, peerOption) != 0)) {
        std::fprintf(stderr, "usage: quillo-browser [--peer=ADDRESS]\n");
        return kExitUsage;
    }
    const char* peer = argc == 2 ? argv[1] + peerOption : nullptr;

    // WebKit's web-process sandbox stays on, whatever the environment asks of WebKit.
    g_unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    // A runtime folder of another user's, or open to others, is not used at all: WebKit's
    // sandbox and the shared network process then fall back as without one.
    if (!quillo::usableRuntimeFolder()) g_unsetenv("XDG_RUNTIME_DIR");
    const std::optional<quillo::HelperDisplay> display = quillo::helperDisplay();
    if (!display || !initGtk()) return quillo::kHelperExitNoDisplay;

    // Calls wait on a private connection until the application has started.
    GDBusConnection* connection = peer ? g_dbus_connection_new_for_address_sync(
                                             peer,
                                             static_cast<GDBusConnectionFlags>(
                                                 G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
                                             nullptr, nullptr, nullptr)
                                       : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    Serving serving{nullptr, connection, peer ? "" : quillo::helperBusName(*display)};
    if (!connection ||
        !quillo::exportSpoofService(connection, {peer ? releaseStart : nullptr, &serving}))
        return peer ? quillo::kHelperExitNoPeer : quillo::kHelperExitNoBus;
    // WebKit would give each web process's sandbox a filtered proxy of the session bus, started
    // per web context (so per spoof) while the helper waits; no page of a spoof needs the bus.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");

    // The name is the helper's own (not GApplication's), so that the method is there before it.
    GtkApplication* app = gtk_application_new(peer ? kPeerApplicationId : serving.busName.c_str(),
                                              G_APPLICATION_NON_UNIQUE);
    serving.app = G_APPLICATION(app);
    if (!peer) g_application_set_inactivity_timeout(serving.app, idleSeconds() * 1000);
    g_application_hold(serving.app);
    g_signal_connect(app, "activate", G_CALLBACK(serve), &serving);
    g_unix_signal_add(SIGTERM, terminationSignal, app);
    g_unix_signal_add(SIGINT, terminationSignal, app);
    const int status = g_application_run(serving.app, 0, nullptr);

    // The name goes first, so that a spoof asked for from now on starts a new helper at once.
    if (serving.owner) g_bus_unown_name(serving.owner);
    quillo::dropSpareViews();
    g_signal_handlers_disconnect_by_data(connection, &serving);
    g_object_unref(app);
    g_object_unref(connection);
    return status;
}
