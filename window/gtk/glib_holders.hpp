#pragma once
// Owning holders for GLib and GObject pointers: each releases exactly one reference
// (or one allocation) when it goes out of scope.

#include <glib-object.h>

#include <memory>

namespace velmo::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one reference of a GObject (WebKitSettings, WebKitWebContext, ...).
template <class T>
using GObjectHolder = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
// A string (or block) that GLib allocated and the caller must g_free.
using GCharHolder = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorHolder = std::unique_ptr<GError, GErrorFree>;

}  // namespace velmo::gtk
