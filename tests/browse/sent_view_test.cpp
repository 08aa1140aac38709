// A spoof window's "What was sent", its reload and WebKit's inspector, in this process, under an
// Xvfb display of its own, reached from the keyboard as a user would.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "browse/hop_text.h"
#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/sent_button.h"
#include "browse/quillo_browser/spoof_view.h"
#include "browse/quillo_browser/web_context.h"
#include "tests/support/files.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_display.h"

namespace quillo::test {
namespace {

const char kChosen[] = "http://chosen.example/from.html";

// A key pressed on the window, as GTK hands it to the window: with the key's hardware code, by
// which GTK finds the window's keys.
void pressKey(GtkWidget* window, guint keyval, GdkModifierType modifiers) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                      &keys, &count);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.state = modifiers;
    if (count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(window, event);
    gdk_event_free(event);
}

// What a screen reader reads in the popover of "What was sent".
std::string sentShown(BrowserWindow* window) {
    AtkObject* text = gtk_widget_get_accessible(sentText(window->sent));
    gchar* shown = atk_text_get_text(ATK_TEXT(text), 0, -1);
    std::string result = shown ? shown : "";
    g_free(shown);
    return result;
}

// The heads of the requests for `target` that reached `server`.
std::vector<std::string> headsFor(const LoopbackHttpServer& server, const std::string& target) {
    std::vector<std::string> found;
    for (const std::string& head : server.heads())
        if (requestTarget(head) == target) found.push_back(head);
    return found;
}

// The value of the header `name` on the one request for `target`.
std::string onlyHeader(const LoopbackHttpServer& server, const std::string& target,
                       const char* name) {
    const std::vector<std::string> heads = headsFor(server, target);
    const std::vector<std::string> values =
        heads.size() == 1 ? headerValues(heads.front(), name) : std::vector<std::string>{};
    return values.size() == 1 ? values.front() : "<" + std::to_string(heads.size()) + " requests>";
}
std::string onlyReferer(const LoopbackHttpServer& server, const std::string& target) {
    return onlyHeader(server, target, "Referer");
}

enum class PageModule { Loaded, None };

// A spoof window on a spoof's own context, whose web process loads the helper's module (from
// beside this test's program, as from beside the helper), or on WebKit's default context, whose
// web process loads none.
class SpoofWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_.exportToEnvironment();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    void TearDown() override {
        if (window_) gtk_widget_destroy(window_->window);
    }

    void open(PageModule module = PageModule::Loaded) {
        WebKitSettings* settings = newSpoofSettings();
        WebKitWebContext* context =
            module == PageModule::Loaded
                ? newSpoofContext(NetworkProcesses::Shared)
                : WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_context_get_default()));
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                             "web-context", context, nullptr));
        g_object_unref(context);
        g_object_unref(settings);
        window_ = newBrowserWindow(view_);
        showBrowserWindow(window_);
    }

    void spoof(const std::string& target, const std::string& referer) {
        window_->spoof->startSpoof(target, referer);
        ASSERT_TRUE(
            waitUntil([&] { return window_->spoof->log().done(); }, kTestWait, runGlibEvents));
    }

    // Chooses "Reload" in the page's menu, as WebKit makes it and the window changes it.
    void chooseReloadInPageMenu() {
        WebKitContextMenu* menu = webkit_context_menu_new_with_items(g_list_append(
            nullptr,
            webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_RELOAD)));
        GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
        WebKitHitTestResult* hit = WEBKIT_HIT_TEST_RESULT(
            g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", 1, nullptr));
        gboolean handled = FALSE;
        g_signal_emit_by_name(view_, "context-menu", menu, click, hit, &handled);
        WebKitContextMenuItem* reload = webkit_context_menu_first(menu);
        GAction* action = reload ? webkit_context_menu_item_get_gaction(reload) : nullptr;
        EXPECT_NE(action, nullptr) << "the menu's Reload is still WebKit's own";
        if (action) g_action_activate(action, nullptr);
        g_object_unref(hit);
        gdk_event_free(click);
        g_object_unref(menu);
    }

    XvfbDisplay display_;
    WebKitWebView* view_ = nullptr;
    BrowserWindow* window_ = nullptr;
};

