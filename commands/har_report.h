#pragma once

#include <QByteArray>

#include "browse/spoof_record.h"

namespace quillo::commands {

// One load's requests as HAR 1.2, the archive browsers' developer tools import (Network, Import
// HAR) and HAR viewers read: the journey's own requests first, in order, with the Referer and
// Sec-Fetch-* as WebKit sent them, then every other request of the page in the order it started,
// each with its answer's status and headers and its timings (as far as WebKit tells them). A
// request of the journey that WebKit told nothing of (one the helper stopped to send again with
// the Referer) is written from what the journey recorded of it.
QByteArray harOf(const SpoofRecord& record);

}  // namespace quillo::commands
