// Any failed address (or none) and any detail of the failure: the error page holds no markup
// from either. It has as many '<', '>' and '"' as the page for a plain letter in their place,
// and the address is read from a buffer of its own length, so a read past it is seen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/quillo_browser/error_page.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::vector<size_t> markupCounts(const std::string& html) {
    std::vector<size_t> counts;
    for (const char c : {'<', '>', '"'})
        counts.push_back(static_cast<size_t>(std::count(html.begin(), html.end(), c)));
    return counts;
}

std::string pageFor(const std::optional<std::string>& uri, quillo::LoadProblem problem,
                    const std::string& detail) {
    if (!uri) return quillo::errorPageHtml(nullptr, problem, detail);
    // The address up to its first NUL, as WebKit would hand it over, in a buffer of that size.
    const size_t length = std::strlen(uri->c_str());
    const std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), uri->c_str(), length + 1);
    return quillo::errorPageHtml(copy.get(), problem, detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillo::fuzz::FuzzInput input(data, size);
    const auto problem = static_cast<quillo::LoadProblem>(input.number(6));
    std::optional<std::string> uri;
    if (input.flag()) uri = input.text();
    const std::string detail = input.text();
    const std::string page = pageFor(uri, problem, detail);

    const auto plain = [](const std::string& text) {
        return std::strlen(text.c_str()) > 0 ? std::string("a") : std::string();
    };
    const std::optional<std::string> plainUri = uri ? std::optional(plain(*uri)) : std::nullopt;
    const std::string plainDetail = detail.empty() ? std::string() : std::string("a");
    if (markupCounts(page) != markupCounts(pageFor(plainUri, problem, plainDetail))) std::abort();
    return 0;
}
