#include "catalogue/description_list.h"

#include <climits>
#include <new>

#include "catalogue/list_error.h"

namespace quillo {

std::string fitDescription(const std::string& text) {
    if (text.size() <= kMaxDescriptionBytes) return text;
    size_t cut = kMaxDescriptionBytes;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a whole character;
    // a UTF-8 character has at most three of them.
    for (int back = 0; back < 3 && cut > 0; ++back) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) break;
        --cut;
    }
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = kMaxDescriptionBytes;
    return text.substr(0, cut);
}

void DescriptionList::checkRoom() const {
    if (items_.size() >= static_cast<size_t>(INT_MAX)) throw unableToInsertLine();
}

void DescriptionList::append(const std::string& text) {
    checkRoom();
    try {
        items_.push_back(fitDescription(text));
    } catch (const std::bad_alloc&) {
        throw unableToInsertLine();
    }
}

void DescriptionList::appendAll(std::vector<std::string>&& texts) {
    if (texts.size() > static_cast<size_t>(INT_MAX) - items_.size()) throw unableToInsertLine();
    try {
        items_.reserve(items_.size() + texts.size());
        for (auto& text : texts) {
            if (text.size() > kMaxDescriptionBytes) text = fitDescription(text);
            items_.push_back(std::move(text));
        }
    } catch (const std::bad_alloc&) {
        throw unableToInsertLine();
    }
}

std::string DescriptionList::read(int index) const {
    return holds(index) ? items_[static_cast<size_t>(index)] : std::string();
}

void DescriptionList::replace(int index, const std::string& text) {
    if (!holds(index)) throw listIndexOutOfBounds(index);
    items_[static_cast<size_t>(index)] = fitDescription(text);
}

void DescriptionList::remove(int index) {
    if (holds(index)) items_.erase(items_.begin() + index);
}

}  // namespace quillo
