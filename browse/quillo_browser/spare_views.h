#pragma once

#include <webkit2/webkit2.h>

#include <deque>

#include "browse/quillo_browser/web_context.h"

namespace quillo {

// Web views kept ready, unseen, for the next spoofs (two, so that spoofs pressed back to back
// find one too): each with its own web context (see web_context.h), its web process and the
// network process already started, so a spoof that comes in to a running helper is not held up
// while WebKit starts them. They are in no window, so they neither show nor keep the helper
// running. The helper's application holds the one pool.
// A new web view for a spoof, with a web context (a session) of its own (see web_context.h),
// not yet loaded; the caller owns the returned reference.
WebKitWebView* newSpoofView(NetworkProcesses network);

class SparePool {
public:
    // `network`: how the views it makes share network processes.
    explicit SparePool(NetworkProcesses network) : network_(network) {}
    ~SparePool() { drop(); }
    SparePool(const SparePool&) = delete;
    SparePool& operator=(const SparePool&) = delete;

    // The readiest spare if there is one, else a new view; the caller owns the returned
    // reference and puts the view in a window. Either way the pool is topped up once the main
    // loop is idle.
    WebKitWebView* take();

    // Keeps the pool full from now on: readies the missing spares, one after another, once the
    // main loop is idle. Only a helper that serves later spoofs (the owner of its name) does;
    // until then take() makes a new view and readies none.
    void fill();

    // Drops the spares and stops preparing them, as the helper ends.
    void drop();

    // A new view, made as this pool's spares are; the caller owns the returned reference.
    WebKitWebView* newView() const { return newSpoofView(network_); }

private:
    void topUp();
    void leave(std::deque<WebKitWebView*>::iterator spare);
    void takenViewGone(WebKitWebView* view);
    static gboolean prepareSpare(gpointer pool);
    static void startScriptDone(GObject* view, GAsyncResult*, gpointer pool);
    static void spareProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                 SparePool* pool);

    NetworkProcesses network_;
    std::deque<WebKitWebView*> spares_;  // the oldest, readiest first
    WebKitWebView* starting_ = nullptr;  // the spare whose web process has not answered yet
    guint prepareSource_ = 0;
    bool filling_ = false;  // see fill
};

}  // namespace quillo
