#include "browse/quillo_browser/spoof_check.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browse/quillo_browser/check_picture.h"
#include "browse/quillo_browser/downloads.h"
#include "browse/quillo_browser/helper_settings.h"
#include "browse/quillo_browser/record_variant.h"
#include "browse/quillo_browser/resource_log.h"
#include "browse/quillo_browser/spoof_view.h"
#include "browse/quillo_browser/view_hold.h"
#include "browse/web_address.h"

namespace quillo {
namespace {

constexpr char kEmptyTarget[] = "There is no address to load.";
constexpr char kNotWeb[] = "Only http and https addresses are checked.";
constexpr char kProcessEnded[] = "The process that showed the page has ended.";
constexpr char kDownload[] = "The address is a download, which is not saved.";
constexpr char kNoAnswer[] = "The page did not answer in time.";
constexpr char kNoPicture[] = "No picture could be taken of the page.";
constexpr char kAbandoned[] = "The check was abandoned: its caller has gone.";

// What a check returns: the report (sunk) and the picture.
struct CheckAnswer {
    GVariant* report;
    GBytes* png;
};

void freeAnswer(gpointer data) {
    auto* answer = static_cast<CheckAnswer*>(data);
    g_variant_unref(answer->report);
    g_bytes_unref(answer->png);
    delete answer;
}

void holdApplication() {
    if (GApplication* application = g_application_get_default()) g_application_hold(application);
}

void releaseApplication() {
    if (GApplication* application = g_application_get_default()) g_application_release(application);
}

// The answer without a view: nothing was loaded.
void answerUnloaded(const CheckDone& done, const char* why) {
    SpoofRecord nothing;
    nothing.error = why;
    g_autoptr(GBytes) none = g_bytes_new(nullptr, 0);
    done(recordVariant(nothing), none);
}

}  // namespace

// One check under way: the task's data, freed with the task once its last answer has come.
class SpoofChecks::Check {
public:
    // Starts the check; the task it makes holds it from then on.
    static void start(SpoofChecks& checks, const std::string& caller, const Spoof& spoof,
                      CheckWaits waits, CheckDone done, CheckSettling settling);

    // Ends the check now with what its log holds, and a picture that says why there is none.
    void giveUp(const char* why);

    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;
    ~Check();

private:
    Check(SpoofChecks& checks, guint loadMs, CheckDone done, CheckSettling settling);
    // Takes the view the check loads its page in, as it comes.
    void attach(CheckViews::Slot slot, bool resources);

    void takeSnapshot();
    // Answers with `png`, which it takes over.
    void end(GBytes* png);

    static void taskDone(GObject*, GAsyncResult* result, gpointer);
    static void snapshotTaken(GObject* view, GAsyncResult* result, gpointer task);
    // Answers with the snapshot's PNG, which it takes over; a placeholder when there is none.
    void pictureEncoded(GBytes* png);
    static gboolean loadWaitPassed(gpointer check);
    static gboolean deadlinePassed(gpointer check);

    // Handlers, named after the signal they handle.
    static void webViewWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                            Check* check);
    static gboolean webViewScriptDialog(WebKitWebView*, WebKitScriptDialog*, Check*);
    static gboolean webViewPrint(WebKitWebView*, WebKitPrintOperation*, Check*);
    static gboolean webViewAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, Check*);
    static gboolean webViewPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, Check*);
    static gboolean webViewRunFileChooser(WebKitWebView*, WebKitFileChooserRequest*, Check*);
    static void webContextDownloadStarted(WebKitWebContext*, WebKitDownload*, Check* check);

    SpoofChecks& checks_;
    GTask* task_ = nullptr;  // not held: it holds this; answered once, by end()
    CheckViews::Slot slot_;  // never shown on a screen; none until it has come
    WebKitWebView* view_ =
        nullptr;                  // held as well, until the main loop is back after the last answer
    SpoofView* spoof_ = nullptr;  // the view's
    CheckDone done_;
    CheckSettling settling_;  // told once, then let go of
    // The snapshot's; cancelled when the check ends, as is what the view's page was asked.
    GCancellable* cancellable_ = g_cancellable_new();
    guint loadTimer_ = 0;
    guint deadline_ = 0;
    LogWatchers::Id watch_ = 0;
    std::unique_ptr<ResourceLog> resources_;  // the view's every request, when asked for
    bool snapshotAsked_ = false;
    bool timedOut_ = false;
    bool ended_ = false;
    bool processEnded_ = false;
    bool clean_ = false;  // its page settled or failed within the wait: its view may be kept
    std::string endedBeforeItsView_;  // why, when it did
};