TEST_F(SpoofWindow, WhatWasSentIsWhatTheServersReceived) {
    open();
    LoopbackHttpServer server, other;
    server.addRedirect("/start", 302, other.url("/guarded"), "Referrer-Policy: origin\r\n");
    other.addPage("/guarded", "<!DOCTYPE html><title>Guarded</title>", "200 OK",
                  "Referrer-Policy: no-referrer\r\n");
    spoof(server.url("/start"), kChosen);
    pressKey(window_->window, GDK_KEY_i, GDK_CONTROL_MASK);
    GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(window_->sent));
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, kTestWait,
                          runGlibEvents));

    const std::string sentFirst = onlyReferer(server, "/start");
    const std::string sentLanded = onlyReferer(other, "/guarded");
    EXPECT_EQ(sentLanded, kChosen);
    // A click's on a page of another site.
    const std::string siteFirst = onlyHeader(server, "/start", "Sec-Fetch-Site");
    const std::string siteLanded = onlyHeader(other, "/guarded", "Sec-Fetch-Site");
    EXPECT_EQ(siteLanded, "cross-site");
    EXPECT_EQ(sentShown(window_),
              "1. GET " + server.url("/start") + "\n   Status: 302\n   Referer: " + sentFirst +
                  "\n   Sec-Fetch-Site: " + siteFirst + "\n   Referrer-Policy: origin\n2. GET " +
                  other.url("/guarded") + "\n   Status: 200\n   Referer: " + sentLanded +
                  "\n   Sec-Fetch-Site: " + siteLanded +
                  "\n   Referrer-Policy: no-referrer\n\nLanded on: " + other.url("/guarded") +
                  "\ndocument.referrer: " + kChosen + "\ndocument.referrer is the Referer sent.\n");

    // A page the user goes on to is not the spoof's.
    webkit_web_view_load_uri(view_, server.url("/later").c_str());
    EXPECT_TRUE(waitUntil(
        [&] {
            return sentShown(window_).find("later pages are not part of the spoof") !=
                   std::string::npos;
        },
        kTestWait, runGlibEvents))
        << sentShown(window_);
}

// A journey that moves on by a meta refresh: both requests, the second marked as the page's
// own move, with the Referer WebKit gave it; then the page it settled on.
TEST_F(SpoofWindow, WhatWasSentListsTheWholeJourney) {
    open();
    LoopbackHttpServer server;
    server.addPage("/moving",
                   "<!DOCTYPE html><title>moving</title><meta http-equiv=\"refresh\" "
                   "content=\"0;url=/settled\">");
    server.addPage("/settled", "<!DOCTYPE html><title>Settled</title>");
    spoof(server.url("/moving"), kChosen);
    const std::string shown = sentShown(window_);
    EXPECT_EQ(shown.find("1. GET " + server.url("/moving") + "\n"), 0u) << shown;
    const size_t second = shown.find("2. GET " + server.url("/settled") +
                                     "\n   Reached by: the page's meta refresh (after 0 ms), ");
    ASSERT_NE(second, std::string::npos) << shown;
    EXPECT_NE(shown.find("Referer: " + onlyReferer(server, "/settled"), second), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("The page moved on by itself; it is now on: " + server.url("/settled")),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(std::string("The spoof's page's document.referrer: ") + kChosen),
              std::string::npos)
        << shown;
}

