#include "ui/text_bytes.h"

#include "base/utf8.h"

namespace quillo::ui {
namespace {

constexpr char16_t kByteStandIn = 0xDC00;  // + the byte, for bytes 0x80..0xFF

}  // namespace

QString toText(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            // An ASCII byte is its own UTF-16 unit.
            text += QChar(lead);
            ++at;
            continue;
        }
        const size_t length = utf8SequenceLength(bytes, at);
        // Length 0 means no valid sequence starts here. Only the lead byte is replaced, and
        // decoding resumes at the next byte; example: bytes E9 61 become U+DCE9 followed by "a".
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kByteStandIn + lead));
            ++at;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
        at += length;
    }
    return text;
}

std::string toBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kByteStandIn + 0x80 && unit <= kByteStandIn + 0xFF) {
            bytes += static_cast<char>(unit - kByteStandIn);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, 0xFFFD);  // a lone surrogate that no byte stands behind
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

}  // namespace quillo::ui
