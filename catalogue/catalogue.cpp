#include "catalogue/catalogue.h"

#include <utility>

#include "catalogue/list_error.h"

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

void Catalogue::appendEntries(std::vector<std::string>&& descriptions,
                              std::vector<std::string>&& targets,
                              std::vector<std::string>&& referrers) {
    if (targets.size() != descriptions.size() || referrers.size() != descriptions.size())
        throw QuilloError("The entries to append are not aligned");
    descriptions_.appendAll(std::move(descriptions));
    targets_.appendAll(std::move(targets));
    referrers_.appendAll(std::move(referrers));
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