// "Compare without referrer" (Ctrl+D) opens the spoof's target beside the window, as an address
// typed: its chain is followed the same way, and no request of it carries a Referer. The
// popover of "What was sent" offers the same button.
TEST_F(SpoofWindow, CompareWithoutReferrerOpensTheTargetTypedBesideIt) {
    open();
    LoopbackHttpServer server;
    server.addRedirect("/start", 302, server.url("/landed"));
    spoof(server.url("/start"), kChosen);
    pressKey(window_->window, GDK_KEY_d, GDK_CONTROL_MASK);
    ASSERT_TRUE(waitUntil([&] { return headsFor(server, "/landed").size() == 2; }, kTestWait,
                          runGlibEvents));

    for (const char* path : {"/start", "/landed"}) {
        const std::vector<std::string> heads = headsFor(server, path);
        ASSERT_EQ(heads.size(), 2u) << path;
        EXPECT_EQ(headerValues(heads[0], "Referer"), std::vector<std::string>{kChosen});
        EXPECT_EQ(headerValues(heads[1], "Referer"), std::vector<std::string>{}) << heads[1];
        EXPECT_EQ(headerValues(heads[1], "Sec-Fetch-Site"), std::vector<std::string>{"none"});
    }
    GList* windows = gtk_window_list_toplevels();
    int shown = 0;
    for (GList* each = windows; each; each = each->next)
        if (gtk_widget_get_visible(GTK_WIDGET(each->data))) ++shown;
    g_list_free(windows);
    EXPECT_EQ(shown, 2);
}

// The visible label of `widget` or of a widget inside it whose text is `text`.
bool showsLabel(GtkWidget* widget, const std::string& text) {
    if (!gtk_widget_is_visible(widget)) return false;
    if (GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text) return true;
    if (!GTK_IS_CONTAINER(widget)) return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    bool found = false;
    for (GList* each = children; each && !found; each = each->next)
        found = showsLabel(GTK_WIDGET(each->data), text);
    g_list_free(children);
    return found;
}

// This process's shown window titled `title`.
GtkWidget* windowTitled(const std::string& title) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* each = windows; each && !found; each = each->next) {
        const char* shown = gtk_window_get_title(GTK_WINDOW(each->data));
        if (shown && shown == title && gtk_widget_get_visible(GTK_WIDGET(each->data)))
            found = GTK_WIDGET(each->data);
    }
    g_list_free(windows);
    return found;
}

// "Compare without referrer" puts the two windows side by side on the screen, each on its half
// of the work area (under Xvfb, with no window manager, the whole screen), titled for its side;
// the comparison's toolbar says what it is. Asked again, it stays one window beside the spoof's.
TEST_F(SpoofWindow, TheComparisonStandsBesideTheSpoofEachTitledForItsSide) {
    open();
    LoopbackHttpServer server;
    server.addPage("/page", "<!DOCTYPE html><title>The page</title>");
    spoof(server.url("/page"), kChosen);
    const std::string with = std::string("The page \u2014 with referrer ") + kChosen;
    const std::string without = "The page \u2014 without referrer";
    GdkRectangle screen{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    XSession x(display_.name());

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        pressKey(window_->window, GDK_KEY_d, GDK_CONTROL_MASK);
        TopWindow left, right;
        const bool placed = waitUntil(
            [&] {
                left = right = {};
                for (const TopWindow& shown : x.windowsOf(getpid())) {
                    if (shown.title == with) left = shown;
                    if (shown.title == without) right = shown;
                }
                return left.id && right.id && left.x + left.width <= right.x &&
                       headsFor(server, "/page").size() == 1u + press;
            },
            kTestWait, runGlibEvents);
        std::string seen;
        for (const TopWindow& shown : x.windowsOf(getpid()))
            seen += "\n" + shown.title + " at " + std::to_string(shown.x) + "," +
                    std::to_string(shown.y) + " " + std::to_string(shown.width) + "x" +
                    std::to_string(shown.height);
        ASSERT_TRUE(placed) << "shown:" << seen;
        EXPECT_EQ(x.windowsOf(getpid()).size(), 2u);
        for (const TopWindow* shown : {&left, &right}) {
            SCOPED_TRACE(shown->title);
            EXPECT_GE(shown->x, screen.x);
            EXPECT_GE(shown->y, screen.y);
            EXPECT_LE(shown->x + shown->width, screen.x + screen.width);
            EXPECT_LE(shown->y + shown->height, screen.y + screen.height);
            EXPECT_EQ(shown->width, screen.width / 2);
            EXPECT_EQ(shown->height, screen.height);
        }
        EXPECT_EQ(left.x, screen.x);
        EXPECT_EQ(right.x, screen.x + screen.width / 2);
        GtkWidget* comparison = windowTitled(without);
        ASSERT_NE(comparison, nullptr);
        EXPECT_TRUE(showsLabel(comparison, "Without referrer"));
        EXPECT_FALSE(showsLabel(comparison, "Compare without referrer"));
        EXPECT_TRUE(showsLabel(window_->window, "Compare without referrer"));
    }
    const std::vector<std::string> heads = headsFor(server, "/page");
    EXPECT_EQ(headerValues(heads.back(), "Referer"), std::vector<std::string>{});
}

