#pragma once

#include <optional>
#include <string>
#include <vector>

#include "browse/spoof_record.h"

namespace quillo::commands {

// What reached the page a journey settled on of its target's query parameters: each kept, changed
// (with both values) or lost, with the request where it first changed or went; and those the
// journey added. Names and values as the query writes them, decoded; a name given more than once
// counts by its first value.
struct JourneyParameters {
    struct Kept {
        std::string name, value;
    };
    struct Changed {
        std::string name, was, now;
        size_t request;  // the request (from 1) whose address first had another value
    };
    struct Lost {
        std::string name, value;
        size_t request;  // the request (from 1) whose address first lacked it
    };
    std::vector<Kept> kept;
    std::vector<Changed> changed;
    std::vector<Lost> lost;
    std::vector<Kept> added;
};

// The parameters of `record`'s journey: from its first request's address to the address it
// settled on; none when it settled nowhere.
std::optional<JourneyParameters> journeyParametersOf(const SpoofRecord& record);

// "lost gclid (at request 2); changed utm_source from x to y (at request 3)": what was lost and
// what was changed, in words; empty when nothing was.
std::string parametersLostOrChanged(const JourneyParameters& parameters);

// All of it in words: "kept utm_source=x; lost gclid (at request 2); added ref=z"; "no query"
// when there was none on either end.
std::string parametersInWords(const JourneyParameters& parameters);

}  // namespace quillo::commands
