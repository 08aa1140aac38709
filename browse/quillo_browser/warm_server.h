#pragma once

namespace quillo {

// The helper's side of the warm socket (see browse/warm_socket.h): while this helper runs,
// later spoofs of the same user on the same display come in there and open as new windows
// here. It runs from the GTK main loop and never blocks it: reads are non-blocking, and each
// request is bounded in size (kMaxRequestBytes) and in time. A peer of another user is turned
// away unheard. Each request gets the same answer a launch socket would ("READY <pid>" or
// "ERROR <why>").
struct WarmServer;

// Starts serving, unless there is no name for the socket (see warm_socket.h) or another helper
// holds it already. Returns nullptr when this helper does not serve. A helper started ahead
// of need (`beforeFirstWindow`) serves while it has no window yet; any other helper with no
// window left is ending and refuses.
WarmServer* startWarmServer(bool beforeFirstWindow);

// Stops serving: closes the socket, which frees its name, and the connections still open.
// Safe with nullptr.
void stopWarmServer(WarmServer* server);

}  // namespace quillo
