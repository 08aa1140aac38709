// quillo-browser: opens web pages in windows of its own, every request of a spoof's navigation
// carrying the headers Quillo chose (the Referer). It serves the methods of browse/helper_bus.h.
//
//   quillo-browser                  owns the helper's name for its display on the session bus
//                                   and serves there, so that every later spoof of the user on
//                                   that display opens here, warm. It keeps spare views ready
//                                   and ends after an idle time without a window (see
//                                   helper_settings.h): after its last window, or after a start
//                                   that no spoof used. When another helper owns the name, it
//                                   ends at once: that one serves.
//   quillo-browser --peer=ADDRESS   serves on Quillo's private connection alone: one spoof
//                                   window, or any number of checks. It ends once the connection
//                                   has closed and its last window and check are done.
//
// A helper that cannot serve ends with an exit code that says why (see helper_bus.h).

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browse/helper_bus.h"
#include "browse/quillo_browser/helper_settings.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/quillo_browser/spoof_check.h"
#include "browse/quillo_browser/spoof_service.h"
#include "browse/quillo_browser/web_context.h"

namespace {

constexpr char kPeerOption[] = "--peer=";
constexpr char kPeerApplicationId[] = "org.quillo.Browser.Peer";
constexpr int kExitUsage = 2;

// WebKit makes some of its threads realtime where the process may (the helper's message threads,
// a storage thread of the network process, the event thread of a web process whose page shows):
// run by root, as in a CI container, or by a user whose limits allow a realtime priority. Such a thread that waits for a
// lock held by an ordinary thread of its process (WebKit's allocator spins on its locks) keeps
// that thread off the processor they share until the kernel moves it, and the helper stands
// still meanwhile, a spoof's window and page with it. The helper and all it starts run their
// threads as any user's program does: no realtime priority is allowed, and root's capability to
// raise one is given up, for this process and all it starts.
// Where one of these cannot be done, WebKit's own request fails or succeeds as before.
void keepThreadsOrdinary() {
    const rlimit noRealtime{0, 0};
    setrlimit(RLIMIT_RTPRIO, &noRealtime);
    if (prctl(PR_CAPBSET_READ, CAP_SYS_NICE) == 1) prctl(PR_CAPBSET_DROP, CAP_SYS_NICE);
    // glibc has no wrapper for these two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0) return;
    __user_cap_data_struct& word = sets[CAP_TO_INDEX(CAP_SYS_NICE)];
    const __u32 bit = CAP_TO_MASK(CAP_SYS_NICE);
    if (!((word.effective | word.permitted | word.inheritable) & bit)) return;
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    syscall(SYS_capset, &header, sets);
}

// GTK sets up GLX when it opens an X display, to pick its visuals: without a GPU that loads
// Mesa's GLX driver for software GL, a noticeable part of each helper's start. Nothing of the
// helper's draws with GTK's GL there (its pages draw without GL, see web_context.h), so it is
// turned off on such a machine, unless the user set GDK_GL. Only GTK reads it, at its start:
// nothing the helper starts inherits it.
// With GTK's GL off, WebKit cannot show what its DMA-BUF renderer draws, and draws without it
// ("Disabled hardware acceleration because GTK failed to initialize GL"); but it would first set
// up Mesa's EGL display (software GL, and LLVM) to see whether that renderer can run, before a
// context's first web process starts, and the first spoof would wait for that. The renderer is
// turned off with GTK's GL, unless the user set WEBKIT_DISABLE_DMABUF_RENDERER. That variable
// stays for what the helper starts: a page's WebGL still draws.
bool initGtk() {
    const bool setHere = !std::getenv("GDK_GL") && !quillo::hasGpuRenderNode();
    if (setHere) g_setenv("GDK_GL", "disable", TRUE);
    if (setHere) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (setHere) g_unsetenv("GDK_GL");
    return opened;
}

// The helper's application and all it shares between its windows and checks. It is held from
// the start until it serves: on the bus, until it owns the name (from then on, its idle time
// counts while no window holds it); on a private connection, until a spoof's window opens (the
// window holds it then) or the connection closes. Each check holds it while it runs.
struct Helper {
    explicit Helper(bool peer)
        : spares(peer ? quillo::NetworkProcesses::OnePerContext
                      : quillo::NetworkProcesses::Shared) {}

