#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "browse/quillo_browser/spoof_view.h"

namespace quillo {

// One browser window: the page, and above it back, forward, reload/stop (a reload of the spoof is
// the spoof again: see SpoofView::reload; the page's menu reloads the same way), the address (which
// shows the load progress), "Compare without referrer" (the spoof's target as an address typed,
// in a window beside this one: see compareWithoutReferrer in the source) and "What was sent" (see
// sent_button.h, which offers the comparison too); between them, a notice that
// shows when the page's download was refused (see downloads.h). WebKit's inspector opens
// for its page from the page's menu (Inspect Element), Ctrl+Shift+I or F12. Each window holds
// the helper's application while it is open.
struct BrowserWindow {
    GtkWidget* window;
    GtkWidget* back;
    GtkWidget* forward;
    GtkWidget* reloadStop;
    GtkWidget* address;
    GtkWidget* compare;        // "Compare without referrer"
    GtkWidget* compareInSent;  // the same, in the popover of "What was sent"
    // In the window of a comparison, in the place of those: what it is.
    GtkWidget* comparisonLabel;
    GtkWidget* sent;
    GtkWidget* notice;  // hidden until there is something to tell
    GtkWidget* noticeText;
    WebKitWebView* view;
    SpoofView* spoof;  // the view's own (see spoof_view.h)
    // The window's reload (see SpoofView::reload), which the page's menu offers in place of
    // WebKit's own.
    GSimpleAction* reloadAction;
    // The windows the page may still open since the user last pressed a key or a button in it,
    // and those it was refused meanwhile (see newBrowserWindow).
    int windowsLeft = 0;
    int windowsRefused = 0;
    // The side this window is of a comparison, which its title says while it shows its spoof.
    enum class Side { None, WithReferrer, WithoutReferrer } side = Side::None;
    // The window of this one's comparison while it is open (a weak pointer).
    GtkWidget* comparison = nullptr;
};

// Makes a window around `view`, not yet shown; the window holds a reference of its own to it,
// and gives the view its SpoofView. Its page may open a few windows for each press of a key or
// a mouse button in it, as browsers allow: a page that opens dozens on one click gets the first
// few, and the notice says how many more it was refused.
// A spoof's view comes with a web context of its own (see spare_view.h); a window a page opens
// gets a view related to its opener's.
BrowserWindow* newBrowserWindow(WebKitWebView* view);
void showBrowserWindow(BrowserWindow* window);

}  // namespace quillo
