#include "browse/quillo_browser/browser_window.h"

#include <algorithm>
#include <string>

#include "browse/hop_text.h"
#include "browse/quillo_browser/downloads.h"
#include "browse/quillo_browser/sent_button.h"
#include "browse/quillo_browser/spare_views.h"
#include "browse/web_address.h"

namespace quillo {
namespace {

constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
// The address's least width, in characters: with the comparison's button, which may shorten its
// text, it lets a window be as narrow as half a small screen (see placeSideBySide).
constexpr int kAddressLeastChars = 12;
constexpr char kUntitled[] = "Quillo";
constexpr char kWindowKey[] = "quillo-browser-window";  // the GtkWindow's data: its BrowserWindow
// What the windows of a comparison add to their titles, and the most of the referrer shown there.
constexpr char kWithReferrer[] = " \u2014 with referrer ";
constexpr char kWithEmptyReferrer[] = " \u2014 with an empty referrer";
constexpr char kWithoutReferrer[] = " \u2014 without referrer";
constexpr size_t kTitleReferrerLimit = 200;
// What the toolbar of a comparison's window says in the place of "Compare without referrer".
constexpr char kComparisonLabel[] = "Without referrer";
constexpr char kComparisonTip[] =
    "The spoof's target as an address typed: no Referer, in a session of its own";
constexpr char kBackIcon[] = "go-previous";
constexpr char kForwardIcon[] = "go-next";
constexpr char kReloadIcon[] = "view-refresh";
constexpr char kStopIcon[] = "process-stop";
// How many windows a page may open for one press of a key or a mouse button in it.
constexpr int kWindowsPerGesture = 3;

// The window's actions, each with its keys: the one table of what a key does, what a screen
// reader calls the control that does the same, and its tooltip (the name and the first key, in
// GTK's words). The toolbar's buttons take no focus, so the keys are the keyboard's way to them.
struct WindowAction {
    const char* name;     // of its control; none: an action of keys alone
    const char* keys[2];  // in GTK's notation; the first shows in the tooltip
    void (*run)(BrowserWindow*);
    // Whether it has something to do now; when not, its key goes on (to the page, say).
    bool (*applies)(BrowserWindow*) = nullptr;
};

enum Action {
    kBack,
    kForward,
    kReload,
    kStop,
    kAddress,
    kSent,
    kCompare,
    kClose,
    kInspector,
    kActions
};

// What a window of a comparison adds to its title, while it shows its spoof: its side.
std::string sideOfComparison(BrowserWindow* w) {
    const SpoofLog& log = w->spoof->log();
    if (w->side == BrowserWindow::Side::None || log.navigatedAway || log.hops.empty()) return {};
    if (w->side == BrowserWindow::Side::WithoutReferrer) return kWithoutReferrer;
    const std::optional<std::string>& referrer = log.hops.front().referer;
    if (!referrer || referrer->empty()) return kWithEmptyReferrer;
    return kWithReferrer + cappedText(escapedBytes(*referrer), kTitleReferrerLimit);
}

void showTitle(BrowserWindow* w) {
    const char* title = webkit_web_view_get_title(w->view);
    if (!title || !*title) title = webkit_web_view_get_uri(w->view);
    const std::string shown =
        std::string(title && *title ? title : kUntitled) + sideOfComparison(w);
    gtk_window_set_title(GTK_WINDOW(w->window), shown.c_str());
}

void goBack(BrowserWindow* w) { webkit_web_view_go_back(w->view); }
void goForward(BrowserWindow* w) { webkit_web_view_go_forward(w->view); }
void reload(BrowserWindow* w) { w->spoof->reload(); }
void stopLoading(BrowserWindow* w) { webkit_web_view_stop_loading(w->view); }
bool isLoading(BrowserWindow* w) { return webkit_web_view_is_loading(w->view); }
void focusAddress(BrowserWindow* w) { gtk_widget_grab_focus(w->address); }
void openSent(BrowserWindow* w) { showSent(w->sent); }
void closeWindow(BrowserWindow* w) { gtk_widget_destroy(w->window); }
bool hasSpoof(BrowserWindow* w) { return !w->spoof->log().hops.empty(); }
bool canCompare(BrowserWindow* w) {
    return hasSpoof(w) && w->side != BrowserWindow::Side::WithoutReferrer;
}

void placeWindow(GtkWidget* window, const GdkRectangle& place) {
    gtk_window_unmaximize(GTK_WINDOW(window));
    gtk_window_move(GTK_WINDOW(window), place.x, place.y);
    gtk_window_resize(GTK_WINDOW(window), std::max(1, place.width), std::max(1, place.height));
}

// The two windows of a comparison share the screen the spoof's window is on, side by side, each
// on one half of its work area (the spoof's on the left), so that neither hides the other.
void placeSideBySide(BrowserWindow* spoof, BrowserWindow* control) {
    GdkDisplay* display = gtk_widget_get_display(spoof->window);
    GdkWindow* shown = gtk_widget_get_window(spoof->window);
    GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown)
                                : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // A window manager's frame goes around each window, as it does around the spoof's.
    int frameWidth = 0, frameHeight = 0;
    if (shown) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(shown, &frame);
        frameWidth = std::max(0, frame.width - gdk_window_get_width(shown));
        frameHeight = std::max(0, frame.height - gdk_window_get_height(shown));
    }
    const int half = area.width / 2;
    placeWindow(spoof->window, {area.x, area.y, half - frameWidth, area.height - frameHeight});
    placeWindow(control->window,
                {area.x + half, area.y, area.width - half - frameWidth, area.height - frameHeight});
}

