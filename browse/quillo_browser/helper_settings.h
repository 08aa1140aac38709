#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>

namespace quillo {

// What differs between the helper a user runs and the one built for the tests alone
// (quillo-browser-for-tests, never installed). This file is compiled into each of the two on its
// own; everything else of the helper is the same code.

// How long a helper on the bus stays without a window: 60 seconds. The tests' helper takes
// QUILLO_HELPER_IDLE_SECONDS (1 to 86400) when it is set, so that a test need not wait a
// minute; the installed helper reads no such variable.
guint helperIdleSeconds();

// The most checks one caller may have under way at once: 64. The tests' helper takes
// QUILLO_HELPER_MOST_CHECKS (1 to 64) when it is set, so that a test can reach the limit
// without loading 64 pages.
size_t mostChecksPerCaller();

// Nothing in the installed helper. The tests' helper trusts the PEM certificate of the file
// QUILLO_TEST_LOOPBACK_CERTIFICATE names, for 127.0.0.1 and nothing else, so that a test can
// serve https from a loopback server; certificate checks stay on for every other host and
// certificate.
void trustTestCertificate(WebKitWebContext* context);

}  // namespace quillo
