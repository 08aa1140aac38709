#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// The toolbar button of a spoof window that opens "What was sent" (see sent_text.h) of `log`,
// the log of `view`'s spoof, in a popover kept up to date while the spoof goes on. Its text can
// be selected and copied; a screen reader calls it `name`. The window names the button.
GtkWidget* newSentButton(WebKitWebView* view, SpoofLog& log, const char* name);

// Opens the popover of such a button (its keyboard shortcut does).
void showSent(GtkWidget* button);

}  // namespace quillo