// The button of `widget`, or of a widget inside it, whose text is `text`, as a person finds it.
GtkWidget* buttonLabelled(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_BUTTON(widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        if (label && label == text) return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* each = children; each && !found; each = each->next)
        found = buttonLabelled(GTK_WIDGET(each->data), text);
    g_list_free(children);
    return found;
}

// The lines of `text` from the one that starts with `from` up to the next that starts with
// `to` (or the end).
std::vector<std::string> linesBetween(const std::string& text, const std::string& from,
                                      const std::string& to) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && !to.empty() && line.rfind(to, 0) == 0) break;
        if (line.rfind(from, 0) == 0) inside = true;
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The request head's lines, without their CR, as "What was sent" writes them (see escapedBytes).
std::vector<std::string> headLines(const std::string& head) {
    std::vector<std::string> lines;
    std::istringstream in(head);
    for (std::string line; std::getline(in, line) && line != "\r";)
        lines.push_back(escapedBytes(line.substr(0, line.find('\r'))));
    return lines;
}

// "Every header" shows each request as curl -v shows one it sends: each line of it is a line the
// server received. "Copy as curl" copies the spoof's own request as a command that a shell runs
// as it is, referrer and all: curl then sends the same Referer, Sec-Fetch-* headers, User-Agent
// and Accept as the spoof's request did, and no word of the referrer is run.
TEST_F(SpoofWindow, EveryHeaderIsWhatWasSentAndCopyAsCurlSendsItAgain) {
    open();
    LoopbackHttpServer server;
    server.addRedirect("/start", 302, server.url("/landed"));
    const std::string referrer =
        "http://chosen.example/it's/$(touch ran)/`touch ran`/\"q\"/a\\b;touch ran/from.html";
    // A query curl would read as patterns.
    const std::string start = "/start?a=[1]&b={2}";
    spoof(server.url(start), referrer);
    ASSERT_EQ(onlyReferer(server, start), referrer);

    pressKey(window_->window, GDK_KEY_i, GDK_CONTROL_MASK);
    GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(window_->sent)));
    GtkWidget* everyHeader = buttonLabelled(popover, "Every header");
    GtkWidget* copy = buttonLabelled(popover, "Copy as curl");
    ASSERT_NE(everyHeader, nullptr);
    ASSERT_NE(copy, nullptr);
    const std::string summary = sentShown(window_);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(everyHeader), TRUE);
    const std::string shown = sentShown(window_);
    // It adds each request's lines, and a note of what they leave out, to what it said.
    std::string besidesRequests;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("   > ", 0) != 0) besidesRequests += line + "\n";
    EXPECT_EQ(besidesRequests, summary + "\n" + kSentHeadersNote + "\n");
    const struct {
        const char* path;
        const char *from, *to;
    } hops[] = {{start.c_str(), "1. ", "2. "}, {"/landed", "2. ", ""}};
    for (const auto& hop : hops) {
        SCOPED_TRACE(hop.path);
        const std::vector<std::string> heads = headsFor(server, hop.path);
        ASSERT_EQ(heads.size(), 1u);
        const std::vector<std::string> received = headLines(heads.front());
        std::vector<std::string> listed;
        for (const std::string& line : linesBetween(shown, hop.from, hop.to))
            if (line.rfind("   > ", 0) == 0) listed.push_back(line.substr(5));
        ASSERT_GT(listed.size(), 5u) << shown;
        EXPECT_EQ(listed.front(), received.front());
        for (const std::string& line : listed)
            EXPECT_NE(std::find(received.begin(), received.end(), line), received.end())
                << line << " was not received:\n"
                << heads.front();
        for (const char* name : {"Referer", "User-Agent", "Accept", "Sec-Fetch-Site",
                                 "Sec-Fetch-Mode", "Sec-Fetch-Dest", "Host"})
            EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                    [&](const std::string& line) {
                                        return line.rfind(std::string(name) + ": ", 0) == 0;
                                    }),
                      1)
                << name;
    }

    ASSERT_TRUE(gtk_widget_get_sensitive(copy));
    gtk_button_clicked(GTK_BUTTON(copy));
    // The button says it has copied, until the popover closes.
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(copy)), "Copied");
    gchar* copied = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(copied, nullptr);
    const std::string command = copied;
    g_free(copied);
    TempFolder folder;
    const char* shell[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    gint status = -1;
    gchar* errors = nullptr;
    ASSERT_TRUE(g_spawn_sync(folder.path().c_str(), const_cast<gchar**>(shell), nullptr,
                             G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &errors,
                             &status, nullptr));
    const std::string said = errors ? errors : "";
    g_free(errors);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command << "\n" << said;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{}) << command;

    const std::vector<std::string> heads = headsFor(server, start);
    ASSERT_EQ(heads.size(), 2u) << command;
    const std::string &spoofed = heads[0], &again = heads[1];
    EXPECT_EQ(requestTarget(again), requestTarget(spoofed));
    for (const char* name :
         {"Referer", "Sec-Fetch-Site", "Sec-Fetch-Mode", "Sec-Fetch-Dest", "Sec-Fetch-User",
          "User-Agent", "Accept", "Upgrade-Insecure-Requests"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(headerValues(again, name), headerValues(spoofed, name)) << command;
    }
    EXPECT_EQ(headerValues(again, "Referer"), std::vector<std::string>{referrer});

    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_TRUE(waitUntil(
        [&] { return std::string(gtk_button_get_label(GTK_BUTTON(copy))) == "Copy as curl"; },
        kTestWait, runGlibEvents));
}

