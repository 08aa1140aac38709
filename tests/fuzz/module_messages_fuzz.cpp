// Any parameters of a message across the web-process boundary, of any type and any bytes (as a
// web process that runs a hostile page's code could send them): each message's reader takes
// them exactly when they are of its type, reads UTF-8 texts, and what it read, sent again,
// reads the same. GLib's critical warnings abort: a reader never misuses a GVariant.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "browse/quillo_browser/module_messages.h"
#include "tests/fuzz/fuzz_input.h"

using namespace quillo;

namespace {

// Null parameters match no type, so every reader must refuse null.
bool isOfType(GVariant* parameters, const char* type) {
    return parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type));
}

// Validates the whole string by its size, not only up to the first NUL.
bool utf8(const std::string& text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

// Runs all four readers on the same parameters; each reader must accept exactly when the
// parameters are of that reader's own type.
void readEach(GVariant* parameters) {
    const std::optional<SpoofRequestMessage> request = readSpoofRequest(parameters);
    if (request.has_value() != isOfType(parameters, kSpoofRequestType)) std::abort();
    if (request) {
        // The fields read must be valid UTF-8 even when the serialised bytes were arbitrary.
        if (!utf8(request->address) || !utf8(request->referer) || !utf8(request->fetchSite))
            std::abort();
        // The message is rebuilt from the fields read, using the type string as the format;
        // ref_sink takes ownership of the floating reference so that g_autoptr frees it.
        g_autoptr(GVariant) sent =
            g_variant_ref_sink(g_variant_new(kSpoofRequestType, request->address.c_str(),
                                             request->referer.c_str(), request->fetchSite.c_str()));
        // Reading the rebuilt message must reproduce every field.
        const std::optional<SpoofRequestMessage> reread = readSpoofRequest(sent);
        if (!reread || reread->address != request->address || reread->referer != request->referer ||
            reread->fetchSite != request->fetchSite)
            std::abort();
    }

    const std::optional<SpoofRequestSentMessage> sent = readSpoofRequestSent(parameters);
    if (sent.has_value() != isOfType(parameters, kSpoofRequestSentType)) std::abort();
    if (sent) {
        if (!utf8(sent->address) || !utf8(sent->fetchSite)) std::abort();
        g_autoptr(GVariant) made = g_variant_ref_sink(
            g_variant_new(kSpoofRequestSentType, sent->address.c_str(), sent->fetchSite.c_str()));
        const std::optional<SpoofRequestSentMessage> reread = readSpoofRequestSent(made);
        if (!reread || reread->address != sent->address || reread->fetchSite != sent->fetchSite)
            std::abort();
    }

    // This reader returns the destination text alone, so the whole optional is compared when it is
    // read back.
    const std::optional<std::string> destination = readTakeRedirect(parameters);
    if (destination.has_value() != isOfType(parameters, kTakeRedirectType)) std::abort();
    if (destination) {
        if (!utf8(*destination)) std::abort();
        g_autoptr(GVariant) made =
            g_variant_ref_sink(g_variant_new(kTakeRedirectType, destination->c_str()));
        if (readTakeRedirect(made) != destination) std::abort();
    }

    const std::optional<RedirectTakenMessage> taken = readRedirectTaken(parameters);
    if (taken.has_value() != isOfType(parameters, kRedirectTakenType)) std::abort();
    if (taken) {
        // The referrer policy is optional and is checked only when present.
        if (!utf8(taken->destination) || (taken->referrerPolicy && !utf8(*taken->referrerPolicy)))
            std::abort();
        // An absent policy is passed as nullptr, and reading the message back must give an absent
        // policy again.
        g_autoptr(GVariant) made = g_variant_ref_sink(
            g_variant_new(kRedirectTakenType, taken->destination.c_str(), taken->status,
                          taken->referrerPolicy ? taken->referrerPolicy->c_str() : nullptr));
        const std::optional<RedirectTakenMessage> reread = readRedirectTaken(made);
        if (!reread || reread->destination != taken->destination ||
            reread->status != taken->status || reread->referrerPolicy != taken->referrerPolicy)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: critical GLib messages become fatal, so any misuse a GVariant call
    // reports ends the run.
    static const bool fatal = [] {
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
        return true;
    }();
    (void)fatal;
    quillo::fuzz::FuzzInput input(data, size);
    // One of the messages' own types, or any type.
    static const char* const kTypes[] = {kSpoofRequestType, kSpoofRequestSentType,
                                         kTakeRedirectType, kRedirectTakenType};
    // Returns a value from 0 to 4; 4 means a type string taken from the input instead, at most 64
    // bytes long.
    const unsigned choice = input.number(4);
    const std::string type = choice < 4 ? kTypes[choice] : input.text(64);
    // Each run also checks that every reader refuses null.
    readEach(nullptr);
    // g_variant_new_from_bytes needs a valid, definite type string, so any other type ends the run
    // here.
    if (!g_variant_type_string_is_valid(type.c_str()) ||
        !g_variant_type_is_definite(G_VARIANT_TYPE(type.c_str())))
        return 0;
    const std::string bytes = input.rest();
    g_autoptr(GBytes) serialised = g_bytes_new(bytes.data(), bytes.size());
    // FALSE marks the bytes as untrusted, so GLib does not assume they are in normal form.
    g_autoptr(GVariant) parameters = g_variant_ref_sink(
        g_variant_new_from_bytes(G_VARIANT_TYPE(type.c_str()), serialised, FALSE));
    readEach(parameters);
    return 0;
}
