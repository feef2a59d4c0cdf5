/*
 * Turns armoured text into the bytes it carries and passes any other input through unchanged.
 * binary_form decides which case applies; dearmor then walks the trimmed lines with one index that
 * only moves forward, and armor_checksum confirms the decoded bytes.
 */
#include "tools/openpgp_armor.hpp"

#include <vector>

#include "text/base64.hpp"

namespace velmo::openpgp {
namespace {

constexpr std::string_view kArmorStart = "-----BEGIN PGP ";

// The lines are views into the text, which must outlive them. A final line break adds no empty
// line.
std::vector<std::string_view> armor_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    auto last = line.find_last_not_of(" \t\r");
    lines.push_back(last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string armor_line(std::string_view edge, std::string_view label) {
  return "-----" + std::string(edge) + " PGP " + std::string(label) + "-----";
}

std::optional<std::string> dearmor(const std::vector<std::string_view>& lines, std::string_view label) {
  std::size_t at = 0;
  while (at < lines.size() && lines[at].empty()) ++at;
  if (at == lines.size() || lines[at] != armor_line("BEGIN", label)) return std::nullopt;
  ++at;
  // Headers: base64 never holds a colon. The blank line after them is optional.
  while (at < lines.size() && lines[at].find(':') != std::string_view::npos) ++at;
  std::string base64;
  std::optional<std::string_view> checksum;
  for (; at < lines.size() && !lines[at].starts_with("-----"); ++at) {
    if (lines[at].empty()) continue;
    // After the checksum line only blank lines may come before the END line.
    if (checksum) return std::nullopt;
    if (lines[at].front() == '=')
      checksum = lines[at].substr(1);
    else
      base64 += lines[at];
  }
  if (at == lines.size() || lines[at] != armor_line("END", label)) return std::nullopt;
  for (++at; at < lines.size(); ++at)
    if (!lines[at].empty()) return std::nullopt;

  auto bytes = decode_base64(base64);
  if (!bytes) return std::nullopt;
  if (checksum) {
    // Four base64 characters carry exactly the 24 bits of the checksum. For empty content the line
    // is "=twTO", which is the start value 0xB704CE.
    auto crc = checksum->size() == 4 ? decode_base64(*checksum) : std::nullopt;
    if (!crc || crc->size() != 3) return std::nullopt;
    // The casts keep bytes from 0x80 up from being sign-extended into the higher bits.
    std::uint32_t stated = static_cast<unsigned char>((*crc)[0]) << 16 | static_cast<unsigned char>((*crc)[1]) << 8 |
                           static_cast<unsigned char>((*crc)[2]);
    if (stated != armor_checksum(*bytes)) return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::uint32_t armor_checksum(std::string_view bytes) {
  std::uint32_t crc = 0xB704CE;
  for (unsigned char byte : bytes) {
    crc ^= static_cast<std::uint32_t>(byte) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      // The constant includes bit 24, so the XOR also clears the bit just shifted out: 0x800000
      // becomes 0x1000000, then 0x864CFB.
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

std::optional<std::string> binary_form(std::string_view input, std::string_view label) {
  auto first = input.find_first_not_of(" \t\r\n");
  // An OpenPGP packet starts with a byte whose top bit is set, so binary input cannot be mistaken
  // for the dashes of an armour line.
  if (first == std::string_view::npos || !input.substr(first).starts_with(kArmorStart)) return std::string(input);
  return dearmor(armor_lines(input), label);
}

}  // namespace velmo::openpgp
