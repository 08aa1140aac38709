/*
 * Compares one entry's two loads, the spoof's and the control's, and says whether they differ
 * beyond a fixed tolerance. compareLoads builds the Comparison by checking the request chain,
 * final address, status, title, cookie names, visible text and snapshot in turn, adding one line
 * to `differences` for each that differs. Texts pass through normalised, then linesOf, then
 * lineDiff. Snapshots pass through pictureOf, then comparePictures, which also paints the
 * difference picture into `diffPng`. The functions keep no state between calls.
 */
#include "commands/check_comparison.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace quillo::commands {
namespace {

// A line as the comparison reads it: blanks made one space, digits one "#".
std::string normalised(const std::string& line) {
    std::string out;
    // Digits are folded into a '#' already at the end of `out`, and a blank is added only after a
    // non-blank, so leading blanks vanish and the loop below trims the trailing one: "  Up 12
    // days " becomes "Up # days". A '#' of the line's own followed by digits folds too, so "#3"
    // becomes "#".
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (out.empty() || out.back() != '#') out += '#';
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A snapshot as the comparison reads it; none when it is no PNG, or is larger either way than
// kMaxPictureSide: its size is read before its pixels are.
std::optional<QImage> pictureOf(const QByteArray& png) {
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // A header that cannot be read gives a size that fits refuses, so no pixels are decoded for
    // it; the decoded picture's own size is checked again after reading.
    const QSize size = reader.size();
    const auto fits = [](const QSize& size) {
        return size.width() > 0 && size.height() > 0 && size.width() <= kMaxPictureSide &&
               size.height() <= kMaxPictureSide;
    };
    QImage picture;
    if (!fits(size) || !reader.read(&picture) || !fits(picture.size())) return std::nullopt;
    // RGB32 lets comparePictures read each row as an array of QRgb values.
    return picture.convertToFormat(QImage::Format_RGB32);
}

std::string shown(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "none";
}
std::string shown(const std::optional<unsigned>& number) {
    return number ? std::to_string(*number) : "none";
}
// Names that are not known show as "unknown" and no cookies as "none", so a load whose cookies
// could not be read differs from one that set none.
std::string shown(const std::optional<std::vector<std::string>>& names) {
    if (!names) return "unknown";
    if (names->empty()) return "none";
    std::string list;
    for (const std::string& name : *names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

template <typename T>
void noteIfDiffers(std::vector<std::string>& differences, const char* what, const T& spoof,
                   const T& control) {
    if (spoof != control)
        differences.push_back(std::string(what) + ": " + shown(spoof) + " with the referrer, " +
                              shown(control) + " without");
}

// Each hop is shown as its address and status, joined with " > ", so comparing the two strings
// compares the whole chain, its length included.
std::string chainOf(const SpoofRecord& record) {
    std::string chain;
    for (const SpoofHop& hop : record.hops)
        chain += (chain.empty() ? "" : " > ") + hop.address + " (" + shown(hop.status) + ")";
    return chain;
}

}  // namespace

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string line2 = normalised(line);
        if (line2.empty()) continue;
        // Past kMaxLines, later lines are joined onto the last one. A text of 1,005 non-empty
        // lines gives 1,000, the last holding six, which keeps lineDiff's table bounded.
        if (lines.size() == kMaxLines) {
            lines.back() += " " + line2;
            continue;
        }
        lines.push_back(std::move(line2));
    }
    return lines;
}

std::vector<std::string> lineDiff(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b) {
    // Each distinct line gets a number once, so that a cell of the table below compares two
    // numbers, however long the lines are.
    std::unordered_map<std::string_view, unsigned> numbers;
    const auto numbered = [&numbers](const std::vector<std::string>& lines) {
        std::vector<unsigned> out;
        out.reserve(lines.size());
        for (const std::string& line : lines)
            out.push_back(numbers.try_emplace(line, numbers.size()).first->second);
        return out;
    };
    const std::vector<unsigned> x = numbered(a), y = numbered(b);
    // The lines both texts begin and end with are common, and stay out of the table: two loads
    // of one page differ in a few places, if any.
    size_t head = 0;
    while (head < x.size() && head < y.size() && x[head] == y[head]) ++head;
    size_t tail = 0;
    // The bound leaves out what head already matched, so no line is counted twice: a = [A] and b =
    // [A, A] give head 1 and tail 0.
    while (tail < x.size() - head && tail < y.size() - head &&
           x[x.size() - 1 - tail] == y[y.size() - 1 - tail])
        ++tail;
    // The longest common subsequence of the rest: common[i * width + j] is that of the lines
    // from i and j on.
    const size_t n = x.size() - tail, m = y.size() - tail, width = m - head + 1;
    // The table has one row and one column more than the remaining lines; they hold zeros for the
    // end of either side.
    std::vector<unsigned> common((n - head + 1) * width, 0);
    const auto at = [&](size_t i, size_t j) -> unsigned& {
        return common[(i - head) * width + (j - head)];
    };
    // The table is filled from the end backward, so each cell's right and lower neighbours are
    // ready when it is computed.
    for (size_t i = n; i-- > head;)
        for (size_t j = m; j-- > head;)
            at(i, j) = x[i] == y[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<std::string> diff;
    size_t i = head, j = head;
    while (i < n || j < m) {
        if (i < n && j < m && x[i] == y[j]) {
            ++i, ++j;
        } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
            diff.push_back("- " + a[i++]);
        } else {
            diff.push_back("+ " + b[j++]);
        }
    }
    return diff;
}

std::optional<double> comparePictures(const QByteArray& spoofPng, const QByteArray& controlPng,
                                      QByteArray& diffPng) {
    const std::optional<QImage> spoofPicture = pictureOf(spoofPng);
    const std::optional<QImage> controlPicture = pictureOf(controlPng);
    if (!spoofPicture || !controlPicture) return std::nullopt;
    const QImage &spoof = *spoofPicture, &control = *controlPicture;
    // The difference picture covers both pictures. For a spoof of 1024 by 768 and a control of
    // 1024 by 800, the 32 rows only the control has are 32,768 differing pixels of 819,200, a
    // share of 0.04, above kPictureShare.
    const int width = std::max(spoof.width(), control.width());
    const int height = std::max(spoof.height(), control.height());
    QImage diff(width, height, QImage::Format_RGB32);
    if (diff.isNull()) return std::nullopt;
    long long differing = 0;
    // Both pictures are RGB32 (see pictureOf): their rows are read as they lie in memory. Where
    // one is smaller, the other's pixels beyond it differ.
    constexpr QRgb kBlank = qRgb(255, 255, 255);
    for (int y = 0; y < height; ++y) {
        const QRgb* a =
            y < spoof.height() ? reinterpret_cast<const QRgb*>(spoof.constScanLine(y)) : nullptr;
        const QRgb* b = y < control.height()
                            ? reinterpret_cast<const QRgb*>(control.constScanLine(y))
                            : nullptr;
        const int widthA = a ? spoof.width() : 0, widthB = b ? control.width() : 0;
        auto* out = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool inA = x < widthA, inB = x < widthB;
            // kBlank only keeps the reads in bounds: a pixel missing from either side already
            // counts as differing, so its value never reaches the output.
            const QRgb pixelA = inA ? a[x] : kBlank;
            const QRgb pixelB = inB ? b[x] : kBlank;
            const bool differs = !(inA && inB) ||
                                 std::abs(qRed(pixelA) - qRed(pixelB)) > kPixelTolerance ||
                                 std::abs(qGreen(pixelA) - qGreen(pixelB)) > kPixelTolerance ||
                                 std::abs(qBlue(pixelA) - qBlue(pixelB)) > kPixelTolerance;
            if (differs) {
                ++differing;
                out[x] = qRgb(230, 0, 0);
            } else {
                const int grey = 192 + qGray(pixelA) / 4;  // faded: the page stays legible
                out[x] = qRgb(grey, grey, grey);
            }
        }
    }
    QBuffer buffer(&diffPng);
    buffer.open(QIODevice::WriteOnly);
    // Qt's PNG quality 80 is zlib's fastest level, as the helper writes the snapshots: the
    // picture is mostly flat grey, which that level still packs well.
    constexpr int kFastestPngQuality = 80;
    diff.save(&buffer, "PNG", kFastestPngQuality);
    // pictureOf refuses empty pictures, so width and height are at least 1 and the divisor is
    // never zero.
    return static_cast<double>(differing) / (static_cast<double>(width) * height);
}

