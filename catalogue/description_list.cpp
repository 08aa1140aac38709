#include "catalogue/description_list.h"

#include <climits>
#include <new>

#include "base/utf8.h"
#include "catalogue/list_error.h"

namespace quillo {

std::string fitDescription(const std::string& text) {
    return text.substr(0, utf8CutLength(text, kMaxDescriptionBytes));
}

void DescriptionList::makeRoom(size_t more) {
    if (more > static_cast<size_t>(INT_MAX) - items_.size()) throw unableToInsertLine();
    try {
        items_.reserve(items_.size() + more);
    } catch (const std::bad_alloc&) {
        throw unableToInsertLine();
    }
}

void DescriptionList::append(const std::string& text) {
    std::string fitted = fitDescription(text);
    makeRoom(1);
    const int row = count();
    willInsert(row, row);
    items_.push_back(std::move(fitted));
    didInsert();
}

void DescriptionList::appendAll(std::vector<std::string>&& texts) {
    if (texts.empty()) return;
    for (auto& text : texts)
        if (text.size() > kMaxDescriptionBytes) text = fitDescription(text);
    makeRoom(texts.size());
    const int first = count();
    willInsert(first, first + static_cast<int>(texts.size()) - 1);
    for (auto& text : texts) items_.push_back(std::move(text));
    didInsert();
}

std::string DescriptionList::read(int index) const {
    return holds(index) ? items_[static_cast<size_t>(index)] : std::string();
}

// Like the drop-down's own list, a replace removes the item and inserts the new text at the
// same place; removing the selected item is what leaves the drop-down without a selection.
void DescriptionList::replace(int index, const std::string& text) {
    if (!holds(index)) throw listIndexOutOfBounds(index);
    std::string fitted = fitDescription(text);
    willRemove(index);
    items_.erase(items_.begin() + index);
    didRemove();
    willInsert(index, index);
    items_.insert(items_.begin() + index, std::move(fitted));  // capacity is there: no throw
    didInsert();
}

void DescriptionList::remove(int index) {
    if (!holds(index)) return;
    willRemove(index);
    items_.erase(items_.begin() + index);
    didRemove();
}

}  // namespace quillo