// Opens the spoof's target beside this window as an address typed, with no referrer, in a
// session of its own: the page as a visitor who comes from nowhere sees it. The two windows are
// placed side by side and titled for their sides. Asked again, the same window loads the target
// again, and both are placed again.
void compareWithoutReferrer(BrowserWindow* w) {
    if (!canCompare(w)) return;
    BrowserWindow* control = nullptr;
    if (w->comparison) {
        control =
            static_cast<BrowserWindow*>(g_object_get_data(G_OBJECT(w->comparison), kWindowKey));
    } else {
        g_autoptr(WebKitWebView) view = newSpoofView(NetworkProcesses::Shared);
        control = newBrowserWindow(view);
        control->side = BrowserWindow::Side::WithoutReferrer;
        gtk_widget_hide(control->compare);
        gtk_widget_hide(control->compareInSent);
        gtk_widget_show(control->comparisonLabel);
        w->comparison = control->window;
        g_object_add_weak_pointer(G_OBJECT(w->comparison),
                                  reinterpret_cast<gpointer*>(&w->comparison));
    }
    w->side = BrowserWindow::Side::WithReferrer;
    showTitle(w);
    control->spoof->startSpoof(w->spoof->target(), std::nullopt);
    placeSideBySide(w, control);
    showBrowserWindow(control);
    gtk_window_present(GTK_WINDOW(control->window));
}
void openInspector(BrowserWindow* w) {
    webkit_web_inspector_show(webkit_web_view_get_inspector(w->view));
}

constexpr WindowAction kWindowActions[kActions] = {
    /* kBack */ {"Back", {"<Alt>Left"}, goBack},
    /* kForward */ {"Forward", {"<Alt>Right"}, goForward},
    /* kReload */ {"Reload", {"<Control>r", "F5"}, reload},
    /* kStop */ {"Stop", {"Escape"}, stopLoading, isLoading},
    /* kAddress */ {"Address", {"<Control>l"}, focusAddress},
    /* kSent */ {"What was sent", {"<Control>i"}, openSent},
    /* kCompare */ {"Compare without referrer", {"<Control>d"}, compareWithoutReferrer, canCompare},
    /* kClose */ {nullptr, {"<Control>w"}, closeWindow},
    /* kInspector */ {nullptr, {"<Control><Shift>i", "F12"}, openInspector},
};

std::string keyLabel(const char* accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator, &key, &modifiers);
    g_autofree gchar* label = gtk_accelerator_get_label(key, modifiers);
    return label;
}

void describeControl(GtkWidget* control, Action action) {
    const WindowAction& described = kWindowActions[action];
    const std::string tip = std::string(described.name) + " (" + keyLabel(described.keys[0]) + ")";
    gtk_widget_set_tooltip_text(control, tip.c_str());
    atk_object_set_name(gtk_widget_get_accessible(control), described.name);
}

GtkWidget* newToolButton(const char* icon, Action action) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    describeControl(button, action);
    gtk_widget_set_can_focus(button, FALSE);
    return button;
}

// A key of the table pressed in the window.
struct KeyBinding {
    BrowserWindow* window;
    Action action;
};

