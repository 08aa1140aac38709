#pragma once

#include <QByteArray>
#include <optional>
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
// The largest picture compared, either way, in pixels: a check's snapshot is its view's
// 1024 by 768 logical pixels, twice or three times that on a screen that scales. The picture
// of the difference is as wide and as high as the larger of the two, so a tall picture and a
// wide one would make a huge one.
inline constexpr int kMaxPictureSide = 4096;
// How many lines of a text difference are kept (the rest is counted).
inline constexpr size_t kTextDiffLines = 40;
// How many lines of a text are compared; beyond, the rest is one line.
inline constexpr size_t kMaxLines = 1000;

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

// The lines of `text` as they are compared: each with its runs of blanks made one space and its
// runs of digits one "#", the empty ones left out, at most kMaxLines of them (the rest joined
// to the last, one space between).
std::vector<std::string> linesOf(const std::string& text);

// The lines of `a` (the control's) and `b` (the spoof's) that the other lacks, in order, each
// marked "- " (of `a` only) or "+ " (of `b` only): the fewest such lines, from their longest
// common subsequence. Its cost grows with the lines' bytes, and with the product of the
// numbers of lines once the lines that both begin and end with are left out; linesOf gives at
// most kMaxLines a side.
std::vector<std::string> lineDiff(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b);

// The share of the pixels that differ between the two PNG pictures (see kPixelTolerance), and
// the picture that shows them in `diffPng`; none when either is no picture, or is larger than
// kMaxPictureSide either way.
std::optional<double> comparePictures(const QByteArray& spoofPng, const QByteArray& controlPng,
                                      QByteArray& diffPng);

Comparison compareLoads(const SpoofRecord& spoof, const QByteArray& spoofPng,
                        const SpoofRecord& control, const QByteArray& controlPng);

}  // namespace quillo::commands
