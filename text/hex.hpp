#pragma once
// Bytes as hexadecimal text and back, as digests and key fingerprints are written.
// Pure; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

enum class HexLetters { lower, upper };

// Two digits per byte.
std::string encode_hex(std::string_view bytes, HexLetters letters = HexLetters::lower);

// The bytes `text` spells; nothing unless it is an even number of hexadecimal digits
// (either case) and nothing else.
std::optional<std::string> decode_hex(std::string_view text);

}  // namespace velmo