// A reload of the spoof's page, by each of the window's ways to it, is the spoof again: every
// request of its chain carries the Referer and a click's Sec-Fetch-Site once more, as the first
// load's did, and "What was sent" lists the reload's requests as the spoof's. A reload of a page
// the user went on to is WebKit's own.
TEST_F(SpoofWindow, AReloadOfTheSpoofIsTheSpoofAgain) {
    open();
    LoopbackHttpServer server;
    server.addRedirect("/start", 302, server.url("/landed"));
    spoof(server.url("/start"), kChosen);
    const std::string firstSite = onlyHeader(server, "/landed", "Sec-Fetch-Site");
    ASSERT_EQ(firstSite, "cross-site");
    const std::string shownFirst = sentShown(window_);

    const struct {
        const char* way;
        std::function<void()> reload;
    } ways[] = {
        {"F5", [&] { pressKey(window_->window, GDK_KEY_F5, GdkModifierType(0)); }},
        {"Ctrl+R", [&] { pressKey(window_->window, GDK_KEY_r, GDK_CONTROL_MASK); }},
        {"the toolbar's button", [&] { gtk_button_clicked(GTK_BUTTON(window_->reloadStop)); }},
        {"the page's menu", [&] { chooseReloadInPageMenu(); }},
    };
    size_t loads = 1;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        way.reload();
        ++loads;
        ASSERT_TRUE(waitUntil(
            [&] {
                return headsFor(server, "/landed").size() == loads && window_->spoof->log().done();
            },
            kTestWait, runGlibEvents));
        for (const char* path : {"/start", "/landed"}) {
            const std::vector<std::string> heads = headsFor(server, path);
            ASSERT_EQ(heads.size(), loads) << path;
            EXPECT_EQ(headerValues(heads.back(), "Referer"), std::vector<std::string>{kChosen})
                << heads.back();
            EXPECT_EQ(headerValues(heads.back(), "Sec-Fetch-Site"),
                      std::vector<std::string>{firstSite})
                << heads.back();
            // Every other header too, in the same order.
            EXPECT_EQ(heads.back(), heads.front());
        }
        EXPECT_EQ(sentShown(window_), shownFirst);
        // The page shown is the same one: the history has no page before it.
        EXPECT_FALSE(webkit_web_view_can_go_back(view_));
    }

    // A page the user went on to reloads as WebKit reloads it: the spoof is not made again.
    webkit_web_view_load_uri(view_, server.url("/later").c_str());
    ASSERT_TRUE(waitUntil(
        [&] {
            return headsFor(server, "/later").size() == 1 && !webkit_web_view_is_loading(view_);
        },
        kTestWait, runGlibEvents));
    pressKey(window_->window, GDK_KEY_F5, GdkModifierType(0));
    ASSERT_TRUE(waitUntil([&] { return headsFor(server, "/later").size() == 2; }, kTestWait,
                          runGlibEvents));
    EXPECT_EQ(headsFor(server, "/start").size(), loads);
    EXPECT_NE(sentShown(window_).find("later pages are not part of the spoof"), std::string::npos)
        << sentShown(window_);
}

