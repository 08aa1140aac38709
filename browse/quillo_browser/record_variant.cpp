/*
 * Turns a SpoofRecord into a GVariant a{sv} dictionary. hopVariant and exchangeVariant build one
 * vardict per hop and per resource exchange, headersVariant builds an a(ss) list, and
 * recordVariant nests them under the record's keys. Optional fields are added only when set, so an
 * absent key means unknown. Each helper returns a floating variant that the enclosing builder
 * sinks, leaving only the outer one for the caller.
 */
#include "browse/quillo_browser/record_variant.h"

namespace quillo {
namespace {

GVariant* text(const std::string& value) {
    // GVariant strings must be valid UTF-8, so g_utf8_make_valid replaces invalid bytes; a lone
    // 0xFF becomes U+FFFD.
    g_autofree char* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    return g_variant_new_string(valid);
}

// Raw bytes as ay, left unchanged, for values such as the Referer that need not be UTF-8.
GVariant* bytes(const std::string& value) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
}

void add(GVariantBuilder& builder, const char* key, GVariant* value) {
    // With the {sv} format the builder takes `value` as the variant and sinks its floating
    // reference.
    g_variant_builder_add(&builder, "{sv}", key, value);
}

GVariant* hopVariant(const SpoofHop& hop) {
    namespace key = record_key;
    g_auto(GVariantBuilder) builder = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_VARDICT);
    add(builder, key::kMethod, text(hop.method));
    add(builder, key::kAddress, text(hop.address));
    // The test is on the optional, not the value, so a status that was set to zero is still
    // written.
    if (hop.status) add(builder, key::kStatus, g_variant_new_uint32(*hop.status));
    if (hop.referer) add(builder, key::kReferer, bytes(*hop.referer));
    if (hop.fetchSite) add(builder, key::kFetchSite, text(*hop.fetchSite));
    if (hop.referrerPolicy) add(builder, key::kReferrerPolicy, text(*hop.referrerPolicy));
    // reachedBy is always written, as the word hopKindWord gives.
    add(builder, key::kReachedBy, g_variant_new_string(hopKindWord(hop.reachedBy)));
    if (hop.delayMs) add(builder, key::kDelayMs, g_variant_new_uint32(*hop.delayMs));
    if (hop.timeMs) add(builder, key::kTimeMs, g_variant_new_uint32(*hop.timeMs));
    return g_variant_builder_end(&builder);
}

GVariant* headersVariant(const ResourceExchange::Headers& headers) {
    // An ordered list of pairs rather than a dictionary, so repeated names and their order
    // survive.
    g_auto(GVariantBuilder) builder = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE("a(ss)"));
    for (const auto& [name, value] : headers)
        g_variant_builder_add_value(&builder, g_variant_new("(@s@s)", text(name), text(value)));
    return g_variant_builder_end(&builder);
}

GVariant* exchangeVariant(const ResourceExchange& exchange) {
    namespace key = record_key;
    g_auto(GVariantBuilder) builder = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_VARDICT);
    add(builder, key::kMethod, text(exchange.method));
    add(builder, key::kAddress, text(exchange.address));
    add(builder, key::kRequestHeaders, headersVariant(exchange.requestHeaders));
    // Unlike the optionals, document, startedAt, both header lists, mimeType and contentLength are
    // always written, even when zero or empty.
    add(builder, key::kDocument, g_variant_new_boolean(exchange.document));
    add(builder, key::kStartedAt, g_variant_new_int64(exchange.startedAt));
    if (exchange.status) add(builder, key::kStatus, g_variant_new_uint32(*exchange.status));
    add(builder, key::kResponseHeaders, headersVariant(exchange.responseHeaders));
    add(builder, key::kMimeType, text(exchange.mimeType));
    add(builder, key::kContentLength, g_variant_new_int64(exchange.contentLength));
    if (exchange.waitMs) add(builder, key::kWaitMs, g_variant_new_uint32(*exchange.waitMs));
    if (exchange.receiveMs)
        add(builder, key::kReceiveMs, g_variant_new_uint32(*exchange.receiveMs));
    if (exchange.error) add(builder, key::kError, text(*exchange.error));
    return g_variant_builder_end(&builder);
}

}  // namespace

GVariant* recordVariant(const SpoofRecord& record) {
    namespace key = record_key;
    // Hops are always present, as an empty array when the record has none.
    g_auto(GVariantBuilder) hops = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE("aa{sv}"));
    for (const SpoofHop& hop : record.hops) g_variant_builder_add_value(&hops, hopVariant(hop));
    g_auto(GVariantBuilder) builder = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_VARDICT);
    add(builder, key::kHops, g_variant_builder_end(&hops));
    if (record.finalAddress) add(builder, key::kFinalAddress, text(*record.finalAddress));
    if (record.status) add(builder, key::kStatus, g_variant_new_uint32(*record.status));
    if (record.documentReferrer)
        add(builder, key::kDocumentReferrer, text(*record.documentReferrer));
    if (record.referrerMatches)
        add(builder, key::kReferrerMatches, g_variant_new_boolean(*record.referrerMatches));
    if (record.landingDocumentReferrer)
        add(builder, key::kLandingDocumentReferrer, text(*record.landingDocumentReferrer));
    if (record.title) add(builder, key::kTitle, text(*record.title));
    if (record.visibleText) add(builder, key::kVisibleText, text(*record.visibleText));
    // A set but empty list still gives an empty array, unlike an unset one, which leaves the key
    // out.
    if (record.cookieNames) {
        g_auto(GVariantBuilder) names = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_STRING_ARRAY);
        for (const std::string& name : *record.cookieNames)
            g_variant_builder_add_value(&names, text(name));
        add(builder, key::kCookieNames, g_variant_builder_end(&names));
    }
    if (record.error) add(builder, key::kError, text(*record.error));
    // Written only when true, so false and unknown both leave the key out.
    if (record.timedOut) add(builder, key::kTimedOut, g_variant_new_boolean(TRUE));
    if (record.resources) {
        g_auto(GVariantBuilder) resources = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE("aa{sv}"));
        for (const ResourceExchange& exchange : *record.resources)
            g_variant_builder_add_value(&resources, exchangeVariant(exchange));
        add(builder, key::kResources, g_variant_builder_end(&resources));
    }
    return g_variant_builder_end(&builder);
}

}  // namespace quillo
