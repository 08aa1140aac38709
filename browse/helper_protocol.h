#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// What Quillo hands the browser helper for one spoof, and what the helper answers.
//
// Request: "QUILLO-SPOOF 1\n", then the target and the header block, each as a netstring
// ("<decimal length>:<bytes>,"). The header block holds whole header lines, each ending in
// CR LF ("Referer: http://a.example/\r\n"). The sender closes its side after the request.
//
// A helper may also be started (or asked) ahead of need with the warm-up request alone
// ("QUILLO-WARM 1\n"): it opens no window, readies a spare view and serves later spoofs.
//
// Answers, one line each, from the helper:
//   "READY <n>\n"      the window exists and the request is under way
//   "ERROR <text>\n"   the helper could not open the window; <text> says why
struct SpoofRequest {
    std::string target;
    std::string headers;
};

constexpr std::string_view kWarmUpRequest = "QUILLO-WARM 1\n";

// Bounds what a helper reads before it gives up on a request.
constexpr size_t kMaxRequestBytes = 64u * 1024u * 1024u;

std::string encodeSpoofRequest(const SpoofRequest& request);
// Returns nothing when `bytes` is not one whole request.
std::optional<SpoofRequest> decodeSpoofRequest(std::string_view bytes);

struct HeaderLine {
    std::string name;
    std::string value;
};
// Splits a header block into its lines ("Name: value\r\n"). Returns nothing when a line is
// not of that form, when a name is not an HTTP token, or when a value holds CR, LF or NUL.
std::optional<std::vector<HeaderLine>> parseHeaderBlock(std::string_view block);

}  // namespace quillo
