// Any bytes as spoofs.txt: a load, a save and a second load give the same catalogue.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/description_list.h"
#include "catalogue/spoof_file.h"
#include "catalogue/spoof_text.h"

namespace {

// The catalogue keeps the three lists declared before it, so they are built first; scratch is used
// only by spoofFileText.
struct Lists {
    quillo::DescriptionList descriptions;
    quillo::StrictList targets, referrers, scratch;
    quillo::Catalogue catalogue{descriptions, targets, referrers, [] { return -1; }};

    // Appends each parsed line to the catalogue in file order.
    void load(std::string_view bytes) {
        quillo::forEachSpoofLine(bytes, [&](quillo::SpoofLine&& line) {
            catalogue.appendEntry(line.description, line.target, line.referrer);
        });
    }
};

// Compares the counts first, then the description, target and referrer at each index.
bool sameCatalogue(const Lists& a, const Lists& b) {
    if (a.catalogue.count() != b.catalogue.count()) return false;
    for (int i = 0; i < a.catalogue.count(); ++i)
        if (a.descriptions.read(i) != b.descriptions.read(i) ||
            a.targets.read(i) != b.targets.read(i) || a.referrers.read(i) != b.referrers.read(i))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Lists first;
    first.load(std::string_view(reinterpret_cast<const char*>(data), size));
    // The arbitrary bytes are loaded, saved as text, and that text is loaded again.
    const std::string saved = quillo::spoofFileText(first.catalogue, first.scratch);
    Lists second;
    second.load(saved);
    // A difference between the first and second load means the save lost or changed an entry.
    if (!sameCatalogue(first, second)) std::abort();
    // Saving again writes the same bytes.
    if (quillo::spoofFileText(second.catalogue, second.scratch) != saved) std::abort();
    return 0;
}
