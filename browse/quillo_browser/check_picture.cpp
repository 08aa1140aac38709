#include "browse/quillo_browser/check_picture.h"

namespace quillo {
namespace {

cairo_status_t appendPng(void* png, const unsigned char* data, unsigned int length) {
    g_byte_array_append(static_cast<GByteArray*>(png), data, length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

GBytes* pngOf(cairo_surface_t* surface) {
    GByteArray* png = g_byte_array_new();
    if (cairo_surface_write_to_png_stream(surface, appendPng, png) != CAIRO_STATUS_SUCCESS)
        g_byte_array_set_size(png, 0);
    return g_byte_array_free_to_bytes(png);
}

GBytes* placeholderPng(const std::string& why) {
    g_autoptr(cairo_surface_t) surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCheckViewWidth, kCheckViewHeight);
    g_autoptr(cairo_t) cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24);
    cairo_move_to(cr, 40, kCheckViewHeight / 2.0);
    cairo_show_text(cr, why.c_str());
    cairo_surface_flush(surface);
    return pngOf(surface);
}

}  // namespace quillo
