/*
 * Turns each message's GVariant parameters into plain values after checking their type. A message
 * with none, or of another type, gives no value instead of a failed read.
 */
#include "browse/quillo_browser/module_messages.h"

namespace quillo {
namespace {

bool isOfType(GVariant* parameters, const char* type) {
    // Null is checked first, so a message without parameters gives false.
    return parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type));
}

}  // namespace

std::optional<SpoofRequestMessage> readSpoofRequest(GVariant* parameters) {
    if (!isOfType(parameters, kSpoofRequestType)) return std::nullopt;
    const char *address = nullptr, *referer = nullptr, *site = nullptr;
    // The "&s" strings point into `parameters`; they are copied into std::string here, so the
    // result outlives the variant.
    g_variant_get(parameters, "(&s&s&s)", &address, &referer, &site);
    return SpoofRequestMessage{address, referer, site};
}

std::optional<SpoofRequestSentMessage> readSpoofRequestSent(GVariant* parameters) {
    if (!isOfType(parameters, kSpoofRequestSentType)) return std::nullopt;
    const char *address = nullptr, *site = nullptr;
    g_variant_get(parameters, "(&s&s)", &address, &site);
    return SpoofRequestSentMessage{address, site};
}

std::optional<std::string> readTakeRedirect(GVariant* parameters) {
    if (!isOfType(parameters, kTakeRedirectType)) return std::nullopt;
    const char* destination = nullptr;
    g_variant_get(parameters, "(&s)", &destination);
    return destination;
}

std::optional<RedirectTakenMessage> readRedirectTaken(GVariant* parameters) {
    if (!isOfType(parameters, kRedirectTakenType)) return std::nullopt;
    const char *destination = nullptr, *policy = nullptr;
    guint32 status = 0;
    // The "m&s" leaves `policy` null when the maybe holds nothing. For example, a redirect sent
    // without a Referrer-Policy gives nullopt, not "".
    g_variant_get(parameters, "(&sum&s)", &destination, &status, &policy);
    return RedirectTakenMessage{destination, status,
                                policy ? std::optional<std::string>(policy) : std::nullopt};
}

}  // namespace quillo
