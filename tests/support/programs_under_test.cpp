/*
 * Each path is a macro the build defines, so the tests find the programs built beside them.
 */
#include "tests/support/programs_under_test.h"

namespace quillo::test {

const char kBrowserPath[] = QUILLO_BROWSER_PATH;
const char kShippedBrowserPath[] = QUILLO_SHIPPED_BROWSER_PATH;
const char kQuilloPath[] = QUILLO_PATH;
const char kPeerSquatterPath[] = QUILLO_PEER_SQUATTER_PATH;

}  // namespace quillo::test
