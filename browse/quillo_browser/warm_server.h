#pragma once

namespace quillo {

// The helper's side of the warm socket (see browse/warm_socket.h): while this helper runs,
// later spoofs of the same user on the same display come in there and open as new windows
// here. It runs from the GTK main loop and never blocks it: reads are non-blocking, and each
// request is bounded in size (kMaxRequestBytes) and in time. A peer of another user is turned
// away unheard. Each request gets the same answer a launch socket would ("READY <pid>" or
// "ERROR <why>").
struct WarmServer;

// Starts serving, unless there is no safe folder for the socket, or another helper serves it
// already: a socket there that takes connections is never taken over; one that refuses them is
// stale, and replaced. Returns nullptr when this helper does not serve. A helper started ahead
// of need (`beforeFirstWindow`) serves while it has no window yet; any other helper with no
// window left is ending and refuses.
WarmServer* startWarmServer(bool beforeFirstWindow);

// Stops serving: closes the socket and the connections still open, and removes the socket file
// if it still is this server's own (another helper may have replaced it). Safe with nullptr.
void stopWarmServer(WarmServer* server);

}  // namespace quillo
