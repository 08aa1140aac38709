#include "browse/quillo_browser/sent_button.h"

#include "browse/quillo_browser/sent_text.h"

namespace quillo {
namespace {

constexpr char kTextKey[] = "quillo-sent-text";
constexpr char kIcon[] = "dialog-information-symbolic";
constexpr int kTextWidthChars = 60;
constexpr int kPopoverBorder = 12;

struct SentButton {
    WebKitWebView* view;  // held, and so its log: the button may go before the view or after it
    SpoofLog& log;
    GtkWidget* text;
    LogWatchers::Id watch = 0;
};

void showLog(SentButton* sent) {
    gtk_label_set_text(GTK_LABEL(sent->text), sentText(sent->log).c_str());
}

// Handlers, named after the signal they handle.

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
    GtkWidget* popover = gtk_popover_new(button);
    gtk_container_set_border_width(GTK_CONTAINER(popover), kPopoverBorder);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, kPopoverBorder);
    gtk_box_pack_start(GTK_BOX(column), sent->text, TRUE, TRUE, 0);
    if (below) gtk_box_pack_start(GTK_BOX(column), below, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(popover), column);
    gtk_widget_show_all(column);
    g_object_set_data(G_OBJECT(button), kTextKey, sent->text);
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);

    showLog(sent);
    sent->watch = log.watchers.add([sent] { showLog(sent); });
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
