#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

// What the helper reads of a view's page, each in a script world of its own, so that a page's
// script that redefines document.referrer (or title) in its own world changes nothing there.
// Each text is cut to the record's limits (see browse/spoof_record.h), and sliced in the page
// first, so that a page's endless title is never carried over whole. The view is held until each
// answer has come (see view_hold.h); `then` is told the answer, never when `cancellable` was
// cancelled meanwhile.

struct PageRead {
    std::optional<std::string> documentReferrer;
    std::optional<std::string> title;
    std::optional<std::string> visibleText;  // the body's innerText
    // The content of the page's <meta http-equiv="refresh"> ("2; url=/next"), if it has one.
    std::optional<std::string> refresh;
};

// The page's document.referrer alone: read once the page is committed, before a script of its
// own can move it on.
void readDocumentReferrer(WebKitWebView* view, GCancellable* cancellable,
                          std::function<void(std::optional<std::string>)> then);

// Once the page has loaded: its document.referrer, title, visible text and refresh.
void readLoadedPage(WebKitWebView* view, GCancellable* cancellable,
                    std::function<void(PageRead)> then);

// The names of the cookies the page's session holds (its own, as each view's is), sorted, as the
// record keeps them.
void readCookieNames(WebKitWebView* view, GCancellable* cancellable,
                     std::function<void(std::vector<std::string>)> then);

}  // namespace quillo
