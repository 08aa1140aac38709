#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "browse/spoof_record.h"

namespace quillo::commands {

// Whether a page answers the referrer: the spoof's load and the control's (the same target as
// an address typed, no Referer, a session of its own) compared. The same tolerance holds for
// every entry, so that what changes on its own (a clock, a counter, a little of the picture)
// does not count:
// - texts (the title and the visible text) are compared line by line, each line with its runs
//   of blanks made one space and its runs of digits made one "#";
// - a pixel differs when one of its colour channels differs by more than kPixelTolerance (of
//   255); the pictures differ when more than kPictureShare of the pixels do.
// The page answers the referrer when anything below differs: the chain's addresses and
// statuses, the final address, the status, the title, the names of the cookies set, the
// visible text, or the picture.
inline constexpr int kPixelTolerance = 48;
inline constexpr double kPictureShare = 0.01;
// How many lines of a text difference are kept (the rest is counted).
inline constexpr size_t kTextDiffLines = 40;

struct Comparison {
    bool answers = false;
    // What differs, a line each: "status: 200 with the referrer, 403 without".
    std::vector<std::string> differences;
    // The visible text's difference: "- " a line of the control's only, "+ " the spoof's only,
    // at most kTextDiffLines, then "... N more".
    std::vector<std::string> textDiff;
    // The share of pixels that differ, from 0 to 1; none when either load has no picture.
    std::optional<double> pixelShare;
    // The spoof's picture, faded, with the pixels that differ in red; empty when none.
    QByteArray diffPng;
};

// The tolerance in words, as the report states it.
std::string comparisonTolerance();

Comparison compareLoads(const SpoofRecord& spoof, const QByteArray& spoofPng,
                        const SpoofRecord& control, const QByteArray& controlPng);

}  // namespace quillo::commands
