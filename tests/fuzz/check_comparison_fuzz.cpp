// Any two visible texts and any two pictures' bytes, as a page's two loads give them to the
// comparison: the lines compared are normalised (no digit, one blank at most between words)
// and at most kMaxLines; the text difference is the fewest lines, each a line of its side in
// order; the pictures are compared or refused, a picture never differs from itself, and the
// difference's picture is a PNG.
#include <zlib.h>

#include <QImage>
#include <QtGlobal>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "commands/check_comparison.h"
#include "tests/fuzz/fuzz_input.h"

using namespace quillo::commands;

namespace {

void checkLines(const std::vector<std::string>& lines) {
    if (lines.size() > kMaxLines) std::abort();
    for (const std::string& line : lines) {
        if (line.empty() || line.front() == ' ' || line.back() == ' ') std::abort();
        for (size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (std::isdigit(c) || (std::isspace(c) && c != ' ')) std::abort();
            if (i > 0 && c == ' ' && line[i - 1] == ' ') std::abort();
        }
    }
}

// The lines of `diff` marked `mark`, without it.
std::vector<std::string> marked(const std::vector<std::string>& diff, const char* mark) {
    std::vector<std::string> lines;
    for (const std::string& line : diff)
        if (line.compare(0, 2, mark) == 0) lines.push_back(line.substr(2));
    return lines;
}

bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& line : whole)
        if (at < part.size() && part[at] == line) ++at;
    return at == part.size();
}

// The length of the longest common subsequence, as the textbook has it.
size_t commonLength(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<size_t>> table(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1
                                               : std::max(table[i - 1][j], table[i][j - 1]);
    return table[a.size()][b.size()];
}

void checkDiff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::vector<std::string> diff = lineDiff(a, b);
    const std::vector<std::string> removed = marked(diff, "- "), added = marked(diff, "+ ");
    if (removed.size() + added.size() != diff.size()) std::abort();
    if (!isSubsequence(removed, a) || !isSubsequence(added, b)) std::abort();
    if (a.size() - removed.size() != b.size() - added.size()) std::abort();
    if (a.size() * b.size() <= 4096 && a.size() - removed.size() != commonLength(a, b))
        std::abort();
}

// `bytes` with the checksum of each of its PNG chunks made right, so that a change to a chunk
// reaches the decoder instead of failing its check.
QByteArray withChunkSums(std::string bytes) {
    constexpr size_t kSignature = 8;
    size_t at = kSignature;
    while (at + 12 <= bytes.size()) {
        const auto byteAt = [&](size_t i) { return static_cast<uint32_t>(uint8_t(bytes[i])); };
        const uint32_t length =
            byteAt(at) << 24 | byteAt(at + 1) << 16 | byteAt(at + 2) << 8 | byteAt(at + 3);
        if (length > bytes.size() - at - 12) break;
        const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4),
                                static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = char(sum >> (24 - 8 * i));
        at += 12 + length;
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void checkPictures(const QByteArray& spoof, const QByteArray& control) {
    QByteArray diffPng;
    const std::optional<double> share = comparePictures(spoof, control, diffPng);
    if (share) {
        if (!(*share >= 0 && *share <= 1) || QImage::fromData(diffPng, "PNG").isNull())
            std::abort();
    }
    QByteArray itself;
    const std::optional<double> same = comparePictures(spoof, spoof, itself);
    if (same && *same != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libpng's warnings on every broken picture would only slow the run.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    quillo::fuzz::FuzzInput input(data, size);
    const std::vector<std::string> control = linesOf(input.text(1 << 20));
    const std::vector<std::string> spoof = linesOf(input.text(1 << 20));
    checkLines(control);
    checkLines(spoof);
    checkDiff(control, spoof);
    const QByteArray spoofPng = withChunkSums(input.text(1 << 20));
    const QByteArray controlPng = withChunkSums(input.rest());
    checkPictures(spoofPng, controlPng);
    return 0;
}
