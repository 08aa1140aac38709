/*
 * Builds the plain text of a spoof window's "What was sent" view from its log. sentText numbers
 * each hop through hopText, then adds landedText's address and referrer lines, then the closing
 * notes. landedText picks its wording by whether the page moved on by itself after the spoof's
 * chain.
 */
#include "browse/quillo_browser/sent_text.h"

#include <algorithm>
#include <vector>

namespace quillo {
namespace {

constexpr char kNoSpoof[] = "No spoof was loaded in this window.";
constexpr char kNothingYet[] = "The spoof's first request has not been sent yet.";
constexpr char kDiffers[] =
    "!! document.referrer differs from the Referer sent with the page's request.";
constexpr char kMatches[] = "document.referrer is the Referer sent.";
constexpr char kHeadersNotKnown[] = "(its headers are not known)";
constexpr char kNavigatedAway[] =
    "You have gone on from the spoof's page since: later pages are not part of the spoof, and "
    "what they sent is not shown here.";

// The hop's lines (see hopLines), the first numbered and the others under it, then its request's
// when asked for.
std::string hopText(size_t number, const SpoofHop& hop, SentDetail detail) {
    std::vector<std::string> lines = hopLines(hop);
    if (detail == SentDetail::EveryHeader) {
        std::vector<std::string> request = requestLines(hop);
        // An empty header list still gets a line, so the reader sees the headers are unknown
        // rather than a hop with nothing under it.
        if (request.empty()) request.push_back(kHeadersNotKnown);
        lines.insert(lines.end(), request.begin(), request.end());
    }
    // Lines after the first are indented under the number: for number 2 and lines {"a", "b"} this
    // gives "2. a\n   b\n".
    std::string text = std::to_string(number) + ". " + lines.front() + "\n";
    for (size_t i = 1; i < lines.size(); ++i) text += "   " + lines[i] + "\n";
    return text;
}

// True when any hop was reached other than as the target or by a redirect, that is, the page moved
// on by itself.
bool movedOn(const SpoofLog& log) {
    return std::any_of(log.hops.begin(), log.hops.end(), [](const SpoofHop& hop) {
        return hop.reachedBy != HopKind::Target && hop.reachedBy != HopKind::Redirect;
    });
}

std::string landedText(const SpoofLog& log) {
    // An error replaces the whole landing part: no address or referrer is shown then.
    if (log.error) return "\nNot loaded: " + escapedBytes(*log.error) + "\n";
    if (!log.finalAddress) return "";
    const bool journey = movedOn(log);
    std::string text =
        std::string(journey ? "\nThe page moved on by itself; it is now on: " : "\nLanded on: ") +
        escapedBytes(*log.finalAddress) + "\n";
    if (journey && log.landingDocumentReferrer)
        text += "Its document.referrer: " + escapedBytes(*log.landingDocumentReferrer) + "\n";
    const std::string whose =
        journey ? "The spoof's page's document.referrer: " : "document.referrer: ";
    if (!log.documentReferrer) return text + whose + "not read yet\n";
    text += whose + escapedBytes(*log.documentReferrer) + "\n";
    // Only a referrerMatches equal to false prints the warning; any other value prints the match
    // line.
    return text + (log.referrerMatches == false ? kDiffers : kMatches) + "\n";
}

}  // namespace

std::string sentText(const SpoofLog& log, SentDetail detail) {
    // A log that never started has no hops to show, so it is checked before the hops.
    if (log.stage == SpoofLog::Stage::None) return kNoSpoof;
    if (log.hops.empty()) return kNothingYet;
    std::string text;
    for (size_t i = 0; i < log.hops.size(); ++i) text += hopText(i + 1, log.hops[i], detail);
    text += landedText(log);
    if (detail == SentDetail::EveryHeader) text += std::string("\n") + kSentHeadersNote + "\n";
    if (log.navigatedAway) text += std::string("\n") + kNavigatedAway + "\n";
    return text;
}

}  // namespace quillo
