/*
 * Implements StrictList, a vector of strings whose count stays within int. Every indexed operation
 * goes through check, which raises listIndexOutOfBounds for an index below 0 or at or past
 * count().
 */
#include "catalogue/string_list.h"

#include <climits>

#include "catalogue/list_error.h"

namespace quillo {

void StrictList::check(int index) const {
    if (index < 0 || index >= count()) throw listIndexOutOfBounds(index);
}

void StrictList::append(const std::string& text) { append(std::string(text)); }

void StrictList::append(std::string&& text) {
    // count() returns int, so the list stops at INT_MAX items.
    if (items_.size() >= static_cast<size_t>(INT_MAX)) throw unableToInsertLine();
    items_.push_back(std::move(text));
}

void StrictList::appendAll(std::vector<std::string>&& texts) {
    // The limit is tested as INT_MAX minus the current size, so the sum cannot overflow. The whole
    // batch is refused before any item moves, which leaves `texts` untouched.
    if (texts.size() > static_cast<size_t>(INT_MAX) - items_.size()) throw unableToInsertLine();
    items_.reserve(items_.size() + texts.size());
    for (auto& text : texts) items_.push_back(std::move(text));
}

std::string StrictList::read(int index) const {
    check(index);
    return items_[static_cast<size_t>(index)];
}

void StrictList::replace(int index, const std::string& text) {
    check(index);
    items_[static_cast<size_t>(index)] = text;
}

void StrictList::remove(int index) {
    check(index);
    items_.erase(items_.begin() + index);
}

}  // namespace quillo
