#pragma once
// The operands of an RSA signature check in the form both systems' libraries take:
// integers without leading zero bytes, and the signature zero-padded on the left to
// the modulus' length (OpenPGP drops its leading zeros). Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::platform {

struct RsaOperands {
  std::string_view modulus;
  std::string_view exponent;
  std::string signature;
};

inline std::string_view without_leading_zeros(std::string_view number) {
  auto first = number.find_first_not_of('\0');
  return first == std::string_view::npos ? std::string_view() : number.substr(first);
}

// The largest modulus either library takes: 16384 bits.
inline constexpr std::size_t kMaxModulusBytes = 2048;

// Nothing when an integer is zero, the modulus too large, or the exponent or the
// signature larger than the modulus.
inline std::optional<RsaOperands> rsa_operands(std::string_view modulus, std::string_view exponent,
                                               std::string_view signature) {
  RsaOperands operands{without_leading_zeros(modulus), without_leading_zeros(exponent), {}};
  std::string_view value = without_leading_zeros(signature);
  if (operands.modulus.empty() || operands.modulus.size() > kMaxModulusBytes || operands.exponent.empty() ||
      operands.exponent.size() > operands.modulus.size() || value.empty() || value.size() > operands.modulus.size())
    return std::nullopt;
  operands.signature.assign(operands.modulus.size() - value.size(), '\0');
  operands.signature.append(value);
  return operands;
}

}  // namespace velmo::platform
