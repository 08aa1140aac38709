// A spoof window's page cannot write or remove a file: every download it starts, whatever way,
// is refused before any file is chosen, and the window says so. In this process, with a home
// folder and a download folder of the test's own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <string>

#include "browse/quillo_browser/browser_window.h"
#include "browse/quillo_browser/spoof_view.h"
#include "browse/quillo_browser/web_context.h"
#include "tests/support/http_head.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_display.h"

namespace quillo::test {
namespace {

const char kAttachment[] = "Content-Disposition: attachment; filename=\"important.txt\"\r\n";
const char kFreshAttachment[] = "Content-Disposition: attachment; filename=\"fresh.txt\"\r\n";

class DownloadRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before GLib first reads them: WebKit's own choice of a file would be made there.
        ASSERT_TRUE(home_.isValid());
        const std::string home = home_.path().toStdString();
        makeTestHome(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        // GTK's and the fonts' own caches go elsewhere: the home folder holds only what a page
        // could reach.
        ASSERT_TRUE(caches_.isValid());
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            ::setenv(variable, caches_.path().toUtf8().constData(), 1);
        g_reload_user_special_dirs_cache();
    }
    void SetUp() override {
        display_.exportToEnvironment();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        before_ = filesBelow(home_.path().toStdString());
    }
    void TearDown() override {
        if (window_) gtk_widget_destroy(window_->window);
    }

    // Opens a spoof window on a spoof's own context; each download the page starts is counted
    // once it has ended.
    void open() {
        WebKitSettings* settings = newSpoofSettings();
        WebKitWebContext* context = newSpoofContext(NetworkProcesses::Shared);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                             "web-context", context, nullptr));
        g_signal_connect(context, "download-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, int* ended) {
                             const auto end = +[](WebKitDownload*, int* ended) { ++*ended; };
                             g_signal_connect(download, "finished", G_CALLBACK(end), ended);
                         }),
                         &ended_);
        g_object_unref(context);
        g_object_unref(settings);
        window_ = newBrowserWindow(view_);
        showBrowserWindow(window_);
    }

    std::string notice() const {
        return gtk_widget_get_visible(window_->notice)
                   ? gtk_label_get_text(GTK_LABEL(window_->noticeText))
                   : "";
    }

    static QTemporaryDir home_, caches_;
    XvfbDisplay display_;
    WebKitWebView* view_ = nullptr;
    BrowserWindow* window_ = nullptr;
    std::map<std::string, std::string> before_;
    int ended_ = 0;
};

QTemporaryDir DownloadRefusal::home_, DownloadRefusal::caches_;

TEST_F(DownloadRefusal, NoWayOfStartingADownloadWritesOrRemovesAFile) {
    LoopbackHttpServer server;
    server.addPage("/existing", "bytes of the page's choosing\n", "200 OK", kAttachment);
    server.addPage("/fresh", "bytes of the page's choosing\n", "200 OK", kFreshAttachment);
    server.addRedirect("/moved", 302, server.url("/existing"));
    server.addPage("/link",
                   "<!DOCTYPE html><title>Link</title><a id=a href=\"/existing\" download>get</a>"
                   "<script>document.getElementById('a').click()</script>");
    server.addPage("/page", "<!DOCTYPE html><title>Page</title>");
    const struct {
        const char* name;
        std::string target;
        std::string later;  // an address the user goes on to once the spoof has landed
        std::string shown;  // what the notice names
    } cases[] = {
        {"an attachment of a name that exists", server.url("/existing"), "",
         server.url("/existing")},
        {"an attachment of a new name", server.url("/fresh"), "", server.url("/fresh")},
        {"a redirect to an attachment", server.url("/moved"), "", server.url("/existing")},
        {"a download link the page clicks", server.url("/link"), "", server.url("/existing")},
        {"a download the user goes on to", server.url("/page"), server.url("/fresh"),
         server.url("/fresh")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        window_->spoof->startSpoof(c.target, "http://r.example/");
        if (!c.later.empty()) {
            ASSERT_TRUE(
                waitUntil([&] { return window_->spoof->log().done(); }, kTestWait, runGlibEvents));
            webkit_web_view_load_uri(view_, c.later.c_str());
        }
        ASSERT_TRUE(waitUntil([&] { return ended_ == 1; }, kTestWait, runGlibEvents));
        EXPECT_EQ(notice(),
                  "Not saved: " + c.shown + ". Quillo's browser does not save downloads.");
        EXPECT_EQ(filesBelow(home_.path().toStdString()), before_);
        gtk_widget_destroy(window_->window);
        window_ = nullptr;
        ended_ = 0;
    }
}

}  // namespace
}  // namespace quillo::test
