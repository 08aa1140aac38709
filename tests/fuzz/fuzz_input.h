#pragma once

// A fuzz input read as a few values, front to back: texts, small numbers and flags. The replay
// build is compiled by g++, which has no <fuzzer/FuzzedDataProvider.h>, so the targets read
// their input with this instead. A text ends at a backslash followed by any other byte ("\\\\"
// is one backslash), so a committed seed stays readable: "--file\ x\ " is "--file", "x".
// Once the input is used up, every value is empty, zero or false.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }

    uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    bool flag() { return byte() & 1; }
    // From 0 to `most`, from one byte (two when `most` is above 255).
    unsigned number(unsigned most) {
        unsigned read = byte();
        if (most > 255) read = read << 8 | byte();
        return read % (most + 1);
    }

    // A text of at most `most` bytes (the rest of a longer one is skipped).
    std::string text(size_t most = 1024) {
        std::string read;
        while (!empty()) {
            const char c = static_cast<char>(data_[at_++]);
            if (c == '\\') {
                if (empty() || data_[at_++] != '\\') break;
            }
            if (read.size() < most) read += c;
        }
        return read;
    }
    // Up to `most` texts, as many as the input's next number says.
    std::vector<std::string> texts(unsigned most) {
        std::vector<std::string> read(number(most));
        for (std::string& each : read) each = text();
        return read;
    }

    // What is left, whole.
    std::string rest() {
        std::string read(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return read;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace quillo::fuzz
