#include "browse/spoof_record.h"

#include "browse/web_address.h"

namespace quillo {

bool referrerNamedBy(std::string_view sent, std::string_view documentReferrer) {
    if (sent == documentReferrer) return true;
    const std::optional<std::string> sentForm = browserForm(sent);
    return sentForm && sentForm == browserForm(documentReferrer);
}

}  // namespace quillo
