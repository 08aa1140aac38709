/*
 * Records a spoof's journey in its SpoofLog as the view's navigation reports it. Each request
 * becomes a hop, and later steps fill in the latest hop: what was sent, the redirect answer, the
 * landed response. The stage moves Loading, Landed, Settling, Done, or goes through Failed and
 * FailurePageShown. Most steps first check the stage or the latest hop's address and do nothing
 * when it does not match, so late or stray reports leave the log as it is. Text from the page is
 * capped with the record's limits, and most changes tell the watchers.
 */
#include "browse/quillo_browser/spoof_log.h"

#include <algorithm>

#include "browse/http_names.h"

namespace quillo {
namespace {

// startedAt and g_get_monotonic_time are in microseconds, so a difference of 2,500,000 gives 2500
// ms.
unsigned sinceStart(const SpoofLog& log) {
    return static_cast<unsigned>((g_get_monotonic_time() - log.startedAt) / 1000);
}

}  // namespace

// The counter is raised before use, so the first id is 1 and each later add gets a new one.
LogWatchers::Id LogWatchers::add(std::function<void()> told) {
    watchers_.emplace_back(++last_, std::move(told));
    return last_;
}

// An id that is not there leaves the list unchanged.
void LogWatchers::remove(Id id) {
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                                   [id](const auto& watcher) { return watcher.first == id; }),
                    watchers_.end());
}

// The ids are taken first and each is looked up again before it runs, because a watcher may add or
// remove watchers while the loop is under way. One removed before its turn is skipped, and one
// added during this round is not told until the next.
void LogWatchers::tell() {
    std::vector<Id> ids;
    for (const auto& watcher : watchers_) ids.push_back(watcher.first);
    for (const Id id : ids) {
        const auto found = std::find_if(watchers_.begin(), watchers_.end(),
                                        [id](const auto& watcher) { return watcher.first == id; });
        if (found == watchers_.end()) continue;
        // A copy: the watcher may take itself off while it runs.
        const std::function<void()> told = found->second;
        told();
    }
}

void logSpoofStart(SpoofLog& log) {
    // Only the SpoofRecord part is reset; the watchers stay, so whoever follows the log keeps
    // following the new journey.
    static_cast<SpoofRecord&>(log) = SpoofRecord{};
    log.navigatedAway = false;
    log.stage = SpoofLog::Stage::Loading;
    log.startedAt = g_get_monotonic_time();
}

void logHop(SpoofLog& log, WebKitURIRequest* request, HopKind kind) {
    SpoofHop hop;
    const char* method = webkit_uri_request_get_http_method(request);
    // A request that names no method is logged as GET.
    hop.method = method ? method : "GET";
    hop.address = cappedText(webkit_uri_request_get_uri(request), kAddressLimit);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (const char* referer =
            headers ? soup_message_headers_get_one(headers, kRefererHeader) : nullptr)
        hop.referer = referer;
    hop.reachedBy = kind;
    hop.timeMs = sinceStart(log);
    // The same load started again (see spoof_view.h) is the same request, not another hop.
    if (!log.hops.empty() && !log.hops.back().redirected && !log.hops.back().status &&
        log.hops.back().address == hop.address) {
        // A restarted load keeps the time of its first start.
        hop.timeMs = log.hops.back().timeMs;
        log.hops.back() = std::move(hop);
    } else {
        log.hops.push_back(std::move(hop));
    }
    log.watchers.tell();
}

void logMovedOn(SpoofLog& log, const std::string& method, const std::string& address, HopKind kind,
                std::optional<unsigned> delayMs) {
    SpoofHop hop;
    // An empty method is logged as GET.
    hop.method = method.empty() ? "GET" : method;
    hop.address = cappedText(address, kAddressLimit);
    hop.reachedBy = kind;
    hop.delayMs = delayMs;
    hop.timeMs = sinceStart(log);
    log.hops.push_back(std::move(hop));
    // A move the page makes puts the journey back to Loading, even from Settling. A settle still
    // pending then does nothing, since logSettled needs Settling.
    log.stage = SpoofLog::Stage::Loading;
    log.watchers.tell();
}

void logFetchSite(SpoofLog& log, const std::string& address, std::optional<std::string> site) {
    // The address is capped the same way the hop's was, so a long address still matches. A report
    // for any request but the latest is dropped.
    if (log.hops.empty() || log.hops.back().address != cappedText(address, kAddressLimit)) return;
    if (site) site = cappedText(std::move(*site), kHeaderValueLimit);
    log.hops.back().fetchSite = std::move(site);
    log.watchers.tell();
}

void logSentHeaders(SpoofLog& log, const std::string& address, std::optional<HttpHeaders> headers) {
    // Only the first report for the latest request is kept; later ones for it are ignored.
    if (log.hops.empty() || log.hops.back().sentHeaders ||
        log.hops.back().address != cappedText(address, kAddressLimit))
        return;
    log.hops.back().sentHeaders = std::move(headers);
    log.watchers.tell();
}