// A page whose web process has no module of the helper's cannot tell the redirect's status, but
// the helper still follows it with the spoof's Referer.
TEST_F(SpoofWindow, WithoutTheModuleARedirectIsStillSpoofedThoughItsStatusIsUnknown) {
    open(PageModule::None);
    LoopbackHttpServer server, other;
    server.addRedirect("/start", 307, other.url("/landing"));
    spoof(server.url("/start"), kChosen);

    EXPECT_EQ(onlyReferer(server, "/start"), kChosen);
    EXPECT_EQ(onlyReferer(other, "/landing"), kChosen);
    const std::vector<SpoofHop>& hops = window_->spoof->log().hops;
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_TRUE(hops[0].redirected);
    EXPECT_EQ(hops[0].status, std::nullopt);
    EXPECT_EQ(hops[1].status, 200u);
    EXPECT_NE(sentShown(window_).find("Status: a redirect (its code is not known)"),
              std::string::npos)
        << sentShown(window_);
}

// F12 and Ctrl+Shift+I open WebKit's inspector for the page, in a window of its own.
TEST_F(SpoofWindow, TheInspectorOpensFromTheKeyboard) {
    open();
    LoopbackHttpServer server;
    spoof(server.url("/page"), kChosen);
    const struct {
        const char* keys;
        guint keyval;
        GdkModifierType modifiers;
    } shortcuts[] = {
        {"F12", GDK_KEY_F12, GdkModifierType(0)},
        {"Ctrl+Shift+I", GDK_KEY_I, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)}};
    for (const auto& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.keys);
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
        webkit_web_inspector_close(inspector);
        ASSERT_TRUE(waitUntil([&] { return !webkit_web_inspector_get_web_view(inspector); },
                              kTestWait, runGlibEvents));
        pressKey(window_->window, shortcut.keyval, shortcut.modifiers);
        // Its window: a top-level window of this process that holds the inspector's view.
        EXPECT_TRUE(waitUntil(
            [&] {
                WebKitWebViewBase* shown = webkit_web_inspector_get_web_view(inspector);
                if (!shown) return false;
                GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(shown));
                return top != window_->window && GTK_IS_WINDOW(top) && gtk_widget_get_mapped(top);
            },
            kTestWait, runGlibEvents));
    }
    EXPECT_EQ(headsFor(server, "/page").size(), 1u);  // the page was not loaded again
}

}  // namespace
}  // namespace quillo::test
