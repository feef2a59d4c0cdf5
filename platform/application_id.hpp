#pragma once
// The program's one application id (reverse-DNS form). The build reads it from this
// line to name the desktop entry, the icons and the AppStream metainfo, so that the
// window's class and every installed file agree. Constant; safe on any thread.

namespace velmo {

inline constexpr const char* kApplicationId = "io.github.velmo.Velmo";

}  // namespace velmo
