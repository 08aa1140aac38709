// Any bytes as a URL: StripQuery gives a prefix without '?', SiteNameFromUrl never more than
// its input; neither reads outside it (the sanitizers watch).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "urltext/url_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const std::string cut = quillo::StripQuery(url);
    if (url.compare(0, cut.size(), cut) != 0 || cut.find('?') != std::string::npos) std::abort();
    if (cut.size() != url.size() && url[cut.size()] != '?') std::abort();
    const std::string site = quillo::SiteNameFromUrl(url);
    if (site.size() > url.size()) std::abort();
    if (site.size() == url.size() && !url.empty()) std::abort();  // a dot is always dropped
    return 0;
}
