/*
 * Ties the description, target and referrer lists into one catalogue and keeps them index-aligned
 * through every append, replace and delete. Appends go description first, and a failure part-way
 * trims all three lists back to the shortest with keepWholeEntries. Replace and delete change the
 * description list last and re-ask selection_ before each step. Reads go through peek where a list
 * offers it, to avoid copies.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <utility>

#include "catalogue/list_error.h"

namespace quillo {

Catalogue::Catalogue(StringList& descriptions, StringList& targets, StringList& referrers,
                     SelectionSource selection)
    : descriptions_(&descriptions),
      targets_(&targets),
      referrers_(&referrers),
      selection_(std::move(selection)) {}

#ifdef QUILLO_TEST_HOOKS
void Catalogue::replaceLists(StringList& descriptions, StringList& targets, StringList& referrers) {
    descriptions_ = &descriptions;
    targets_ = &targets;
    referrers_ = &referrers;
}
#endif

void Catalogue::keepWholeEntries() {
    // For example, counts of 5, 5 and 4 cut the descriptions and targets back to 4, the entries
    // all three lists hold.
    const int whole = std::min({descriptions_->count(), targets_->count(), referrers_->count()});
    for (StringList* list : {referrers_, targets_, descriptions_})
        while (list->count() > whole) list->remove(list->count() - 1);
}

void Catalogue::appendEntry(const std::string& description, const std::string& target,
                            const std::string& referrer) {
    descriptions_->append(description);
    try {
        targets_->append(target);
        referrers_->append(referrer);
    } catch (...) {
        keepWholeEntries();
        throw;
    }
}

void Catalogue::appendEntries(std::vector<std::string>&& descriptions,
                              std::vector<std::string>&& targets,
                              std::vector<std::string>&& referrers) {
    // A mismatch raises before any list is touched.
    const size_t n = descriptions.size();
    if (targets.size() != n || referrers.size() != n)
        throw QuilloError("The entries to append are not aligned");
    try {
        descriptions_->appendAll(std::move(descriptions));  // all or none
    } catch (const std::exception&) {
        // Not all at once: one by one, as far as the list takes them.
        for (size_t i = 0; i < n; ++i) appendEntry(descriptions[i], targets[i], referrers[i]);
        // appendAll raised before moving anything out, so descriptions[i] still holds the text.
        // appendEntry has added all three texts of each entry it took, so nothing is left to do,
        // and an entry that fails raises out of here with the earlier ones whole.
        return;
    }
    try {
        for (size_t i = 0; i < n; ++i) {
            // Moving leaves the caller's vectors holding unspecified texts; the vectors are taken
            // by rvalue for this reason.
            targets_->append(std::move(targets[i]));
            referrers_->append(std::move(referrers[i]));
        }
    } catch (...) {
        // The descriptions were all appended first, so this also drops those whose target or
        // referrer never arrived.
        keepWholeEntries();
        throw;
    }
}

void Catalogue::replaceSelected(const std::string& description, const std::string& target,
                                const std::string& referrer) {
    referrers_->replace(selection_(), referrer);
    targets_->replace(selection_(), target);
    descriptions_->replace(selection_(), description);
}

void Catalogue::deleteSelected() {
    targets_->remove(selection_());
    referrers_->remove(selection_());
    descriptions_->remove(selection_());
}

namespace {

// The text at `index`, without a copy where the list allows it; else read into `copy`.
const std::string& textAt(const StringList& list, int index, std::string& copy) {
    // peek gives the stored text, or null where the list keeps none to point at; `copy` then holds
    // the read text for the caller.
    if (const std::string* kept = list.peek(index)) return *kept;
    return copy = list.read(index);
}

}  // namespace

void Catalogue::forEachEntry(const std::function<void(const std::string&, const std::string&,
                                                      const std::string&)>& visit) const {
    const int n = descriptions_->count();
    // Reused across entries, so a list without peek does not allocate a fresh string per read.
    std::string description, target, referrer;
    for (int i = 0; i < n; ++i) {
        // Read in this order: description, target, referrer.
        const std::string& d = textAt(*descriptions_, i, description);
        const std::string& t = textAt(*targets_, i, target);
        visit(d, t, textAt(*referrers_, i, referrer));
    }
}

}  // namespace quillo
