#include "browse/quillo_browser/helper_settings.h"

#include <cstdlib>

namespace quillo {
namespace {

constexpr guint kIdleSeconds = 60;
constexpr size_t kMostChecksPerCaller = 64;

#ifdef QUILLO_TEST_HELPER
constexpr char kIdleVariable[] = "QUILLO_HELPER_IDLE_SECONDS";
constexpr long kMostIdleSeconds = 86400;
constexpr char kMostChecksVariable[] = "QUILLO_HELPER_MOST_CHECKS";
constexpr char kTestCertificateVariable[] = "QUILLO_TEST_LOOPBACK_CERTIFICATE";
constexpr char kTestCertificateHost[] = "127.0.0.1";

// Read once, by the first spoof's context: every spoof of this helper then trusts the same
// certificate, even once the file has gone or been replaced by a later test run's. Read per
// context, a warm helper's later spoofs failed their https hop where its earlier ones had not.
GTlsCertificate* testCertificate() {
    static GTlsCertificate* certificate = [] {
        const char* file = std::getenv(kTestCertificateVariable);
        if (!file || !*file) return static_cast<GTlsCertificate*>(nullptr);
        g_autoptr(GError) error = nullptr;
        GTlsCertificate* read = g_tls_certificate_new_from_file(file, &error);
        if (!read) g_warning("%s: %s", kTestCertificateVariable, error->message);
        return read;
    }();
    return certificate;
}

// The whole number of variable `name`, when it is from 1 to `most`; else `otherwise`.
long numberSetting(const char* name, long most, long otherwise) {
    const char* setting = std::getenv(name);
    char* end = nullptr;
    const long number = setting ? std::strtol(setting, &end, 10) : 0;
    return setting && end != setting && *end == '\0' && number > 0 && number <= most ? number
                                                                                     : otherwise;
}
#endif

}  // namespace

#ifdef QUILLO_TEST_HELPER
guint helperIdleSeconds() {
    return static_cast<guint>(numberSetting(kIdleVariable, kMostIdleSeconds, kIdleSeconds));
}

size_t mostChecksPerCaller() {
    return static_cast<size_t>(
        numberSetting(kMostChecksVariable, kMostChecksPerCaller, kMostChecksPerCaller));
}

void trustTestCertificate(WebKitWebContext* context) {
    if (GTlsCertificate* certificate = testCertificate())
        webkit_web_context_allow_tls_certificate_for_host(context, certificate,
                                                          kTestCertificateHost);
}
#else
guint helperIdleSeconds() { return kIdleSeconds; }

size_t mostChecksPerCaller() { return kMostChecksPerCaller; }

void trustTestCertificate(WebKitWebContext*) {}
#endif

}  // namespace quillo
