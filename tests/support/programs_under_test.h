#pragma once

namespace quillo::test {

// The programs the tests run, as built beside them. A test program that runs one names its
// target in the PROGRAMS of its quillo_test(), so that it is built first.
extern const char kBrowserPath[];         // quillo-browser-for-tests: the helper, with what only
                                          // the tests' build of it reads (helper_settings.h)
extern const char kShippedBrowserPath[];  // quillo-browser, as it is shipped
extern const char kQuilloPath[];          // quillo
extern const char kPeerSquatterPath[];    // peer_squatter (see peer_squatter.cpp)

}  // namespace quillo::test
