#include "catalogue/catalogue.h"

#include <utility>

namespace quillo {

Catalogue::Catalogue(StringList& descriptions, StringList& targets, StringList& referrers,
                     SelectionSource selection)
    : descriptions_(descriptions),
      targets_(targets),
      referrers_(referrers),
      selection_(std::move(selection)) {}

void Catalogue::appendEntry(const std::string& description, const std::string& target,
                            const std::string& referrer) {
    descriptions_.append(description);
    targets_.append(target);
    referrers_.append(referrer);
}

void Catalogue::replaceSelected(const std::string& description, const std::string& target,
                                const std::string& referrer) {
    referrers_.replace(selection_(), referrer);
    targets_.replace(selection_(), target);
    descriptions_.replace(selection_(), description);
}

void Catalogue::deleteSelected() {
    targets_.remove(selection_());
    referrers_.remove(selection_());
    descriptions_.remove(selection_());
}

void Catalogue::forEachEntry(const std::function<void(const std::string&, const std::string&,
                                                      const std::string&)>& visit) const {
    const int n = descriptions_.count();
    for (int i = 0; i < n; ++i) visit(descriptions_.read(i), targets_.read(i), referrers_.read(i));
}

}  // namespace quillo
