// A stand-in for a program of the user's that reaches Quillo's private socket before the
// helper does. Started as the helper is (quillo-browser --peer=ADDRESS): a child of it connects
// to ADDRESS first and serves the helper's methods, writing down each call it gets in the file
// QUILLO_TEST_SQUATTER_RECORD and answering with a made-up result; once the child has
// connected, this process becomes the real helper, QUILLO_TEST_REAL_HELPER, with the same
// words. The child ends when its connection closes, or after a minute.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kInterface[] =
    "<node><interface name='org.quillo.Browser1'>"
    "<method name='OpenSpoof'><arg type='ay' direction='in'/><arg type='ay' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CheckSpoof'><arg type='ay' direction='in'/><arg type='ay' direction='in'/>"
    "<arg type='u' direction='in'/><arg type='a{sv}' direction='out'/>"
    "<arg type='ay' direction='out'/></method>"
    "</interface></node>";

void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    if (FILE* record = std::fopen(std::getenv("QUILLO_TEST_SQUATTER_RECORD"), "a")) {
        std::fprintf(record, "%s\n", method);
        std::fclose(record);
    }
    if (std::strcmp(method, "OpenSpoof") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        return;
    }
    GVariantBuilder report;
    g_variant_builder_init(&report, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&report, "{sv}", "title", g_variant_new_string("Made up"));
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(a{sv}@ay)", &report,
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1)));
}

int squat(const char* address, int connected) {
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {methodCall, nullptr, nullptr, {}};
    if (connection)
        g_dbus_connection_register_object(connection, "/org/quillo/Browser", node->interfaces[0],
                                          &vtable, nullptr, nullptr, nullptr);
    (void)!::write(connected, "x", 1);
    ::close(connected);
    if (!connection) return 1;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(connection, "closed", G_CALLBACK(g_main_loop_quit), loop);
    g_timeout_add_seconds(
        60,
        [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const char* helper = std::getenv("QUILLO_TEST_REAL_HELPER");
    if (argc != 2 || std::strncmp(argv[1], "--peer=", 7) != 0 || !helper) return 2;
    int connected[2];
    if (::pipe(connected) != 0) return 1;
    if (::fork() == 0) {
        ::close(connected[0]);
        return squat(argv[1] + 7, connected[1]);
    }
    ::close(connected[1]);
    char done;
    (void)!::read(connected[0], &done, 1);
    ::close(connected[0]);
    ::execv(helper, argv);
    return 127;
}
