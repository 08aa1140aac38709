#pragma once

#include <QVariantMap>

#include "browse/spoof_record.h"

namespace quillo {

// The record in a CheckSpoof answer (see org.quillo.Browser1.xml and spoof_record.h), as QtDBus
// hands it over: a key the helper left out is unknown in the record.
SpoofRecord recordOf(const QVariantMap& report);

}  // namespace quillo
