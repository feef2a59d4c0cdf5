/*
 * Judges a zip entry's name by text alone, without touching the file system. The whole name is
 * first tested for its start, its characters and its encoding, then it is split at '/' and each
 * component is tested by itself. The first rule broken gives the reason.
 */
#include "tools/zip_entry_name.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmo {
namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    // Only the first byte after the lead has a narrower range, and it depends on the lead. ED A0
    // 80 would be the surrogate U+D800, so after ED that byte may not exceed 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the name is refused before its missing bytes are read.
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens a device for these, whatever the extension.
bool is_device_name(std::string_view component) {
  // Only the part before the first dot counts: "nul.tar.gz" gives "NUL" and is refused.
  std::string stem(component.substr(0, component.find('.')));
  std::transform(stem.begin(), stem.end(), stem.begin(), ascii_upper);
  constexpr std::array<std::string_view, 4> device_names{"CON", "PRN", "AUX", "NUL"};
  if (std::find(device_names.begin(), device_names.end(), stem) != device_names.end()) return true;
  // COM1 to COM9 and LPT1 to LPT9; "COM0" and "COM10" pass.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

std::optional<std::string> unsafe_component_reason(std::string_view component) {
  if (component.empty()) return "an empty path component";
  if (component == "." || component == "..") return "a \"" + std::string(component) + "\" component";
  // Windows drops them, so two names would mean one file.
  if (component.back() == '.' || component.back() == ' ') return "a component ending in a dot or space";
  if (is_device_name(component)) return "a Windows device name";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unsafe_name_reason(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (name.front() == '/') return "an absolute path";
  for (const char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and every
    // non-ASCII name would be refused.
    if (static_cast<unsigned char>(c) < 0x20) return "a control character";
    // '\\' is no separator in a zip; ':' makes a drive or a stream on Windows.
    if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos)
      return std::string("the character '") + c + "'";
  }
  if (!is_valid_utf8(name)) return "a name that is not UTF-8";
  std::string_view path = name;
  // Takes off one slash only, so "a//" still ends in an empty component and is refused.
  if (path.back() == '/') path.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    // For the last component `end` is npos, and substr cuts the oversized count to what is left.
    if (auto reason = unsafe_component_reason(path.substr(start, end - start))) return reason;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace velmo
