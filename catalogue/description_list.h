#pragma once

#include <string>
#include <vector>

#include "catalogue/string_list.h"

namespace quillo {

// The longest description kept, in bytes; a longer one is cut when it is stored.
constexpr size_t kMaxDescriptionBytes = 4095;

// `text` cut to kMaxDescriptionBytes, never inside a UTF-8 character.
std::string fitDescription(const std::string& text);

// The rules of the description list, the drop-down's item list: reading at an index with no
// item gives the empty text, deleting there does nothing, replacing there raises. A replace
// is a removal followed by an insertion at the same place.
class DescriptionList : public StringList {
public:
    using StringList::append;
    int count() const override { return static_cast<int>(items_.size()); }
    void append(const std::string& text) override;
    std::string read(int index) const override;
    const std::string* peek(int index) const override {
        return holds(index) ? &at(index) : nullptr;
    }
    void replace(int index, const std::string& text) override;
    void remove(int index) override;

    // Appends many at once, announced as one change; each text is fitted as append() would.
    // Raises before anything is appended when the list cannot take them all.
    void appendAll(std::vector<std::string>&& texts) override;

    bool holds(int index) const { return index >= 0 && index < count(); }

protected:
    // Told around every change, so a view of the list (the drop-down) can follow it. Whatever
    // can fail is done before willInsert/willRemove: a change that is announced happens.
    virtual void willInsert(int /*first*/, int /*last*/) {}
    virtual void didInsert() {}
    virtual void willRemove(int /*index*/) {}
    virtual void didRemove() {}

    const std::string& at(int index) const { return items_[static_cast<size_t>(index)]; }

private:
    // Raises "Unable to insert a line" when `more` items cannot be taken; reserves room so
    // the insertion that follows cannot fail.
    void makeRoom(size_t more);

    std::vector<std::string> items_;
};

}  // namespace quillo
