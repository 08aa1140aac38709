/*
 * Encodes cairo image surfaces as opaque RGB PNG bytes with libpng, flattening alpha onto white.
 * pngOf encodes in the calling thread, and pngOfInThread runs it on a GTask worker whose result
 * pngOfFinish returns. placeholderPng draws a grey picture with one line of text and encodes it
 * the same way. Unsupported formats and libpng failures give empty bytes, not null.
 */
#include "browse/quillo_browser/check_picture.h"

#include <png.h>

#include <vector>

namespace quillo {
namespace {

// zlib's fastest level, and each row told by the one above: a page's picture is written in a
// fifth of the time cairo's own writer takes (its adaptive filters and level 6), twice as big.
constexpr int kPngLevel = 1;

// libpng's write callback: each chunk is appended to the GByteArray given as the io pointer in
// writePng.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
    g_byte_array_append(static_cast<GByteArray*>(png_get_io_ptr(png)), data, length);
}

// Output goes to memory, so there is nothing to flush.
void flushNothing(png_structp) {}

// A row of the surface as RGB: a premultiplied colour over white where it is not opaque.
void rgbRow(const guint32* pixels, int width, bool alpha, png_byte* row) {
    for (int x = 0; x < width; ++x) {
        const guint32 pixel = pixels[x];
        // Because colours are premultiplied, a channel never exceeds alpha, so channel plus (255 -
        // alpha) stays within 255. For example, alpha 0x80 with red 0x80 gives clear 127: red
        // becomes 255 and green 0 becomes 127, so half-transparent red turns into pink. For RGB24
        // the top byte is ignored.
        const unsigned clear = alpha ? 255 - (pixel >> 24) : 0;
        row[3 * x] = static_cast<png_byte>(((pixel >> 16) & 0xff) + clear);
        row[3 * x + 1] = static_cast<png_byte>(((pixel >> 8) & 0xff) + clear);
        row[3 * x + 2] = static_cast<png_byte>((pixel & 0xff) + clear);
    }
}

// Writes the surface's rows as an RGB PNG; false when libpng failed. libpng reports its errors by
// longjmp, so nothing here is read again after one.
bool writePng(png_structp png, png_infop info, GByteArray* bytes, const unsigned char* data,
              int width, int height, int stride, bool alpha, png_byte* row) {
    // A libpng error longjmps back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, bytes, appendPng, flushNothing);
    png_set_compression_level(png, kPngLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The stride may exceed width times four. The ptrdiff_t cast keeps y * stride from
        // overflowing int on tall surfaces.
        rgbRow(reinterpret_cast<const guint32*>(data + static_cast<ptrdiff_t>(y) * stride), width,
               alpha, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

GBytes* pngOf(cairo_surface_t* surface) {
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return g_bytes_new(nullptr, 0);
    // Flushing puts any drawing cairo still holds into the data before it is read.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    g_autoptr(GByteArray) bytes = g_byte_array_new();
    // The row buffer lives in this frame, outside the one setjmp guards, so a longjmp out of
    // writePng skips no destructor.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written =
        png && info && data &&
        writePng(png, info, bytes, data, width, cairo_image_surface_get_height(surface),
                 cairo_image_surface_get_stride(surface), format == CAIRO_FORMAT_ARGB32,
                 row.data());
    png_destroy_write_struct(&png, &info);
    // Output left by a failed write is dropped, so the caller gets empty bytes.
    if (!written) g_byte_array_set_size(bytes, 0);
    // Stealing the pointer keeps g_autoptr from freeing the array that now backs the returned
    // bytes.
    return g_byte_array_free_to_bytes(static_cast<GByteArray*>(g_steal_pointer(&bytes)));
}

void pngOfInThread(cairo_surface_t* surface, GAsyncReadyCallback done, gpointer data) {
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, done, data);
    // The task takes the caller's surface reference and destroys it when the task is freed.
    g_task_set_task_data(task, surface, reinterpret_cast<GDestroyNotify>(cairo_surface_destroy));
    // pngOf runs on a worker thread; GTask then calls `done` in the main context of the thread
    // that called this.
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer surface, GCancellable*) {
        g_task_return_pointer(task, pngOf(static_cast<cairo_surface_t*>(surface)),
                              reinterpret_cast<GDestroyNotify>(g_bytes_unref));
    });
}

GBytes* pngOfFinish(GAsyncResult* result) {
    return static_cast<GBytes*>(g_task_propagate_pointer(G_TASK(result), nullptr));
}

// The text's baseline is 40 pixels from the left, halfway down; text wider than the picture is cut
// off.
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
