#include "commands/open_command.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/quillo_error.h"
#include "browse/helper_bus.h"
#include "browse/spoof_launcher.h"
#include "browse/spoof_target.h"
#include "commands/open_options.h"
#include "commands/usage.h"

namespace quillo::commands {
namespace {

constexpr int kOpened = 0;
constexpr int kNotOpened = 1;
// As the Spoof button waits for a helper's start and for its answer.

// The target and header from the command's options, exactly as the Spoof button builds them
// from an entry; `error` tells what is wrong otherwise.
std::optional<SpoofRequest> requestFor(const OpenOptions& options, std::string& error) {
    try {
        // No --referer is an entry with an empty referrer field.
        return spoofRequestFor(options.url, options.referrer);
    } catch (const QuilloError& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace

int runOpenCommand(int& argc, char** argv, const std::string& helperPath) {
    const std::vector<std::string> words(argv + 2, argv + argc);
    std::string error;
    const std::optional<OpenOptions> options = readOpenOptions(words, error);
    if (!options) return refuseCommand("open", error);
    if (options->help) {
        printUsage();
        return kOpened;
    }
    const std::optional<SpoofRequest> request = requestFor(*options, error);
    if (!request) return refuseCommand("open", error);
    if (!helperDisplay()) {
        std::fputs("quillo open: there is no display to open the window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set)\n",
                   stderr);
        return kNotOpened;
    }

    QCoreApplication application(argc, argv);
    SpoofLauncher launcher(helperPath);
    // The helper outlives this command: it must not hold the shell's pipes.
    launcher.setHelperStreams(HelperStreams::Detached);
    int status = kNotOpened;
    launcher.open(request->target, request->referrer, [&status](qint64, const QString& why) {
        if (why.isEmpty())
            status = kOpened;
        else
            std::fprintf(stderr, "quillo open: %s\n", why.toLocal8Bit().constData());
    });
    launcher.finishUnderWay();
    return status;
}

}  // namespace quillo::commands
