#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "browse/quillo_browser/spoof_log.h"

namespace quillo {

// The toolbar button of a spoof window that opens "What was sent" (see sent_text.h) of `log`,
// the log of `view`'s spoof, in a popover kept up to date while the spoof goes on. Its text can
// be selected and copied; a screen reader calls it `name`. The window names the button. Below
// the text, the popover has "Every header", which shows every header of each request in the
// text, "Copy as curl", which puts the spoof's own request on the clipboard as a curl command
// (see curl_command.h) once its headers are known, and `below` when given (a button of the
// window's).
GtkWidget* newSentButton(WebKitWebView* view, SpoofLog& log, const char* name,
                         GtkWidget* below = nullptr);

// The text of such a button's popover.
GtkWidget* sentText(GtkWidget* button);

// Opens the popover of such a button (its keyboard shortcut does).
void showSent(GtkWidget* button);

}  // namespace quillo
