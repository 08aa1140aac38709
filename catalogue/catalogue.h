#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue/string_list.h"

namespace quillo {

// The spoof catalogue: three index-aligned lists and the only operations that change them.
// The lists belong to the main window (one of them is its drop-down's item list); the
// catalogue only ties them together. The selection index is asked for afresh before every
// read or write at it, because changing the description list at the selection clears it.
class Catalogue {
public:
    using SelectionSource = std::function<int()>;

    Catalogue(StringList& descriptions, StringList& targets, StringList& referrers,
              SelectionSource selection);

    int count() const { return descriptions_->count(); }
    int selection() const { return selection_(); }

    // Description, then target, then referrer; a description the list cannot take stops it
    // before the other two lists are touched. Should the target or the referrer fail (memory
    // ran out), the entry's other texts are taken out again, so the lists stay aligned.
    void appendEntry(const std::string& description, const std::string& target,
                     const std::string& referrer);
    // Appends many entries: all descriptions in one go (a view of the description list hears
    // of one change, not of each entry), then the targets and referrers entry by entry. When
    // an append raises, the entries before the failing one stay, whole, as appendEntry one by
    // one would leave them, and the error goes on.
    void appendEntries(std::vector<std::string>&& descriptions, std::vector<std::string>&& targets,
                       std::vector<std::string>&& referrers);
    // Referrer, then target, then description: the description list, whose change clears the
    // selection, is changed last.
    void replaceSelected(const std::string& description, const std::string& target,
                         const std::string& referrer);
    // Target, then referrer, then description, for the same reason.
    void deleteSelected();

    std::string selectedDescription() const { return descriptions_->read(selection_()); }
    std::string selectedTarget() const { return targets_->read(selection_()); }
    std::string selectedReferrer() const { return referrers_->read(selection_()); }

    // Reads every entry in order; the count is taken once.
    void forEachEntry(
        const std::function<void(const std::string& description, const std::string& target,
                                 const std::string& referrer)>& visit) const;

    StringList& descriptions() { return *descriptions_; }
    StringList& targets() { return *targets_; }
    StringList& referrers() { return *referrers_; }

#ifdef QUILLO_TEST_HOOKS
    // Tests put lists of their own in place of the three (one that fails, say, in front of
    // the real one); the lists must hold the same entries.
    void replaceLists(StringList& descriptions, StringList& targets, StringList& referrers);
#endif

private:
    // After a failed append: the lists cut back to the entries all three hold.
    void keepWholeEntries();

    StringList* descriptions_;
    StringList* targets_;
    StringList* referrers_;
    SelectionSource selection_;
};

}  // namespace quillo
