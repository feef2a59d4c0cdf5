#pragma once
// The character data of an XML element: entity and character references decoded,
// CDATA sections taken as they stand. Pure functions, safe on any thread.

#include <string>
#include <string_view>

namespace velmo::danmaku {

// `content` is what stands between an element's start and end tag, its CDATA
// sections complete. The five predefined entities and numeric references (&#NNN;,
// &#xHH;) are decoded; a reference to no Unicode scalar value is dropped; an unknown
// entity or a lone '&' stays as written. The bytes are not checked for UTF-8.
std::string decode_xml_text(std::string_view content);

}  // namespace velmo::danmaku
