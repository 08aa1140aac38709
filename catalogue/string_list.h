#pragma once

#include <string>
#include <vector>

namespace quillo {

// An ordered, unsorted list of byte strings, indexed from 0. The entry operations of the
// catalogue work against this interface, so the drop-down's own item list can be one of the
// three lists, and tests can use plain ones.
class StringList {
public:
    virtual ~StringList() = default;

    virtual int count() const = 0;
    virtual void append(const std::string& text) = 0;
    // The same, taking the text over; a list may keep it without a copy.
    virtual void append(std::string&& text) { append(static_cast<const std::string&>(text)); }
    virtual std::string read(int index) const = 0;
    // The text at `index` without a copy, for a list that keeps its texts and holds that
    // index; nothing otherwise, and read() is the way.
    virtual const std::string* peek(int /*index*/) const { return nullptr; }
    virtual void replace(int index, const std::string& text) = 0;
    virtual void remove(int index) = 0;  // later items move down one place
    // Appends each text in order, as append() would one by one; a list may do it faster. It
    // appends all or, when it raises, none, and then leaves `texts` as they were.
    virtual void appendAll(std::vector<std::string>&& texts) {
        const int before = count();
        try {
            for (const auto& text : texts) append(text);
        } catch (...) {
            while (count() > before) remove(count() - 1);
            throw;
        }
    }
};

// The target, referrer and scratch lists: every access at an index with no item raises
// "List index out of bounds (%d)".
class StrictList final : public StringList {
public:
    int count() const override { return static_cast<int>(items_.size()); }
    void append(const std::string& text) override;
    void append(std::string&& text) override;
    std::string read(int index) const override;
    const std::string* peek(int index) const override {
        return index >= 0 && index < count() ? &items_[static_cast<size_t>(index)] : nullptr;
    }
    void replace(int index, const std::string& text) override;
    void remove(int index) override;
    void appendAll(std::vector<std::string>&& texts) override;

    void clear() { items_.clear(); }
#ifdef QUILLO_TEST_HOOKS
    const std::vector<std::string>& items() const { return items_; }
#endif

private:
    void check(int index) const;

    std::vector<std::string> items_;
};

// Stands in for the string-holder component: only its `Strings` list is used.
struct TStrHolder {
    StrictList Strings;
};

}  // namespace quillo
