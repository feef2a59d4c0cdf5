#pragma once
// OpenPGP's packet framing: old- and new-format headers with every length form.
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::openpgp {

namespace tag {
inline constexpr int kSignature = 2;
inline constexpr int kPublicKey = 6;
inline constexpr int kMarker = 10;
inline constexpr int kTrust = 12;
inline constexpr int kUserId = 13;
inline constexpr int kPublicSubkey = 14;
inline constexpr int kUserAttribute = 17;
}  // namespace tag

struct Packet {
  int tag = 0;
  std::string body;  // partial lengths already joined
};

// The packets of `bytes` in order; nothing when a header or a length is malformed or
// runs past the end, or when a partial length stands where only data packets may
// have one.
std::optional<std::vector<Packet>> read_packets(std::string_view bytes);

// A signature's subpacket; `critical` asks a reader that does not know `type` to
// reject the signature.
struct Subpacket {
  int type = 0;
  bool critical = false;
  std::string_view value;
};

// The subpackets of a signature's hashed or unhashed area; nothing when a length is
// malformed or runs past the area.
std::optional<std::vector<Subpacket>> read_subpackets(std::string_view area);

}  // namespace velmo::openpgp
