// A browser window's lifetime against its view's: the view may outlive the window (WebKit, a
// page or a related view may hold it), so nothing the window connected may still point at the
// window once it is freed.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "browse/quillo_browser/browser_window.h"
#include "tests/support/xvfb_display.h"

namespace quillo::test {
namespace {

TEST(BrowserWindowLife, AViewThatOutlivesItsWindowKeepsNoHandlerOfIt) {
    XvfbDisplay display;
    display.exportToEnvironment();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_ref_sink(view);  // held here beyond the window's life
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    BrowserWindow* window = newBrowserWindow(view);
    const void* freed = window;
    gtk_widget_destroy(window->window);

    // Each count is of handlers whose data is the freed window; any would run on freed memory
    // at the view's next title, address, load or history change.
    EXPECT_EQ(g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                   nullptr, const_cast<void*>(freed)),
              0u);
    EXPECT_EQ(g_signal_handlers_disconnect_matched(history, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                   nullptr, const_cast<void*>(freed)),
              0u);
    // What such a handler would have met: a change of the view after its window went.
    g_object_notify(G_OBJECT(view), "title");
    g_object_unref(view);
}

}  // namespace
}  // namespace quillo::test
