#include "browse/quillo_browser/record_variant.h"

namespace quillo {
namespace {

GVariant* text(const std::string& value) {
    g_autofree char* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
    return g_variant_new_string(valid);
}

GVariant* bytes(const std::string& value) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
}

void add(GVariantBuilder& builder, const char* key, GVariant* value) {
    g_variant_builder_add(&builder, "{sv}", key, value);
}

GVariant* hopVariant(const SpoofHop& hop) {
    namespace key = record_key;
    g_auto(GVariantBuilder) builder = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_VARDICT);
    add(builder, key::kMethod, text(hop.method));
    add(builder, key::kAddress, text(hop.address));
    if (hop.status) add(builder, key::kStatus, g_variant_new_uint32(*hop.status));
    if (hop.referer) add(builder, key::kReferer, bytes(*hop.referer));
    if (hop.fetchSite) add(builder, key::kFetchSite, text(*hop.fetchSite));
    if (hop.referrerPolicy) add(builder, key::kReferrerPolicy, text(*hop.referrerPolicy));
    add(builder, key::kReachedBy, g_variant_new_string(hopKindWord(hop.reachedBy)));
    if (hop.delayMs) add(builder, key::kDelayMs, g_variant_new_uint32(*hop.delayMs));
    if (hop.timeMs) add(builder, key::kTimeMs, g_variant_new_uint32(*hop.timeMs));
    return g_variant_builder_end(&builder);
}

}  // namespace

GVariant* recordVariant(const SpoofRecord& record) {
    namespace key = record_key;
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
    if (record.cookieNames) {
        g_auto(GVariantBuilder) names = G_VARIANT_BUILDER_INIT(G_VARIANT_TYPE_STRING_ARRAY);
        for (const std::string& name : *record.cookieNames)
            g_variant_builder_add_value(&names, text(name));
        add(builder, key::kCookieNames, g_variant_builder_end(&names));
    }
    if (record.error) add(builder, key::kError, text(*record.error));
    if (record.timedOut) add(builder, key::kTimedOut, g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&builder);
}

}  // namespace quillo
