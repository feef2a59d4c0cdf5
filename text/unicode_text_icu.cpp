/*
 * Answers the character properties through ICU, with ASCII handled directly in most functions to
 * spare the library call. Lower-casing reuses a case map per thread and writes into a buffer that
 * grows at most once. When ICU fails, to_lower returns the text unchanged instead of reporting an
 * error.
 */
#include "text/unicode_text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <memory>

#include "text/unicode_rules_icu.hpp"

// The character properties from ICU.
namespace velmo::text {

bool is_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
  return icu_rules::is_space(static_cast<UChar32>(cp));
}

std::optional<int> decimal_digit_value(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (cp < 0x80) return std::nullopt;
  if (u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
  return u_charDigitValue(static_cast<UChar32>(cp));
}

bool is_printable(char32_t cp) { return icu_rules::is_printable(static_cast<UChar32>(cp)); }

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // One case map per thread: opening one costs far more than lower-casing a line.
  thread_local std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(ucasemap_open("", 0, &status), &ucasemap_close);
  }();
  if (!map) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // Lower-casing can lengthen text: U+0130 takes two bytes, its lower-case form three. The spare
  // 16 bytes usually avoid a second pass.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions do nothing when handed a failed status, so the overflow must be cleared before
    // the retry.
    status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                          static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still reports the full length needed, so the second attempt has room.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::string(text);
}

}  // namespace velmo::text
