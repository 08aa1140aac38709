#include "commands/check_options.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "commands/command_arguments.h"

namespace quillo::commands {
namespace {

// A whole number or a decimal fraction, nothing else (strtod alone takes "1e3", "inf", " 5").
std::optional<double> plainNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool readOption(CheckOptions& options, const std::string& name, const std::string& value,
                std::string& error) {
    if (name == "--help") {
        options.help = true;
    } else if (name == "--compare") {
        options.compare = true;
    } else if (name == "--expect-difference" || name == "--expect-same") {
        const auto expect =
            name == "--expect-same" ? CheckOptions::Expect::Same : CheckOptions::Expect::Difference;
        if (options.expect != CheckOptions::Expect::Nothing && options.expect != expect)
            error = "--expect-difference and --expect-same cannot both be given";
        options.expect = expect;
    } else if (name == "--entry") {
        options.entries.push_back(value);  // an entry's description may be empty
    } else if (value.empty()) {
        error = name + " needs a value";
    } else if (name == "--file") {
        options.file = value;
    } else if (name == "--report") {
        options.reportFolder = value;
    } else if (name == "--junit") {
        options.junitFile = value;
    } else if (name == "--retries") {
        const std::optional<double> retries = plainNumber(value);
        if (!retries || *retries != std::floor(*retries) || *retries > CheckOptions::kMaxRetries)
            error = "--retries takes a whole number from 0 to " +
                    std::to_string(CheckOptions::kMaxRetries) + ", not " + value;
        else
            options.retries = static_cast<int>(*retries);
    } else if (name == "--timeout") {
        const std::optional<double> seconds = plainNumber(value);
        if (!seconds || *seconds < 1 || *seconds > CheckOptions::kMaxTimeoutSeconds)
            error = "--timeout takes a number of seconds from 1 to " +
                    std::to_string(CheckOptions::kMaxTimeoutSeconds) + ", not " + value;
        else
            options.loadWait = std::chrono::milliseconds(std::llround(*seconds * 1000));
    } else if (name == "--jobs") {
        const std::optional<double> jobs = plainNumber(value);
        if (!jobs || *jobs != std::floor(*jobs) || *jobs < 1 || *jobs > CheckOptions::kMaxJobs)
            error = "--jobs takes a whole number from 1 to " +
                    std::to_string(CheckOptions::kMaxJobs) + ", not " + value;
        else
            options.jobs = static_cast<int>(*jobs);
    }
    return error.empty();
}

}  // namespace

std::optional<CheckOptions> readCheckOptions(const std::vector<std::string>& words,
                                             std::string& error) {
    const std::optional<CommandArguments> arguments = splitCommandArguments(
        words, {"--file", "--entry", "--report", "--timeout", "--jobs", "--retries", "--junit"},
        {"--help", "--compare", "--expect-difference", "--expect-same"}, error);
    if (!arguments) return std::nullopt;
    CheckOptions options;
    for (const auto& [name, value] : arguments->options)
        if (!readOption(options, name, value, error)) return std::nullopt;
    if (options.expect != CheckOptions::Expect::Nothing && !options.compare) {
        error = "--expect-difference and --expect-same need --compare";
        return std::nullopt;
    }
    if (!arguments->operands.empty() && !options.help) {
        error = "unexpected argument " + arguments->operands.front() +
                " (entries are chosen with --entry)";
        return std::nullopt;
    }
    return options;
}

std::string defaultReportFolder() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "quillo-check-%Y%m%d-%H%M%S", &local);
    return name;
}

}  // namespace quillo::commands
