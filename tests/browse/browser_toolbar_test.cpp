// What a screen reader is told of the browser window's toolbar, read through GTK's accessible
// objects (ATK), which the AT-SPI bridge hands on as they are.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>

#include "browse/quillo_browser/browser_window.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_display.h"

namespace quillo::test {
namespace {

struct ToolbarRow {
    const char* control;
    GtkWidget* widget;
    AtkRole role;
    const char* name;
    const char* tip;
};

std::string tooltipOf(GtkWidget* widget) {
    gchar* tip = gtk_widget_get_tooltip_text(widget);
    std::string text = tip ? tip : "";
    g_free(tip);
    return text;
}

void expectToolbar(const std::vector<ToolbarRow>& rows) {
    for (const ToolbarRow& row : rows) {
        SCOPED_TRACE(row.control);
        AtkObject* accessible = gtk_widget_get_accessible(row.widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(atk_object_get_role(accessible), row.role);
        const char* name = atk_object_get_name(accessible);
        EXPECT_STREQ(name ? name : "", row.name);
        EXPECT_EQ(tooltipOf(row.widget), row.tip);
    }
}

// A loopback port that takes connections and never answers, so a page loading from it stays
// loading until it is stopped.
class SilentPort {
public:
    SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_;
    uint16_t port_ = 0;
};

// The names and tooltips of back, forward, reload, the address, "Compare without referrer" and
// "What was sent"; the reload
// button is named and explained as "Stop" while a page loads.
TEST(BrowserToolbar, EachControlHasANameAndATooltip) {
    XvfbDisplay display;
    display.exportToEnvironment();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    BrowserWindow* window = newBrowserWindow(view);
    expectToolbar({
        {"back", window->back, ATK_ROLE_PUSH_BUTTON, "Back", "Back (Alt+Left)"},
        {"forward", window->forward, ATK_ROLE_PUSH_BUTTON, "Forward", "Forward (Alt+Right)"},
        {"reload", window->reloadStop, ATK_ROLE_PUSH_BUTTON, "Reload", "Reload (Ctrl+R)"},
        {"address", window->address, ATK_ROLE_TEXT, "Address", "Address (Ctrl+L)"},
        {"compare", window->compare, ATK_ROLE_PUSH_BUTTON, "Compare without referrer",
         "Compare without referrer (Ctrl+D)"},
        {"what was sent", window->sent, ATK_ROLE_TOGGLE_BUTTON, "What was sent",
         "What was sent (Ctrl+I)"},
    });

    SilentPort silent;
    webkit_web_view_load_uri(view, silent.url().c_str());
    ASSERT_TRUE(
        waitUntil([&] { return webkit_web_view_is_loading(view); }, kTestWait, runGlibEvents));
    expectToolbar({{"stop", window->reloadStop, ATK_ROLE_PUSH_BUTTON, "Stop", "Stop (Escape)"}});

    gtk_widget_destroy(window->window);
}

}  // namespace
}  // namespace quillo::test
