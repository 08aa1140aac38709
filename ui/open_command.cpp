#include "ui/open_command.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "browse/referer_header.h"
#include "browse/spoof_launcher.h"
#include "browse/spoof_target.h"
#include "catalogue/list_error.h"
#include "ui/command_arguments.h"
#include "ui/command_line.h"
#include "urltext/url_rules.h"

namespace quillo::ui {
namespace {

constexpr int kOpened = 0;
constexpr int kNotOpened = 1;
constexpr int kBadArguments = 2;
// As the Spoof button waits for a helper's start and for its answer.
constexpr auto kHelperWait = std::chrono::seconds(20);

struct OpenRequest {
    std::string target;  // as the browser gets it
    std::string header;  // the Referer line
};

int refuse(const std::string& message) {
    std::fprintf(stderr, "quillo open: %s\n", message.c_str());
    return kBadArguments;
}

// The target and header from the command's words, exactly as the Spoof button builds them
// from an entry; `error` tells what is wrong otherwise.
std::optional<OpenRequest> readRequest(const CommandArguments& arguments, std::string& error) {
    std::optional<std::string> referrer;
    for (const auto& [name, value] : arguments.options) {
        if (name != "--referer") continue;
        if (referrer) {
            error = "--referer is given more than once";
            return std::nullopt;
        }
        referrer = value;
    }
    if (arguments.operands.size() != 1) {
        error = arguments.operands.empty() ? "no URL given (\"\" opens an empty window)"
                                           : "more than one URL given";
        return std::nullopt;
    }
    try {
        // No --referer is an entry with an empty referrer field.
        return OpenRequest{prepareSpoofTarget(arguments.operands.front()),
                           buildRefererHeader(StripQuery(referrer.value_or("")))};
    } catch (const QuilloError& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace

int runOpenCommand(int& argc, char** argv, const std::string& helperPath) {
    const std::vector<std::string> words(argv + 2, argv + argc);
    std::string error;
    const std::optional<CommandArguments> arguments =
        splitCommandArguments(words, {"--referer"}, {"--help"}, error);
    if (!arguments) return refuse(error);
    if (asksForHelp(*arguments)) {
        printUsage();
        return kOpened;
    }
    const std::optional<OpenRequest> request = readRequest(*arguments, error);
    if (!request) return refuse(error);

    QCoreApplication application(argc, argv);
    SpoofLauncher launcher(helperPath, kHelperWait);
    // The helper outlives this command: it must not hold the shell's pipes.
    launcher.setHelperStreams(HelperStreams::Detached);
    int status = kNotOpened;
    launcher.open(request->target, request->header, [&status](qint64, const QString& why) {
        if (why.isEmpty())
            status = kOpened;
        else
            std::fprintf(stderr, "quillo open: %s\n", why.toLocal8Bit().constData());
    });
    launcher.finishUnderWay();
    return status;
}

}  // namespace quillo::ui