gboolean keyPressed(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    const auto* binding = static_cast<const KeyBinding*>(data);
    const WindowAction& action = kWindowActions[binding->action];
    if (action.applies && !action.applies(binding->window)) return FALSE;
    action.run(binding->window);
    return TRUE;
}

// The table's keys, for this window.
void bindKeys(BrowserWindow* w) {
    g_autoptr(GtkAccelGroup) keys = gtk_accel_group_new();
    for (int action = 0; action < kActions; ++action) {
        for (const char* accelerator : kWindowActions[action].keys) {
            if (!accelerator) continue;
            guint key = 0;
            GdkModifierType modifiers{};
            gtk_accelerator_parse(accelerator, &key, &modifiers);
            GClosure* closure = g_cclosure_new(
                G_CALLBACK(keyPressed), new KeyBinding{w, static_cast<Action>(action)},
                [](gpointer data, GClosure*) { delete static_cast<KeyBinding*>(data); });
            gtk_accel_group_connect(keys, key, modifiers, GtkAccelFlags(0), closure);
        }
    }
    gtk_window_add_accel_group(GTK_WINDOW(w->window), keys);
}

// Signal handlers, named after the signal they handle.

void webViewNotifyTitle(WebKitWebView*, GParamSpec*, BrowserWindow* w) { showTitle(w); }

void webViewNotifyUri(WebKitWebView* view, GParamSpec*, BrowserWindow* w) {
    const char* uri = webkit_web_view_get_uri(view);
    gtk_entry_set_text(GTK_ENTRY(w->address), uri ? uri : "");
    showTitle(w);
}

void webViewNotifyEstimatedLoadProgress(WebKitWebView* view, GParamSpec*, BrowserWindow* w) {
    const double progress = webkit_web_view_get_estimated_load_progress(view);
    gtk_entry_set_progress_fraction(GTK_ENTRY(w->address), progress < 1.0 ? progress : 0.0);
}

void webViewNotifyIsLoading(WebKitWebView* view, GParamSpec*, BrowserWindow* w) {
    const bool loading = webkit_web_view_is_loading(view);
    gtk_button_set_image(
        GTK_BUTTON(w->reloadStop),
        gtk_image_new_from_icon_name(loading ? kStopIcon : kReloadIcon, GTK_ICON_SIZE_BUTTON));
    describeControl(w->reloadStop, loading ? kStop : kReload);
    if (!loading) gtk_entry_set_progress_fraction(GTK_ENTRY(w->address), 0.0);
}

void backForwardListChanged(WebKitBackForwardList*, gpointer, gpointer, BrowserWindow* w) {
    gtk_widget_set_sensitive(w->back, webkit_web_view_can_go_back(w->view));
    gtk_widget_set_sensitive(w->forward, webkit_web_view_can_go_forward(w->view));
}

void showNotice(BrowserWindow* w, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(w->noticeText), text.c_str());
    gtk_widget_show(w->notice);
}

// A press of the user's in the page: it may open a few windows again.
gboolean webViewInputEvent(GtkWidget*, GdkEvent*, BrowserWindow* w) {
    w->windowsLeft = kWindowsPerGesture;
    w->windowsRefused = 0;
    return FALSE;
}

// A link with a target or a script asks for a new window: it opens here, related to its
// opener (sharing its web process, settings and website data, as in any browser), and is shown
// once WebKit says it is ready; past the few a press allows, it is refused, and said so.
GtkWidget* webViewCreate(WebKitWebView* view, WebKitNavigationAction*, BrowserWindow* w) {
    if (w->windowsLeft <= 0) {
        ++w->windowsRefused;
        showNotice(w, "Quillo's browser did not open " + std::to_string(w->windowsRefused) +
                          (w->windowsRefused == 1 ? " window" : " windows") +
                          " that this page asked for.");
        return nullptr;
    }
    --w->windowsLeft;
    return GTK_WIDGET(
        newBrowserWindow(WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view)))->view);
}

void webViewReadyToShow(WebKitWebView*, BrowserWindow* w) { showBrowserWindow(w); }

void webViewClose(WebKitWebView*, BrowserWindow* w) { gtk_widget_destroy(w->window); }

// The page's process has gone (it crashed, ran out of memory, or was ended): the window says so
// instead of going blank. Nothing is written out, since the address may hold what its query
// holds.
void webViewWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                 BrowserWindow* w) {
    w->spoof->showError(webkit_web_view_get_uri(view), LoadProblem::WebProcessEnded,
                        reason == WEBKIT_WEB_PROCESS_CRASHED ? "It crashed."
                        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                            ? "It used more memory than it may."
                            : "It was ended.");
}