void logSent(SpoofLog& log, std::optional<std::string> referer, std::optional<std::string> site) {
    if (log.hops.empty()) return;
    SpoofHop& sent = log.hops.back();
    // Both values are overwritten: a nullopt clears what logHop took from the request.
    sent.referer =
        referer ? std::optional(cappedText(std::move(*referer), kAddressLimit)) : std::nullopt;
    sent.fetchSite =
        site ? std::optional(cappedText(std::move(*site), kHeaderValueLimit)) : std::nullopt;
    log.watchers.tell();
}

void logRedirect(SpoofLog& log, std::optional<unsigned> status,
                 std::optional<std::string> referrerPolicy) {
    if (log.hops.empty()) return;
    SpoofHop& hop = log.hops.back();
    // Marking the hop as redirected makes the next logHop for the same address a new hop rather
    // than a restart of this one.
    hop.redirected = true;
    hop.status = status;
    if (referrerPolicy) referrerPolicy = cappedText(std::move(*referrerPolicy), kHeaderValueLimit);
    hop.referrerPolicy = std::move(referrerPolicy);
    log.watchers.tell();
}

void logFailure(SpoofLog& log, const std::string& why) {
    // Only the first failure while loading counts; one after landing, or a second one, is ignored.
    if (log.stage != SpoofLog::Stage::Loading) return;
    log.stage = SpoofLog::Stage::Failed;
    log.error = cappedText(why, kErrorLimit);
    log.watchers.tell();
}

void logUnsettled(SpoofLog& log, const std::string& why) {
    // From any stage but Done, including Failed, the log ends with `why` as its error.
    if (log.done()) return;
    log.stage = SpoofLog::Stage::Done;
    log.error = cappedText(why, kErrorLimit);
    log.watchers.tell();
}

void logLanding(WebKitWebView* view, SpoofLog& log) {
    log.stage = SpoofLog::Stage::Landed;
    if (const char* uri = webkit_web_view_get_uri(view))
        log.finalAddress = cappedText(uri, kAddressLimit);
    // Cleared first, so a page with no response, or a status of 0, leaves no status.
    log.status.reset();
    WebKitWebResource* page = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
    if (response && !log.hops.empty()) {
        SpoofHop& last = log.hops.back();
        // A status code of 0 (no HTTP status) is not recorded.
        if (const guint status = webkit_uri_response_get_status_code(response)) {
            last.status = status;
            log.status = status;
        }
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        if (const char* policy =
                headers ? soup_message_headers_get_list(headers, kReferrerPolicyHeader) : nullptr)
            last.referrerPolicy = cappedText(policy, kHeaderValueLimit);
    }
    log.watchers.tell();
}

void logDocumentReferrer(SpoofLog& log, std::optional<std::string> referrer, bool first) {
    // With no referrer read, nothing changes and nobody is told.
    if (!referrer) return;
    if (!first) {
        log.landingDocumentReferrer = std::move(referrer);
    } else {
        log.documentReferrer = std::move(referrer);
        // The Referer the last hop sent (empty when it sent none) is compared with the page's
        // document.referrer.
        if (!log.hops.empty())
            log.referrerMatches =
                referrerNamedBy(log.hops.back().referer.value_or(""), *log.documentReferrer);
    }
    log.watchers.tell();
}

void logPageRead(SpoofLog& log, PageRead read) {
    // The page is read only once it has landed, and only once.
    if (log.stage != SpoofLog::Stage::Landed) return;
    log.title = std::move(read.title);
    log.visibleText = std::move(read.visibleText);
    log.stage = SpoofLog::Stage::Settling;
    log.watchers.tell();
}

void logSettled(SpoofLog& log, std::vector<std::string> cookieNames) {
    if (log.stage != SpoofLog::Stage::Settling) return;
    log.cookieNames = std::move(cookieNames);
    log.stage = SpoofLog::Stage::Done;
    log.watchers.tell();
}

void logNavigatedAway(SpoofLog& log) {
    // Only the first navigation away counts.
    if (log.navigatedAway) return;
    log.navigatedAway = true;
    // The journey ends where it was: before its page came, it never landed.
    if (log.stage != SpoofLog::Stage::Failed && log.stage != SpoofLog::Stage::FailurePageShown)
        log.stage = SpoofLog::Stage::Done;
    log.watchers.tell();
}

void logFailurePageCommitted(SpoofLog& log) {
    // The watchers are not told here; they are told when the failure page has loaded.
    if (log.stage == SpoofLog::Stage::Failed) log.stage = SpoofLog::Stage::FailurePageShown;
}

void logFailurePageLoaded(SpoofLog& log) {
    if (log.stage != SpoofLog::Stage::FailurePageShown) return;
    log.stage = SpoofLog::Stage::Done;
    log.watchers.tell();
}

}  // namespace quillo
