#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillo {

// One browser window: the page, and above it back, forward, reload/stop and the address
// (which shows the load progress). The helper ends when its last window closes.
struct BrowserWindow {
    GtkWidget* window;
    GtkWidget* back;
    GtkWidget* forward;
    GtkWidget* reloadStop;
    GtkWidget* address;
    WebKitWebView* view;
};

// Makes a window, not yet shown. With `related`, its view shares that view's web process,
// settings and website data, as a window opened by a page must; without, it gets a web context
// of its own (see web_context.h).
BrowserWindow* newBrowserWindow(WebKitWebView* related);
void showBrowserWindow(BrowserWindow* window);

// The windows that exist now. Once it is back to 0 the helper is ending.
int openBrowserWindows();

}  // namespace quillo
