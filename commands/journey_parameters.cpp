/*
 * Compares the query of a journey's first request with that of the address it settled on. Each
 * parameter of the first request is sorted as kept, changed or lost, and the landing's new names
 * are collected as added. parametersOf reads an address into an ordered list of decoded name/value
 * pairs, and valueOf looks a name up in such a list. journeyParametersOf walks the hops in between
 * to number the request where a parameter first went or changed. parametersInWords reuses
 * parametersLostOrChanged for its middle part.
 */
#include "commands/journey_parameters.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

namespace quillo::commands {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// The address's query parameters, decoded, each name once (its first value).
Query parametersOf(const std::string& address) {
    Query parameters;
    const QUrlQuery query(QUrl(QString::fromStdString(address)));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        const std::string key = name.toStdString();
        // A name repeated in the query keeps its first value: "a=1&a=2" gives only a=1.
        if (std::none_of(parameters.begin(), parameters.end(),
                         [&](const auto& each) { return each.first == key; }))
            parameters.emplace_back(key, value.toStdString());
    }
    return parameters;
}

const std::string* valueOf(const Query& query, const std::string& name) {
    for (const auto& [key, value] : query)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace

std::optional<JourneyParameters> journeyParametersOf(const SpoofRecord& record) {
    // With no hops or no settled address there is nothing to compare, and after this check
    // requests.front() always exists.
    if (record.hops.empty() || !record.finalAddress) return std::nullopt;
    std::vector<Query> requests;
    for (const SpoofHop& hop : record.hops) requests.push_back(parametersOf(hop.address));
    const Query landing = parametersOf(*record.finalAddress);
    JourneyParameters parameters;
    for (const auto& [name, value] : requests.front()) {
        // The first request on the way that lacked it, and the first that had another value.
        size_t went = 0, changedAt = 0;
        // Requests count from 1, and the walk stops at the first request lacking the name. With
        // hops ?g=1, ?g=2, (none), changedAt is 2 and went is 3.
        for (size_t i = 1; i < requests.size() && !went; ++i) {
            const std::string* there = valueOf(requests[i], name);
            if (!there)
                went = i + 1;
            else if (*there != value && !changedAt)
                changedAt = i + 1;
        }
        // Only the landing decides the verdict. A value that changed on the way and came back
        // counts as kept. One that went only at the landing is laid on the last request: with 3
        // hops all holding g=1, it is lost at request 3.
        const std::string* now = valueOf(landing, name);
        if (!now)
            parameters.lost.push_back({name, value, went ? went : requests.size()});
        else if (*now != value)
            parameters.changed.push_back(
                {name, value, *now, changedAt ? changedAt : requests.size()});
        else
            parameters.kept.push_back({name, value});
    }
    // Added holds only names absent from the first request, in the landing's order. A name that
    // appeared and went again on the way is in no list.
    for (const auto& [name, value] : landing)
        if (!valueOf(requests.front(), name)) parameters.added.push_back({name, value});
    return parameters;
}

std::string parametersLostOrChanged(const JourneyParameters& parameters) {
    std::string words;
    const auto add = [&words](const std::string& part) {
        // "; " goes only between parts, never before the first.
        words += (words.empty() ? "" : "; ") + part;
    };
    for (const auto& lost : parameters.lost)
        add("lost " + lost.name + " (at request " + std::to_string(lost.request) + ")");
    for (const auto& changed : parameters.changed)
        add("changed " + changed.name + " from " + changed.was + " to " + changed.now +
            " (at request " + std::to_string(changed.request) + ")");
    return words;
}

std::string parametersInWords(const JourneyParameters& parameters) {
    std::string words;
    const auto add = [&words](const std::string& part) {
        words += (words.empty() ? "" : "; ") + part;
    };
    for (const auto& kept : parameters.kept) add("kept " + kept.name + "=" + kept.value);
    // Lost and changed come as one part already joined by "; ", so the whole reads as one flat
    // list.
    if (std::string gone = parametersLostOrChanged(parameters); !gone.empty()) add(gone);
    for (const auto& added : parameters.added) add("added " + added.name + "=" + added.value);
    return words.empty() ? "no query" : words;
}

}  // namespace quillo::commands
