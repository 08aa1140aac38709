#pragma once

#include <glib.h>

#include "browse/spoof_record.h"

namespace quillo {

// The record as CheckSpoof answers it: an a{sv} with the keys of spoof_record.h (see
// org.quillo.Browser1.xml), each left out where the record does not know it. Texts are D-Bus
// strings, which must be UTF-8: a byte that is not is replaced. Floating.
GVariant* recordVariant(const SpoofRecord& record);

}  // namespace quillo