std::string comparisonTolerance() {
    char text[256];
    std::snprintf(text, sizeof text,
                  "texts line by line with runs of digits and of blanks made one; a pixel "
                  "differs beyond %d of 255 in a colour channel, and the pictures differ beyond "
                  "%g%% of the pixels",
                  kPixelTolerance, kPictureShare * 100);
    return text;
}

Comparison compareLoads(const SpoofRecord& spoof, const QByteArray& spoofPng,
                        const SpoofRecord& control, const QByteArray& controlPng) {
    Comparison comparison;
    std::vector<std::string>& differences = comparison.differences;
    if (chainOf(spoof) != chainOf(control))
        differences.push_back("requests: " + chainOf(spoof) + " with the referrer, " +
                              chainOf(control) + " without");
    noteIfDiffers(differences, "final address", spoof.finalAddress, control.finalAddress);
    noteIfDiffers(differences, "status", spoof.status, control.status);
    const auto normalisedTitle = [](const SpoofRecord& record) {
        return record.title ? std::optional<std::string>(normalised(*record.title)) : std::nullopt;
    };
    // Titles are compared normalised but reported as loaded, so a title whose only change is a
    // number counts as no difference.
    if (normalisedTitle(spoof) != normalisedTitle(control))
        noteIfDiffers(differences, "title", spoof.title, control.title);
    noteIfDiffers(differences, "cookies", spoof.cookieNames, control.cookieNames);
    // The control goes first, so its lines are the "- " ones; a load with no visible text is
    // compared as an empty one.
    std::vector<std::string> diff = lineDiff(linesOf(control.visibleText.value_or("")),
                                             linesOf(spoof.visibleText.value_or("")));
    if (!diff.empty()) {
        differences.push_back("visible text: " + std::to_string(diff.size()) + " line(s) differ");
        // With 55 differing lines, the first 40 are kept and "... 15 more" is added, while the
        // count above still says 55.
        if (diff.size() > kTextDiffLines) {
            const size_t more = diff.size() - kTextDiffLines;
            diff.resize(kTextDiffLines);
            diff.push_back("... " + std::to_string(more) + " more");
        }
        comparison.textDiff = std::move(diff);
    }
    comparison.pixelShare = comparePictures(spoofPng, controlPng, comparison.diffPng);
    // A load with no usable picture leaves pixelShare empty and adds no difference. diffPng is
    // still filled whenever both pictures were read, even when the share is under the threshold.
    if (comparison.pixelShare && *comparison.pixelShare > kPictureShare) {
        char share[64];
        std::snprintf(share, sizeof share, "picture: %.1f%% of the pixels differ",
                      *comparison.pixelShare * 100);
        differences.push_back(share);
    }
    // A single line in differences, of any kind, makes the page count as answering the referrer.
    comparison.answers = !differences.empty();
    return comparison;
}

}  // namespace quillo::commands
