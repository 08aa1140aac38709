#pragma once

#include <cairo.h>
#include <gio/gio.h>

#include <string>

// cairo's own types for g_autoptr, which neither cairo nor GTK 3 defines.
G_DEFINE_AUTOPTR_CLEANUP_FUNC(cairo_surface_t, cairo_surface_destroy)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(cairo_t, cairo_destroy)

namespace quillo {

// The view a check loads its spoof in: this size, in logical pixels, and so its snapshot.
constexpr int kCheckViewWidth = 1024;
constexpr int kCheckViewHeight = 768;

// The PNG of a snapshot; empty when it could not be encoded.
GBytes* pngOf(cairo_surface_t* surface);

// The same on a thread of GLib's pool, so that the main loop serves the other views meanwhile
// (an encoding takes some milliseconds): takes `surface` over, and `done` gets the result, for
// pngOfFinish, on the main loop.
void pngOfInThread(cairo_surface_t* surface, GAsyncReadyCallback done, gpointer data);
GBytes* pngOfFinish(GAsyncResult* result);

// The picture of an entry whose page gave none: the view's size, grey, saying why.
GBytes* placeholderPng(const std::string& why);

}  // namespace quillo
