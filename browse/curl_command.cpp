#include "browse/curl_command.h"

#include <glib.h>

namespace quillo {
namespace {

// The headers curl writes itself, from the address and the body.
constexpr const char* kCurlsOwnHeaders[] = {"Host", "Content-Length", "Transfer-Encoding",
                                            "Connection"};

bool isCurlsOwn(const std::string& name) {
    for (const char* own : kCurlsOwnHeaders)
        if (g_ascii_strcasecmp(name.c_str(), own) == 0) return true;
    return false;
}

}  // namespace

std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::optional<std::string> curlCommand(const SpoofHop& hop) {
    // A text cappedText cut is longer than its limit; one it kept whole is not.
    if (!hop.sentHeaders || hop.address.size() > kAddressLimit) return std::nullopt;
    std::string command = "curl --globoff";
    if (hop.method != "GET") command += " --request " + shellQuoted(hop.method);
    for (const auto& [name, value] : *hop.sentHeaders) {
        if (isCurlsOwn(name)) continue;
        // curl takes "Name:" as "send no such header", and "Name;" as the header, empty.
        command += " -H " + shellQuoted(value.empty() ? name + ";" : name + ": " + value);
    }
    return command + " " + shellQuoted(hop.address);
}

}  // namespace quillo