SpoofChecks::Check::Check(SpoofChecks& checks, guint loadMs, CheckDone done, CheckSettling settling)
    : checks_(checks), done_(std::move(done)), settling_(std::move(settling)) {
    // From the call on: a wait for the view counts too.
    loadTimer_ = g_timeout_add(loadMs, loadWaitPassed, this);
    deadline_ = g_timeout_add(loadMs + kCheckAnswerGraceMs, deadlinePassed, this);
}

void SpoofChecks::Check::attach(CheckViews::Slot slot, bool resources) {
    slot_ = slot;
    view_ = holdViewForAnswer(slot.view);
    spoof_ = &SpoofView::of(slot.view);
    if (resources) resources_ = std::make_unique<ResourceLog>(slot.view);
    const struct {
        const char* signal;
        GCallback handler;
    } handlers[] = {
        {"web-process-terminated", G_CALLBACK(webViewWebProcessTerminated)},
        {"script-dialog", G_CALLBACK(webViewScriptDialog)},
        {"print", G_CALLBACK(webViewPrint)},
        {"authenticate", G_CALLBACK(webViewAuthenticate)},
        {"permission-request", G_CALLBACK(webViewPermissionRequest)},
        {"run-file-chooser", G_CALLBACK(webViewRunFileChooser)},
    };
    for (const auto& h : handlers) g_signal_connect(view_, h.signal, h.handler, this);
    g_signal_connect(webkit_web_view_get_context(view_), "download-started",
                     G_CALLBACK(webContextDownloadStarted), this);
    watch_ = spoof_->log().watchers.add([this] {
        const SpoofLog& log = spoof_->log();
        if (log.stage == SpoofLog::Stage::Settling && settling_)
            std::exchange(settling_, nullptr)();
        if (log.done()) takeSnapshot();
    });
}

SpoofChecks::Check::~Check() {
    g_object_unref(cancellable_);
    resources_.reset();
    if (!view_) return;
    // From the main loop, once WebKit's answer that let go of this check has returned.
    struct Giving {
        CheckViews& views;
        CheckViews::Slot slot;
        bool clean;
    };
    // At the priority of the checks' own work: an idle one would wait while other views load,
    // and the next check would start a new view meanwhile.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            std::unique_ptr<Giving> giving(static_cast<Giving*>(data));
            giving->views.giveBack(giving->slot, giving->clean);
            return G_SOURCE_REMOVE;
        },
        new Giving{checks_.views_, slot_, clean_}, nullptr);
    releaseViewLater(view_);
}

void SpoofChecks::Check::start(SpoofChecks& checks, const std::string& caller, const Spoof& spoof,
                               CheckWaits waits, CheckDone done, CheckSettling settling) {
    holdApplication();
    // Cut, so that the deadline's sum cannot wrap round: it always comes after the wait.
    const guint loadMs = std::min(waits.loadMs, kMostCheckWaitMs);
    auto* check = new Check(checks, loadMs, std::move(done),
                            waits.settleMs > 0 ? std::move(settling) : nullptr);
    check->task_ = g_task_new(nullptr, nullptr, taskDone, nullptr);
    g_task_set_task_data(check->task_, check,
                         [](gpointer data) { delete static_cast<Check*>(data); });
    checks.running_.emplace(caller, check);
    // The view comes at once, or once one is ready; the task is held until then.
    checks.views_.take(
        [task = G_TASK(g_object_ref(check->task_)), spoof, waits, loadMs](CheckViews::Slot slot) {
            g_autoptr(GTask) held = task;
            auto* check = static_cast<Check*>(g_task_get_task_data(held));
            // Ended meanwhile (abandoned, say): the view goes back unused.
            if (check->ended_) return check->checks_.views_.giveBack(slot, true);
            check->attach(slot, waits.resources);
            // A meta refresh's own delay is waited for while the load's wait lasts.
            check->spoof_->startSpoof(spoof.target, spoof.referrer, waits.settleMs, loadMs);
        });
}

