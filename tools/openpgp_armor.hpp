#pragma once
// OpenPGP's ASCII armour: base64 lines between BEGIN and END lines, with optional
// "Name: value" headers and the CRC-24 line. Line ends may be LF or CRLF; trailing
// blanks are ignored. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::openpgp {

// The packets' bytes of `input`: the content of its armour when it is armoured
// ("-----BEGIN PGP <label>-----" after blank lines only), else `input` itself.
// Nothing when the armour is broken: another label, bad base64, a wrong checksum,
// no END line, or anything but blank lines around it.
std::optional<std::string> binary_form(std::string_view input, std::string_view label);

// The CRC-24 of OpenPGP's armour.
std::uint32_t armor_checksum(std::string_view bytes);

}  // namespace velmo::openpgp