    GApplication* app = nullptr;
    GDBusConnection* connection;
    std::string busName;  // empty on a private connection
    guint owner = 0;      // the name's ownership, once asked for
    bool held = true;
    quillo::SparePool spares;
    quillo::SpoofChecks checks{spares};
    // Answers the checks: it goes once they have ended (see main).
    std::unique_ptr<quillo::SpoofService> service;
};

void releaseStart(Helper* helper) {
    if (!helper->held) return;
    helper->held = false;
    g_application_release(helper->app);
}

void nameOwned(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Helper*>(data)->spares.fill();
    releaseStart(static_cast<Helper*>(data));
}

// Another helper owns the name, and serves the spoofs.
void nameNotOwned(GDBusConnection*, const gchar*, gpointer data) {
    g_application_quit(static_cast<Helper*>(data)->app);
}

// Quillo's private connection has closed (Quillo ended, or is done with this helper): no check
// can be answered any more, so they all end with their pages; a spoof's window stays.
void peerClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
    static_cast<Helper*>(data)->checks.abandonAll();
    releaseStart(static_cast<Helper*>(data));
}

void serve(GApplication*, gpointer data) {
    auto* helper = static_cast<Helper*>(data);
    if (!helper->busName.empty()) {
        helper->owner = g_bus_own_name_on_connection(helper->connection, helper->busName.c_str(),
                                                     G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nameOwned,
                                                     nameNotOwned, helper, nullptr);
        return;
    }
    g_signal_connect(helper->connection, "closed", G_CALLBACK(peerClosed), helper);
    g_dbus_connection_start_message_processing(helper->connection);
}

// Asked to end (at logout, say): the checks and every window go now, a dialog's window
// included, whose own loop (a print dialog's) would otherwise keep the helper waiting on it.
gboolean terminationSignal(gpointer data) {
    auto* helper = static_cast<Helper*>(data);
    helper->checks.abandonAll();
    // Each held while the others go, and let go of with the list.
    g_autolist(GtkWidget) windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) g_object_ref(window->data);
    for (GList* window = windows; window; window = window->next)
        gtk_widget_destroy(GTK_WIDGET(window->data));
    g_application_quit(helper->app);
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

    // Before WebKit starts its first thread.
    keepThreadsOrdinary();
    // WebKit's web-process sandbox stays on, whatever the environment asks of WebKit.
    g_unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    // A runtime folder of another user's, or open to others, is not used at all: WebKit's
    // sandbox and the shared network process then fall back as without one.
    if (!quillo::usableRuntimeFolder()) g_unsetenv("XDG_RUNTIME_DIR");
    const std::optional<quillo::HelperDisplay> display = quillo::helperDisplay();
    if (!display || !initGtk()) return quillo::kHelperExitNoDisplay;

    // Calls wait on a private connection until the application has started.
    g_autoptr(GDBusConnection) connection =
        peer ? g_dbus_connection_new_for_address_sync(
                   peer,
                   static_cast<GDBusConnectionFlags>(
                       G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                       G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
                   nullptr, nullptr, nullptr)
             : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // On Quillo's private connection the helper serves checks, each page in a network process of
    // its own (see web_context.h); on the bus, windows, which share one.
    Helper helper(peer != nullptr);
    helper.connection = connection;
    helper.busName = peer ? "" : quillo::helperBusName(*display);
    if (connection) {
        std::function<void()> opened;
        if (peer) opened = [&helper] { releaseStart(&helper); };
        helper.service =
            std::make_unique<quillo::SpoofService>(helper.spares, helper.checks, opened);
    }
    if (!connection || !helper.service->exportOn(connection))
        return peer ? quillo::kHelperExitNoPeer : quillo::kHelperExitNoBus;
    // WebKit would give each web process's sandbox a filtered proxy of the session bus, started
    // per web context (so per spoof) while the helper waits; no page of a spoof needs the bus.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");

    // The name is the helper's own (not GApplication's), so that the method is there before it.
    g_autoptr(GtkApplication) app = gtk_application_new(
        peer ? kPeerApplicationId : helper.busName.c_str(), G_APPLICATION_NON_UNIQUE);
    helper.app = G_APPLICATION(app);
    if (!peer) g_application_set_inactivity_timeout(helper.app, quillo::helperIdleSeconds() * 1000);
    g_application_hold(helper.app);
    g_signal_connect(app, "activate", G_CALLBACK(serve), &helper);
    g_unix_signal_add(SIGTERM, terminationSignal, &helper);
    g_unix_signal_add(SIGINT, terminationSignal, &helper);
    const int status = g_application_run(helper.app, 0, nullptr);

    // The name goes first, so that a spoof asked for from now on starts a new helper at once.
    if (helper.owner) g_bus_unown_name(helper.owner);
    helper.checks.abandonAll();
    helper.service.reset();
    helper.spares.drop();
    g_signal_handlers_disconnect_by_data(connection, &helper);
    return status;
}
