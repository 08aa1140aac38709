#pragma once

// A spoof's record as a fuzz input gives it: every text of its hops and of its landing is the
// input's.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browse/spoof_record.h"
#include "tests/fuzz/fuzz_input.h"

namespace quillo::fuzz {

class RecordInput {
public:
    // `plain`: every text that is not empty is a word of plain letters instead ("a", ..., "z",
    // "aa", ...), the same word for the same text, and everything else is read the same, so
    // that what is made of it has the same structure (a text shown only where it differs from
    // another included) with no text of the input's.
    RecordInput(FuzzInput& input, bool plain) : input_(input), plain_(plain) {}

    FuzzInput& input() { return input_; }

    std::string text() {
        const std::string read = input_.text();
        if (!plain_ || read.empty()) return read;
        const auto [word, added] = plainWords_.try_emplace(read);
        if (added) {
            for (size_t n = plainWords_.size() - 1;; n = n / 26 - 1) {
                word->second.insert(word->second.begin(), static_cast<char>('a' + n % 26));
                if (n < 26) break;
            }
        }
        return word->second;
    }
    std::optional<std::string> maybeText() {
        return input_.flag() ? std::optional<std::string>(text()) : std::nullopt;
    }
    std::optional<unsigned> maybeNumber() {
        return input_.flag() ? std::optional<unsigned>(input_.number(999)) : std::nullopt;
    }
    std::vector<std::string> texts(unsigned most) {
        std::vector<std::string> read(input_.number(most));
        for (std::string& each : read) each = text();
        return read;
    }

    SpoofHop hop() {
        SpoofHop hop;
        hop.method = text();
        hop.address = text();
        hop.referer = maybeText();
        hop.status = maybeNumber();
        hop.referrerPolicy = maybeText();
        hop.redirected = input_.flag();
        hop.fetchSite = maybeText();
        return hop;
    }

    // Fills in what SpoofRecord holds (a SpoofLog's too).
    void fill(SpoofRecord& record) {
        record.hops.resize(input_.number(3));
        for (SpoofHop& each : record.hops) each = hop();
        record.finalAddress = maybeText();
        record.status = maybeNumber();
        record.documentReferrer = maybeText();
        if (input_.flag()) record.referrerMatches = input_.flag();
        record.title = maybeText();
        record.visibleText = maybeText();
        if (input_.flag()) record.cookieNames = texts(4);
        record.error = maybeText();
        record.timedOut = input_.flag();
    }
    SpoofRecord record() {
        SpoofRecord record;
        fill(record);
        return record;
    }

private:
    FuzzInput& input_;
    bool plain_;
    std::map<std::string, std::string> plainWords_;
};

}  // namespace quillo::fuzz
