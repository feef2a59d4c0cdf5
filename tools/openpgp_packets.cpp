/*
 * Splits a byte string into OpenPGP packets, and a signature's subpacket area into its entries.
 * read_packets takes one header byte, hands the same reader to the old- or new-format function for
 * the length and body, and repeats until the input ends. One bad element discards the whole
 * result, so callers get a full list or nothing. Packet bodies are copies, while subpacket values
 * are views that need the area's bytes to outlive them.
 */
#include "tools/openpgp_packets.hpp"

#include "tools/openpgp_bytes.hpp"

namespace velmo::openpgp {
namespace {

// Compressed, symmetrically encrypted, literal data, encrypted with integrity check,
// AEAD encrypted: the packets whose length may come in parts.
bool takes_partial_lengths(int packet_tag) {
  return packet_tag == 8 || packet_tag == 9 || packet_tag == 11 || packet_tag == 18 || packet_tag == 20;
}

// The first part of a partial body is at least this long.
constexpr std::uint32_t kFirstPartMinimum = 512;

std::optional<Packet> read_old_format(ByteReader& in, unsigned header) {
  // The tag sits in bits 2 to 5 and the length's form in the lowest two: 0x88 is tag 2 with a
  // one-byte length.
  Packet packet{static_cast<int>((header >> 2) & 0x0F), {}};
  switch (header & 0x03) {
    case 0:
      packet.body = in.take(in.number(1));
      break;
    case 1:
      packet.body = in.take(in.number(2));
      break;
    case 2:
      packet.body = in.take(in.number(4));
      break;
    default:  // indeterminate: the packet runs to the end of the input
      packet.body = in.take(in.remaining());
      break;
  }
  if (!in.ok()) return std::nullopt;
  return packet;
}

std::optional<Packet> read_new_format(ByteReader& in, unsigned header) {
  Packet packet{static_cast<int>(header & 0x3F), {}};
  for (bool first_part = true;; first_part = false) {
    std::uint32_t octet = in.number(1);
    std::uint32_t length = 0;
    bool partial = false;
    if (octet < 192) {
      length = octet;
    } else if (octet < 224) {
      // Two-byte lengths start where one byte stops: 192 and 0 give 192, 200 and 10 give 8 * 256 +
      // 10 + 192 = 2250.
      length = ((octet - 192) << 8) + in.number(1) + 192;
    } else if (octet == 255) {
      length = in.number(4);
    } else {
      // The low five bits are a power of two: 233 gives 1 << 9 = 512, the smallest first part
      // accepted.
      length = std::uint32_t{1} << (octet & 0x1F);
      partial = true;
      if (!takes_partial_lengths(packet.tag) || (first_part && length < kFirstPartMinimum)) return std::nullopt;
    }
    packet.body += in.take(length);
    if (!in.ok()) return std::nullopt;
    // Another length follows each partial one, so only a full length, even zero, ends the packet.
    if (!partial) return packet;
  }
}

}  // namespace

std::optional<std::vector<Packet>> read_packets(std::string_view bytes) {
  std::vector<Packet> packets;
  ByteReader in(bytes);
  while (!in.at_end()) {
    unsigned header = in.number(1);
    if ((header & 0x80) == 0) return std::nullopt;
    auto packet = (header & 0x40) != 0 ? read_new_format(in, header) : read_old_format(in, header);
    if (!packet || packet->tag == 0) return std::nullopt;
    packets.push_back(std::move(*packet));
  }
  return packets;
}

std::optional<std::vector<Subpacket>> read_subpackets(std::string_view area) {
  std::vector<Subpacket> subpackets;
  ByteReader in(area);
  while (!in.at_end()) {
    std::uint32_t octet = in.number(1);
    std::uint32_t length = octet;
    // Unlike in packet lengths, 224 to 254 start a two-byte length here: there are no partial
    // ones.
    if (octet >= 255)
      length = in.number(4);
    else if (octet >= 192)
      length = ((octet - 192) << 8) + in.number(1) + 192;
    std::string_view content = in.take(length);
    // The length counts the type byte, so zero is malformed and must be ruled out before front()
    // is read.
    if (!in.ok() || content.empty()) return std::nullopt;
    auto type = static_cast<unsigned char>(content.front());
    subpackets.push_back({type & 0x7F, (type & 0x80) != 0, content.substr(1)});
  }
  return subpackets;
}

}  // namespace velmo::openpgp