void SpoofChecks::Check::taskDone(GObject*, GAsyncResult* result, gpointer) {
    auto* check = static_cast<Check*>(g_task_get_task_data(G_TASK(result)));
    auto* answer = static_cast<CheckAnswer*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    check->done_(answer->report, answer->png);
    freeAnswer(answer);
}

// Answers the check, and ends its page: its web process goes at once, whatever its scripts are
// doing (a page that spins would otherwise keep a processor busy after the check).
void SpoofChecks::Check::end(GBytes* picture) {
    g_autoptr(GBytes) png = picture;
    if (ended_) return;
    ended_ = true;
    checks_.ended(this);
    if (loadTimer_) g_source_remove(loadTimer_);
    if (deadline_) g_source_remove(deadline_);
    loadTimer_ = deadline_ = 0;
    // Before its view came, nothing was loaded: the record says why it ended.
    SpoofLog unattached;
    SpoofLog& log = spoof_ ? spoof_->log() : unattached;
    log.watchers.remove(watch_);
    log.timedOut = timedOut_;
    if (!spoof_) log.error = endedBeforeItsView_;
    if (resources_) log.resources = resources_->exchanges();
    auto* answer = new CheckAnswer{g_variant_ref_sink(recordVariant(log)),
                                   static_cast<GBytes*>(g_steal_pointer(&png))};
    g_cancellable_cancel(cancellable_);
    if (view_) {
        g_signal_handlers_disconnect_by_data(view_, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view_), this);
        spoof_->cancelPageWork();
        if (!clean_) webkit_web_view_terminate_web_process(view_);
    }
    // The task's own reference goes with its answer; the answers still awaited hold theirs.
    GTask* task = task_;
    g_task_return_pointer(task, answer, freeAnswer);
    g_object_unref(task);
    releaseApplication();
}

void SpoofChecks::Check::giveUp(const char* why) {
    if (!spoof_) {
        endedBeforeItsView_ = why;
        return end(placeholderPng(why));
    }
    SpoofLog& log = spoof_->log();
    if (!log.error && !log.done()) log.error = why;
    end(placeholderPng(log.error.value_or(why)));
}

// The last step: whatever the view shows now. Later changes of the log are not waited for.
void SpoofChecks::Check::takeSnapshot() {
    if (snapshotAsked_ || ended_) return;
    if (!view_) return giveUp(kNoAnswer);
    snapshotAsked_ = true;
    spoof_->log().watchers.remove(watch_);
    if (loadTimer_) g_source_remove(loadTimer_);
    loadTimer_ = 0;
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_, snapshotTaken,
                                 g_object_ref(task_));
}

void SpoofChecks::Check::snapshotTaken(GObject* view, GAsyncResult* result, gpointer data) {
    g_autoptr(GTask) task = G_TASK(data);
    auto* check = static_cast<Check*>(g_task_get_task_data(task));
    g_autoptr(cairo_surface_t) surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (check->ended_) return;
    if (!surface) return check->pictureEncoded(nullptr);
    // Its page ended within the wait, by itself, and its process is there to take the next one.
    check->clean_ = !check->timedOut_ && !check->processEnded_ && check->spoof_->log().done();
    pngOfInThread(
        static_cast<cairo_surface_t*>(g_steal_pointer(&surface)),
        [](GObject*, GAsyncResult* result, gpointer data) {
            g_autoptr(GTask) task = G_TASK(data);
            auto* check = static_cast<Check*>(g_task_get_task_data(task));
            g_autoptr(GBytes) png = pngOfFinish(result);
            if (!check->ended_) check->pictureEncoded(static_cast<GBytes*>(g_steal_pointer(&png)));
        },
        g_steal_pointer(&task));
}

