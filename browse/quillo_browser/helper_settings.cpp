#include "browse/quillo_browser/helper_settings.h"

#include <cstdlib>

namespace quillo {
namespace {

constexpr guint kIdleSeconds = 60;

#ifdef QUILLO_TEST_HELPER
constexpr char kIdleVariable[] = "QUILLO_HELPER_IDLE_SECONDS";
constexpr long kMostIdleSeconds = 86400;
constexpr char kTestCertificateVariable[] = "QUILLO_TEST_LOOPBACK_CERTIFICATE";
constexpr char kTestCertificateHost[] = "127.0.0.1";

// Read once, by the first spoof's context: every spoof of this helper then trusts the same
// certificate, even once the file has gone or been replaced by a later test run's. Read per
// context, a warm helper's later spoofs failed their https hop where its earlier ones had not.
GTlsCertificate* testCertificate() {
    static GTlsCertificate* certificate = [] {
        const char* file = std::getenv(kTestCertificateVariable);
        if (!file || !*file) return static_cast<GTlsCertificate*>(nullptr);
        GError* error = nullptr;
        GTlsCertificate* read = g_tls_certificate_new_from_file(file, &error);
        if (!read) {
            g_warning("%s: %s", kTestCertificateVariable, error->message);
            g_error_free(error);
        }
        return read;
    }();
    return certificate;
}
#endif

}  // namespace

#ifdef QUILLO_TEST_HELPER
guint helperIdleSeconds() {
    const char* setting = std::getenv(kIdleVariable);
    char* end = nullptr;
    const long seconds = setting ? std::strtol(setting, &end, 10) : 0;
    return setting && end != setting && *end == '\0' && seconds > 0 && seconds <= kMostIdleSeconds
               ? static_cast<guint>(seconds)
               : kIdleSeconds;
}

void trustTestCertificate(WebKitWebContext* context) {
    if (GTlsCertificate* certificate = testCertificate())
        webkit_web_context_allow_tls_certificate_for_host(context, certificate,
                                                          kTestCertificateHost);
}
#else
guint helperIdleSeconds() { return kIdleSeconds; }

void trustTestCertificate(WebKitWebContext*) {}
#endif

}  // namespace quillo
