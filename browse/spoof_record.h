#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo {

// What a spoof's journey did, as the helper records it: the one shape behind a window's
// "What was sent", the helper's CheckSpoof answer and `quillo check`'s report. No GTK or Qt
// here: the helper fills it in, Quillo reads it back from the answer (see spoof_checker.h).
//
// A journey is the spoof's request and its server redirects (each carrying the spoofed Referer),
// then every navigation of the main frame that no person started once a page had come (a meta
// refresh, a script's, a form a script submits, and their own server redirects), up to where it
// settles: its page has loaded and nothing moved it on for a quiet time.

// How a request of the journey was reached.
enum class HopKind {
    Target,       // the spoof's own first request
    Redirect,     // a server's redirect of the request before
    MetaRefresh,  // the page's <meta http-equiv="refresh"> (or Refresh header)
    Script,       // a script of the page (location, a link it clicked)
    Form,         // a form the page submitted
};

// The word a report writes for `kind` ("target", "redirect", "meta refresh", "script", "form"),
// and back; nothing for a word that is none of them.
const char* hopKindWord(HopKind kind);
std::optional<HopKind> hopKindOf(std::string_view word);

// A request's or an answer's headers, each name and value, in their order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request of a spoof's journey, as it was sent and as far as the answer is known.
struct SpoofHop {
    std::string method;
    std::string address;
    // The Referer value set on the request, byte for byte; none when it carried no Referer.
    std::optional<std::string> referer;
    // The answer's status and Referrer-Policy. A redirect's are known only from the helper's
    // module in the web process; without it, a redirected hop has none.
    std::optional<unsigned> status;
    std::optional<std::string> referrerPolicy;
    bool redirected = false;
    // The Sec-Fetch-Site the request carried, as the helper's module saw it sent; none when it
    // carried none (WebKit sends it only to a secure or loopback address) or is not known.
    std::optional<std::string> fetchSite;
    HopKind reachedBy = HopKind::Target;
    std::optional<unsigned> delayMs;  // a meta refresh's own delay
    std::optional<unsigned> timeMs;   // when it was sent, from the journey's start
    // Every header the request carried, as WebKit handed it to its network process (which adds
    // the connection's own as it sends it: see sentHeadersNote in hop_text.h), whole or not at
    // all: none when not known, or when it had more than kHeadersKept or a value longer than
    // kAddressLimit. The helper's window shows them; the record of a check's answer does not
    // carry them (its resources do: see ResourceExchange).
    std::optional<HttpHeaders> sentHeaders{};
};

// One request of the view's, a document's or any resource's, as WebKit sent it and as far as the
// answer came (with a check's HAR: see quillo check --har). A redirect ends one exchange and starts
// the next.
struct ResourceExchange {
    using Headers = HttpHeaders;
    std::string method;
    std::string address;
    Headers requestHeaders;          // as WebKit sent them, as far as it tells them
    bool document = false;           // the main frame's: a request of the journey
    long long startedAt = 0;         // Unix time, in milliseconds
    std::optional<unsigned> status;  // none: no answer came
    Headers responseHeaders;
    std::string mimeType;
    long long contentLength = 0;        // as the answer said; 0 when it did not
    std::optional<unsigned> waitMs;     // from the request to its answer's head
    std::optional<unsigned> receiveMs;  // from the answer's head to its end
    std::optional<std::string> error;   // why it did not end
};

// Each request of the journey, then the page it settled on, or why it did not. Each optional is
// empty where the helper does not know.
struct SpoofRecord {
    std::vector<SpoofHop> hops;
    std::optional<std::string> finalAddress;  // where the journey settled
    std::optional<unsigned> status;           // that page's
    // The document.referrer of the spoof's page, the first the journey came to, which the
    // spoofed Referer reached; and whether it names the Referer that page's request carried (see
    // referrerNamedBy), none while it is not known.
    std::optional<std::string> documentReferrer;
    std::optional<bool> referrerMatches;
    // The document.referrer of the page the journey settled on, when that is not the spoof's
    // page (the journey moved on by itself).
    std::optional<std::string> landingDocumentReferrer;
    std::optional<std::string> title;
    // The landed page's visible text (its body's innerText, cut at kVisibleTextLimit bytes), and
    // the names of the cookies its session holds once it has loaded, sorted: what a comparison
    // of two loads of one page looks at beside the picture.
    std::optional<std::string> visibleText;
    std::optional<std::vector<std::string>> cookieNames;
    std::optional<std::string> error;  // why the load failed, or why it never started
    bool timedOut = false;
    // Every request of the view, in the order they started, when they were asked for (at most
    // kResourcesKept).
    std::optional<std::vector<ResourceExchange>> resources;
};

