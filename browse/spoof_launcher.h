#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace quillo {

// Opens one spoof in a new browser window. When a helper of this user already runs on this
// display, the spoof is handed to it (see running_helper.h) and opens there, which is much
// faster than starting WebKit again. Otherwise it starts the helper program, detached in a
// session of its own so that its windows outlive Quillo, hands it the target and the header
// block, and waits (bounded) until the helper says the window exists and the request is under
// way. It does not wait for the page to load. One launcher serves one spoof.
class SpoofLauncher {
public:
    // `answerWait` bounds a helper started here; `runningHelperWait` bounds the try with a
    // helper that runs already, after which a helper is started all the same.
    explicit SpoofLauncher(std::string helperPath,
                           std::chrono::milliseconds answerWait = std::chrono::seconds(20),
                           std::chrono::milliseconds runningHelperWait = std::chrono::seconds(5));

    // Returns the helper's process id. Raises QuilloError with a clear message when the
    // helper is missing, cannot be started, or cannot open its window; nothing opens then.
    pid_t navigate(const std::string& target, const std::string& headers);

    // Makes sure a helper runs for this user and display, ready for the next spoof, without
    // opening a window: asks the running helper, or starts one with the warm-up request.
    // Returns that helper's pid; raises as navigate() does, and also when a helper could take
    // no later spoof (no XDG_RUNTIME_DIR or DISPLAY to name its socket by): none is started then.
    pid_t prestart();

private:
    pid_t launch(const std::string& request);

    std::string helperPath_;
    std::chrono::milliseconds answerWait_;
    std::chrono::milliseconds runningHelperWait_;
};

}  // namespace quillo
