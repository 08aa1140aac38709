#pragma once

#include <cairo.h>
#include <glib.h>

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

// The picture of an entry whose page gave none: the view's size, grey, saying why.
GBytes* placeholderPng(const std::string& why);

}  // namespace quillo
