#pragma once
// The character classes of the text helpers as ICU answers them: one rule for the
// ICU-backed helpers and for the generator of the tables used by builds without ICU.

#include <unicode/uchar.h>

namespace velmo::text::icu_rules {

// White space as Python's str.split sees it: Unicode's White_Space plus the separators 0x1C-0x1F.
inline bool is_space(UChar32 cp) { return (cp >= 0x1C && cp <= 0x1F) || u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE); }

inline bool is_printable(UChar32 cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace velmo::text::icu_rules
