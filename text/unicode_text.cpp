/*
 * Checks, reads, writes and cuts UTF-8 by hand. Forward reading rests on sequence_length, which
 * the lossy decoder uses to skip bad bytes and next_code_point uses to choose how many bytes to
 * combine. Trimming, counting and taking the last characters instead recognise continuation bytes
 * by their top two bits, 10. The views returned point into the caller's text and must not outlive
 * it.
 */
#include "text/unicode_text.hpp"

namespace velmo::text {
namespace {

// Length of the well-formed sequence that starts at `pos`, or the length of the
// maximal ill-formed subpart (at least 1) negated.
int sequence_length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  int need;
  // Only the second byte's range depends on the lead: 0xE0 and 0xF0 raise the lower bound to bar
  // overlong forms, 0xED lowers the upper one to bar surrogates, and 0xF4 to bar values above
  // U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // The offending byte is left out of the count so that it is read afresh: E2 82 41 gives -2,
    // and the "A" survives.
    if (pos + k >= s.size()) return -k;
    unsigned char b = byte(pos + k);
    if (b < low || b > high) return -k;
    low = 0x80;
    high = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // ASCII runs dominate tool output; copy them without per-byte checks.
    std::size_t run = pos;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + pos, run - pos);
    pos = run;
    if (pos >= bytes.size()) break;
    int len = sequence_length(bytes, pos);
    if (len > 0) out.append(bytes.data() + pos, static_cast<std::size_t>(len));
    pos += static_cast<std::size_t>(len > 0 ? len : -len);
  }
  return out;
}

std::string normalize_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// `pos` must be below the text's size, as the lead byte is read without a check.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  int len = sequence_length(text, pos);
  if (len <= 0) {
    ++pos;
    return 0xFFFD;
  }
  auto b = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  char32_t cp;
  switch (len) {
    case 1:
      cp = b(0);
      break;
    case 2:
      cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
      break;
    case 3:
      cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      break;
    default:
      cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      break;
  }
  pos += static_cast<std::size_t>(len);
  return cp;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC. Surrogates and values above U+10FFFF
// are not rejected, so the caller must pass a valid code point.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the likely start of the last character, but never
    // before `begin`.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    // The character read must end exactly at `end`. For a space followed by a stray 0x80, the step
    // back lands on the space, but the probe stops one byte short, so nothing is cut.
    if (!is_space(next_code_point(text, probe)) || probe != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_code_point(text, pos);
  return text.substr(0, pos);
}

// Walks back from the end, one lead byte per code point; a `count` beyond the text's length gives
// the whole text.
std::string_view last_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = text.size();
  for (std::size_t n = 0; n < count && pos > 0; ++n) {
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  }
  return text.substr(pos);
}

}  // namespace velmo::text
