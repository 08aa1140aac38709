#include "browse/quillo_browser/sent_button.h"

#include <optional>
#include <string>

#include "browse/curl_command.h"
#include "browse/quillo_browser/sent_text.h"

namespace quillo {
namespace {

constexpr char kTextKey[] = "quillo-sent-text";
constexpr char kIcon[] = "dialog-information-symbolic";
constexpr int kTextWidthChars = 60;
// The most the text takes of the screen's height before it scrolls.
constexpr int kTextMostHeight = 480;
constexpr int kPopoverBorder = 12;
constexpr int kActionsSpacing = 6;
constexpr char kEveryHeader[] = "Every header";
constexpr char kEveryHeaderTip[] =
    "Shows every header of each request, as curl -v shows a request it sends";
constexpr char kCopyAsCurl[] = "Copy as curl";
// What the button says once it has copied, until the popover closes or the log changes.
constexpr char kCopied[] = "Copied";
constexpr char kCopyAsCurlTip[] =
    "Copies the first request as a curl command that sends it again from a shell";

struct SentButton {
    WebKitWebView* view;  // held, and so its log: the button may go before the view or after it
    SpoofLog& log;
    GtkWidget* text;
    GtkWidget* everyHeader = nullptr;  // whether the text shows every header
    GtkWidget* copy = nullptr;         // "Copy as curl"
    LogWatchers::Id watch = 0;
};

// The spoof's own request as a curl command, once its headers are known.
std::optional<std::string> firstRequestAsCurl(const SpoofLog& log) {
    if (log.hops.empty()) return std::nullopt;
    return curlCommand(log.hops.front());
}

void showLog(SentButton* sent) {
    const bool every = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sent->everyHeader));
    gtk_label_set_text(
        GTK_LABEL(sent->text),
        sentText(sent->log, every ? SentDetail::EveryHeader : SentDetail::Summary).c_str());
    gtk_widget_set_sensitive(sent->copy, firstRequestAsCurl(sent->log).has_value());
    gtk_button_set_label(GTK_BUTTON(sent->copy), kCopyAsCurl);
}

// Handlers, named after the signal they handle.

void everyHeaderToggled(GtkToggleButton*, SentButton* sent) { showLog(sent); }

void copyClicked(GtkButton* copy, SentButton* sent) {
    const std::optional<std::string> command = firstRequestAsCurl(sent->log);
    if (!command) return;
    gtk_clipboard_set_text(gtk_clipboard_get_for_display(gtk_widget_get_display(GTK_WIDGET(copy)),
                                                         GDK_SELECTION_CLIPBOARD),
                           command->c_str(), static_cast<gint>(command->size()));
    gtk_button_set_label(copy, kCopied);
}

void popoverClosed(GtkPopover*, SentButton* sent) {
    gtk_button_set_label(GTK_BUTTON(sent->copy), kCopyAsCurl);
}

// A selectable label selects all its text when it takes the focus, as it does when the popover
// opens, by a click or by the keyboard; the text opens unselected.
void textGrabFocus(GtkWidget* text, gpointer) { gtk_label_select_region(GTK_LABEL(text), 0, 0); }

void buttonDestroy(GtkWidget*, SentButton* sent) {
    sent->log.watchers.remove(sent->watch);
    g_object_unref(sent->view);
    delete sent;
}

}  // namespace

GtkWidget* newSentButton(WebKitWebView* view, SpoofLog& log, const char* name, GtkWidget* below) {
    auto* sent = new SentButton{WEBKIT_WEB_VIEW(g_object_ref(view)), log, gtk_label_new(nullptr)};
    GtkWidget* button = gtk_menu_button_new();
    gtk_button_set_image(GTK_BUTTON(button),
                         gtk_image_new_from_icon_name(kIcon, GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_can_focus(button, FALSE);

    gtk_label_set_selectable(GTK_LABEL(sent->text), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(sent->text), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(sent->text), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(sent->text), kTextWidthChars);
    gtk_label_set_xalign(GTK_LABEL(sent->text), 0);
    atk_object_set_name(gtk_widget_get_accessible(sent->text), name);
    g_signal_connect_after(sent->text, "grab-focus", G_CALLBACK(textGrabFocus), nullptr);
    // A long journey, or every header of it, scrolls instead of outgrowing the screen.
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), kTextMostHeight);
    gtk_container_add(GTK_CONTAINER(scrolled), sent->text);

    sent->everyHeader = gtk_check_button_new_with_label(kEveryHeader);
    gtk_widget_set_tooltip_text(sent->everyHeader, kEveryHeaderTip);
    sent->copy = gtk_button_new_with_label(kCopyAsCurl);
    gtk_widget_set_tooltip_text(sent->copy, kCopyAsCurlTip);
    GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kActionsSpacing);
    gtk_box_pack_start(GTK_BOX(actions), sent->everyHeader, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(actions), sent->copy, FALSE, FALSE, 0);
    if (below) gtk_box_pack_end(GTK_BOX(actions), below, FALSE, FALSE, 0);

    GtkWidget* popover = gtk_popover_new(button);
    gtk_container_set_border_width(GTK_CONTAINER(popover), kPopoverBorder);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, kPopoverBorder);
    gtk_box_pack_start(GTK_BOX(column), scrolled, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), actions, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(popover), column);
    gtk_widget_show_all(column);
    g_object_set_data(G_OBJECT(button), kTextKey, sent->text);
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);

    showLog(sent);
    sent->watch = log.watchers.add([sent] { showLog(sent); });
    g_signal_connect(sent->everyHeader, "toggled", G_CALLBACK(everyHeaderToggled), sent);
    g_signal_connect(sent->copy, "clicked", G_CALLBACK(copyClicked), sent);
    g_signal_connect(popover, "closed", G_CALLBACK(popoverClosed), sent);
    g_signal_connect(button, "destroy", G_CALLBACK(buttonDestroy), sent);
    return button;
}

void showSent(GtkWidget* button) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
    // The keyboard goes into the text, so that it can be read and copied; Esc closes it.
    gtk_widget_grab_focus(sentText(button));
}

GtkWidget* sentText(GtkWidget* button) {
    return GTK_WIDGET(g_object_get_data(G_OBJECT(button), kTextKey));
}

}  // namespace quillo