void SpoofChecks::Check::pictureEncoded(GBytes* picture) {
    g_autoptr(GBytes) png = picture;
    if (!png || g_bytes_get_size(png) == 0)
        return end(placeholderPng(spoof_->log().error.value_or(kNoPicture)));
    end(static_cast<GBytes*>(g_steal_pointer(&png)));
}

gboolean SpoofChecks::Check::loadWaitPassed(gpointer data) {
    auto* check = static_cast<Check*>(data);
    check->loadTimer_ = 0;
    check->timedOut_ = true;
    check->takeSnapshot();
    return G_SOURCE_REMOVE;
}

// The hard limit: the page has not let the check end (its script spins, or its process does
// not answer the snapshot).
gboolean SpoofChecks::Check::deadlinePassed(gpointer data) {
    auto* check = static_cast<Check*>(data);
    check->deadline_ = 0;
    check->timedOut_ = true;
    check->giveUp(kNoAnswer);
    return G_SOURCE_REMOVE;
}

void SpoofChecks::Check::webViewWebProcessTerminated(WebKitWebView*,
                                                     WebKitWebProcessTerminationReason,
                                                     Check* check) {
    check->processEnded_ = true;
    logFailure(check->spoof_->log(), kProcessEnded);
    // Nothing is left to draw; the snapshot's failure ends the check.
    check->takeSnapshot();
}

// No one is there to answer a dialog, so none is shown: alert, confirm and prompt are
// dismissed (confirm and beforeunload answered "no", prompt with nothing).
gboolean SpoofChecks::Check::webViewScriptDialog(WebKitWebView*, WebKitScriptDialog*, Check*) {
    return TRUE;
}

// Printing would open GTK's print dialog on the screen, and wait for it.
gboolean SpoofChecks::Check::webViewPrint(WebKitWebView*, WebKitPrintOperation*, Check*) {
    return TRUE;
}

// A page that asks for a password gets none: its load ends with the server's answer.
gboolean SpoofChecks::Check::webViewAuthenticate(WebKitWebView*,
                                                 WebKitAuthenticationRequest* request, Check*) {
    webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean SpoofChecks::Check::webViewPermissionRequest(WebKitWebView*,
                                                      WebKitPermissionRequest* request, Check*) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean SpoofChecks::Check::webViewRunFileChooser(WebKitWebView*,
                                                   WebKitFileChooserRequest* request, Check*) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

// The download itself is refused by the view's context (see downloads.h); a spoof whose
// address is one ends there.
void SpoofChecks::Check::webContextDownloadStarted(WebKitWebContext*, WebKitDownload* download,
                                                   Check* check) {
    if (webkit_download_get_web_view(download) != check->view_) return;
    SpoofLog& log = check->spoof_->log();
    if (log.stage != SpoofLog::Stage::Loading) return;
    logFailure(log, kDownload);
    check->takeSnapshot();
}

bool SpoofChecks::check(const std::string& caller, const Spoof& spoof, CheckWaits waits,
                        CheckDone done, CheckSettling settling) {
    if (underWay(caller) >= mostChecksPerCaller()) return false;
    if (spoof.target.empty()) {
        answerUnloaded(done, kEmptyTarget);
        return true;
    }
    // A check's report and picture may be handed on: a local file or another program's
    // address has no place in them.
    if (!isWebAddress(spoof.target)) {
        answerUnloaded(done, kNotWeb);
        return true;
    }
    Check::start(*this, caller, spoof, waits, std::move(done), std::move(settling));
    return true;
}

void SpoofChecks::ended(Check* check) {
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [check](const auto& each) { return each.second == check; });
    if (found != running_.end()) running_.erase(found);
}

void SpoofChecks::abandon(const std::string& caller) {
    std::vector<Check*> ending;
    const auto [first, last] = running_.equal_range(caller);
    for (auto each = first; each != last; ++each) ending.push_back(each->second);
    for (Check* check : ending) check->giveUp(kAbandoned);
}

void SpoofChecks::abandonAll() {
    std::vector<Check*> ending;
    for (const auto& each : running_) ending.push_back(each.second);
    for (Check* check : ending) check->giveUp(kAbandoned);
}

}  // namespace quillo