// The page's menu offers the window's reload in place of WebKit's own, so that the menu reloads
// as the key and the button do.
gboolean webViewContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                            WebKitHitTestResult*, BrowserWindow* w) {
    GList* items = webkit_context_menu_get_items(menu);
    for (GList* each = items; each; each = each->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
        if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_RELOAD)
            continue;
        const gint at = g_list_position(items, each);
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(
            menu,
            webkit_context_menu_item_new_from_gaction(G_ACTION(w->reloadAction),
                                                      kWindowActions[kReload].name, nullptr),
            at);
        break;
    }
    return FALSE;
}

void reloadActionActivate(GSimpleAction*, GVariant*, BrowserWindow* w) { reload(w); }

// The inspector opens in a window of its own instead of inside this one, so that the page
// keeps its size: WebKit first places it inside, and it is moved out at once.
gboolean inspectorAttach(WebKitWebInspector* inspector, BrowserWindow*) {
    g_idle_add_once(
        [](gpointer data) {
            g_autoptr(WebKitWebInspector) inspector = WEBKIT_WEB_INSPECTOR(data);
            webkit_web_inspector_detach(inspector);
        },
        g_object_ref(inspector));
    return FALSE;
}

void addressActivate(GtkEntry* entry, BrowserWindow* w) {
    const std::string uri = withAssumedScheme(gtk_entry_get_text(entry));
    if (uri.empty()) return;
    w->spoof->loadTyped(uri);
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
}

// A download of this window's page was refused (see downloads.h): the window says so, where a
// browser would have asked where to save it.
void webContextDownloadStarted(WebKitWebContext*, WebKitDownload* download, BrowserWindow* w) {
    if (webkit_download_get_web_view(download) != w->view) return;
    showNotice(
        w, "Not saved: " + downloadName(download) + ". Quillo's browser does not save downloads.");
}

void noticeResponse(GtkInfoBar* notice, gint, BrowserWindow*) {
    gtk_widget_hide(GTK_WIDGET(notice));
}

void backClicked(GtkButton*, BrowserWindow* w) { goBack(w); }

void forwardClicked(GtkButton*, BrowserWindow* w) { goForward(w); }

void reloadStopClicked(GtkButton*, BrowserWindow* w) {
    if (isLoading(w))
        stopLoading(w);
    else
        reload(w);
}

void compareClicked(GtkButton*, BrowserWindow* w) { compareWithoutReferrer(w); }

void windowDestroy(GtkWidget*, BrowserWindow* w) {
    // The view may outlive its window (held by WebKit, a page or a related view): its
    // handlers must not reach the window once it is freed.
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(w->view), w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(w->view), w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(w->view), w);
    // A menu item may still hold the action.
    g_signal_handlers_disconnect_by_data(w->reloadAction, w);
    g_object_unref(w->reloadAction);
    if (w->comparison)
        g_object_remove_weak_pointer(G_OBJECT(w->comparison),
                                     reinterpret_cast<gpointer*>(&w->comparison));
    delete w;
}

}  // namespace