// The keys of the record in the CheckSpoof answer and in report.json (see
// org.quillo.Browser1.xml): the same words in both.
namespace record_key {
inline constexpr char kHops[] = "hops";
inline constexpr char kMethod[] = "method";
inline constexpr char kAddress[] = "address";
inline constexpr char kStatus[] = "status";
inline constexpr char kReferer[] = "referer";
inline constexpr char kFetchSite[] = "sec_fetch_site";
inline constexpr char kReferrerPolicy[] = "referrer_policy";
inline constexpr char kReachedBy[] = "reached_by";
inline constexpr char kDelayMs[] = "delay_ms";
inline constexpr char kTimeMs[] = "time_ms";
inline constexpr char kLandingDocumentReferrer[] = "landing_document_referrer";
inline constexpr char kResources[] = "resources";
inline constexpr char kRequestHeaders[] = "request_headers";
inline constexpr char kDocument[] = "document";
inline constexpr char kStartedAt[] = "started_at";
inline constexpr char kResponseHeaders[] = "response_headers";
inline constexpr char kMimeType[] = "mime_type";
inline constexpr char kContentLength[] = "content_length";
inline constexpr char kWaitMs[] = "wait_ms";
inline constexpr char kReceiveMs[] = "receive_ms";
inline constexpr char kFinalAddress[] = "final_address";
inline constexpr char kDocumentReferrer[] = "document_referrer";
inline constexpr char kReferrerMatches[] = "referrer_matches";
inline constexpr char kTitle[] = "title";
inline constexpr char kVisibleText[] = "visible_text";
inline constexpr char kCookieNames[] = "cookie_names";
inline constexpr char kError[] = "error";
inline constexpr char kTimedOut[] = "timed_out";
}  // namespace record_key

// How much a record keeps of what a page hands back, in bytes: a page decides how long its
// title, text, addresses and cookies are, and none of it may make an answer or a report
// unbounded. A text that was cut ends in a mark that says so (see cappedText).
inline constexpr size_t kVisibleTextLimit = 65536;
inline constexpr size_t kTitleLimit = 4096;
inline constexpr size_t kAddressLimit = 16384;  // each address: of a hop, the landing, the referrer
inline constexpr size_t kHeaderValueLimit = 1024;  // a Referrer-Policy, a Sec-Fetch-Site
inline constexpr size_t kErrorLimit = 4096;
inline constexpr size_t kCookieNameLimit = 256;
inline constexpr size_t kCookieNamesKept = 100;  // then one more name: "... and N more"
inline constexpr size_t kResourcesKept = 1000;
inline constexpr size_t kHeadersKept = 100;                    // of one request or answer
inline constexpr size_t kResourceBytesKept = 4 * 1024 * 1024;  // of all their texts

// `text` as a record keeps it: whole when it has at most `limit` bytes; else cut at a UTF-8
// character's start at or before `limit`, followed by " ... (cut at <limit>)".
std::string cappedText(std::string text, size_t limit);

// The cookie names as a record keeps them: each capped at kCookieNameLimit, the first
// kCookieNamesKept of them, then "... and N more" when there are more.
std::vector<std::string> cappedCookieNames(std::vector<std::string> names);

// The one rule for "document.referrer names the Referer sent", for the window and the report
// alike. A browser writes an address in its own form (see browserForm in web_address.h). So the
// two match when they are the same bytes, or both are web addresses that are the same in that
// form ("https://R.example" sent,
// "https://r.example/" read). A referrer that is no web address (words, an empty one) matches
// only the same bytes.
bool referrerNamedBy(std::string_view sent, std::string_view documentReferrer);

}  // namespace quillo
