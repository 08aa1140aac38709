#include "browse/spoof_record.h"

#include <glib.h>

namespace quillo {
namespace {

// The address as browsers write it (see referrerNamedBy); nothing when it is no web address.
std::optional<std::string> browserForm(std::string_view text) {
    const std::string address(text);
    GUri* uri =
        g_uri_parse(address.c_str(),
                    static_cast<GUriFlags>(G_URI_FLAGS_SCHEME_NORMALIZE |
                                           G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_PATH),
                    nullptr);
    if (!uri) return std::nullopt;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    std::optional<std::string> form;
    char* ascii = host && *host ? g_hostname_to_ascii(host) : nullptr;
    if (ascii &&
        (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0)) {
        char* lowerScheme = g_ascii_strdown(scheme, -1);
        char* lowerHost = g_ascii_strdown(ascii, -1);
        GUri* normal =
            g_uri_build(G_URI_FLAGS_ENCODED, lowerScheme, g_uri_get_userinfo(uri), lowerHost,
                        g_uri_get_port(uri), g_uri_get_path(uri), g_uri_get_query(uri), nullptr);
        char* written = g_uri_to_string(normal);
        form = written;
        g_free(written);
        g_uri_unref(normal);
        g_free(lowerHost);
        g_free(lowerScheme);
    }
    g_free(ascii);
    g_uri_unref(uri);
    return form;
}

}  // namespace

bool isWebAddress(std::string_view text) { return browserForm(text).has_value(); }

bool referrerNamedBy(std::string_view sent, std::string_view documentReferrer) {
    if (sent == documentReferrer) return true;
    const std::optional<std::string> sentForm = browserForm(sent);
    return sentForm && sentForm == browserForm(documentReferrer);
}

}  // namespace quillo