BrowserWindow* newBrowserWindow(WebKitWebView* view) {
    auto* w = new BrowserWindow{};
    w->view = view;
    w->spoof = &SpoofView::attach(view);
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(w->window), kWindowKey, w);
    // The application (the helper) runs while it has a window.
    if (GApplication* application = g_application_get_default())
        gtk_window_set_application(GTK_WINDOW(w->window), GTK_APPLICATION(application));
    gtk_window_set_default_size(GTK_WINDOW(w->window), kWindowWidth, kWindowHeight);
    gtk_window_set_title(GTK_WINDOW(w->window), kUntitled);

    w->back = newToolButton(kBackIcon, kBack);
    w->forward = newToolButton(kForwardIcon, kForward);
    w->reloadStop = newToolButton(kReloadIcon, kReload);
    w->address = gtk_entry_new();
    describeControl(w->address, kAddress);
    gtk_entry_set_input_purpose(GTK_ENTRY(w->address), GTK_INPUT_PURPOSE_URL);
    gtk_widget_set_hexpand(w->address, TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(w->address), kAddressLeastChars);
    gtk_widget_set_sensitive(w->back, FALSE);
    gtk_widget_set_sensitive(w->forward, FALSE);
    w->compare = gtk_button_new_with_label(kWindowActions[kCompare].name);
    describeControl(w->compare, kCompare);
    gtk_widget_set_can_focus(w->compare, FALSE);
    gtk_label_set_ellipsize(GTK_LABEL(gtk_bin_get_child(GTK_BIN(w->compare))), PANGO_ELLIPSIZE_END);
    w->compareInSent = gtk_button_new_with_label(kWindowActions[kCompare].name);
    w->comparisonLabel = gtk_label_new(kComparisonLabel);
    gtk_widget_set_tooltip_text(w->comparisonLabel, kComparisonTip);
    // Only a comparison's window shows it, and there the comparison's buttons are hidden.
    gtk_widget_set_no_show_all(w->comparisonLabel, TRUE);
    gtk_widget_set_no_show_all(w->compare, TRUE);
    gtk_widget_set_no_show_all(w->compareInSent, TRUE);
    gtk_widget_show(w->compare);
    gtk_widget_show(w->compareInSent);
    w->sent = newSentButton(w->view, w->spoof->log(), kWindowActions[kSent].name, w->compareInSent);
    describeControl(w->sent, kSent);
    w->notice = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(w->notice), GTK_MESSAGE_WARNING);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(w->notice), TRUE);
    w->noticeText = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(w->noticeText), TRUE);
    gtk_label_set_xalign(GTK_LABEL(w->noticeText), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(w->notice))),
                      w->noticeText);
    gtk_widget_show(w->noticeText);
    // The window's show_all leaves it hidden.
    gtk_widget_set_no_show_all(w->notice, TRUE);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 2);
    gtk_box_pack_start(GTK_BOX(bar), w->back, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), w->forward, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), w->reloadStop, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), w->address, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(bar), w->compare, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), w->comparisonLabel, FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(bar), w->sent, FALSE, FALSE, 0);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), w->notice, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(w->view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(w->window), column);

    g_signal_connect(w->view, "notify::title", G_CALLBACK(webViewNotifyTitle), w);
    g_signal_connect(w->view, "notify::uri", G_CALLBACK(webViewNotifyUri), w);
    g_signal_connect(w->view, "notify::estimated-load-progress",
                     G_CALLBACK(webViewNotifyEstimatedLoadProgress), w);
    g_signal_connect(w->view, "notify::is-loading", G_CALLBACK(webViewNotifyIsLoading), w);
    g_signal_connect(webkit_web_view_get_back_forward_list(w->view), "changed",
                     G_CALLBACK(backForwardListChanged), w);
    g_signal_connect(w->view, "create", G_CALLBACK(webViewCreate), w);
    g_signal_connect(w->view, "button-press-event", G_CALLBACK(webViewInputEvent), w);
    g_signal_connect(w->view, "key-press-event", G_CALLBACK(webViewInputEvent), w);
    g_signal_connect(w->view, "ready-to-show", G_CALLBACK(webViewReadyToShow), w);
    g_signal_connect(w->view, "close", G_CALLBACK(webViewClose), w);
    g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(webViewWebProcessTerminated), w);
    g_signal_connect(webkit_web_view_get_inspector(w->view), "attach", G_CALLBACK(inspectorAttach),
                     w);
    w->reloadAction = g_simple_action_new("reload", nullptr);
    g_signal_connect(w->reloadAction, "activate", G_CALLBACK(reloadActionActivate), w);
    g_signal_connect(w->view, "context-menu", G_CALLBACK(webViewContextMenu), w);
    g_signal_connect(webkit_web_view_get_context(w->view), "download-started",
                     G_CALLBACK(webContextDownloadStarted), w);
    g_signal_connect(w->notice, "response", G_CALLBACK(noticeResponse), w);
    g_signal_connect(w->address, "activate", G_CALLBACK(addressActivate), w);
    g_signal_connect(w->back, "clicked", G_CALLBACK(backClicked), w);
    g_signal_connect(w->forward, "clicked", G_CALLBACK(forwardClicked), w);
    g_signal_connect(w->reloadStop, "clicked", G_CALLBACK(reloadStopClicked), w);
    g_signal_connect(w->compare, "clicked", G_CALLBACK(compareClicked), w);
    g_signal_connect(w->compareInSent, "clicked", G_CALLBACK(compareClicked), w);
    bindKeys(w);
    g_signal_connect(w->window, "destroy", G_CALLBACK(windowDestroy), w);
    return w;
}

void showBrowserWindow(BrowserWindow* w) {
    gtk_widget_show_all(w->window);
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
}

}  // namespace quillo
