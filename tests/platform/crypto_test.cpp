// The system's hashes and RSA checks against published digests and against
// signatures made once with `openssl dgst -sign` (a 2048-bit key, exponent 65537).
// Portable: the same vectors run on Linux and under wine.

#include "platform/crypto.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/hex.hpp"

namespace velmo::platform {
namespace {

using testing::hex;
using testing::unhex;

const std::string kMillionA(1000000, 'a');
const std::string kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

struct DigestCase {
  HashKind kind;
  const std::string* input;
  const char* expected;
};

const std::string kAbc = "abc";
const std::string kEmpty;

const DigestCase kDigestCases[] = {
    {HashKind::sha1, &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {HashKind::sha1, &kEmpty, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {HashKind::sha1, &kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {HashKind::sha256, &kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {HashKind::sha256, &kEmpty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {HashKind::sha256, &kTwoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {HashKind::sha256, &kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {HashKind::sha512, &kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2"
     "a9"
     "ac94fa54ca49f"},
    {HashKind::sha512, &kEmpty,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a"
     "53"
     "8327af927da3e"},
    {HashKind::sha512, &kTwoBlocks,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd7035"
     "4e"
     "c631238ca3445"},
    {HashKind::sha512, &kMillionA,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4"
     "ea"
     "db217ad8cc09b"},
};

TEST(Digest, KnownAnswersWholeAndInUnevenPieces) {
  for (const auto& c : kDigestCases) {
    SCOPED_TRACE(std::string(c.expected));
    std::string whole = digest(c.kind, *c.input);
    EXPECT_EQ(hex(whole), c.expected);
    EXPECT_EQ(whole.size(), digest_size(c.kind));

    // Pieces of 0, 1, 2, ... bytes cross every block boundary at some point.
    Hasher hasher(c.kind);
    std::string_view rest = *c.input;
    for (std::size_t piece = 0; !rest.empty(); piece = (piece + 1) % 300) {
      hasher.update(rest.substr(0, piece));
      rest.remove_prefix(std::min(piece, rest.size()));
    }
    EXPECT_EQ(hex(hasher.finish()), c.expected);
  }
}

TEST(Digest, SpentHasherAnswersNothing) {
  Hasher hasher(HashKind::sha256);
  hasher.update("abc");
  EXPECT_EQ(hasher.finish().size(), 32u);
  hasher.update("abc");
  EXPECT_EQ(hasher.finish(), "");
}

// The key and its signatures.
const std::string kModulus = unhex(
    "B2F8787D9187B904E4708E5826E5B6940C1CC473DB4C8A378AFE15E5C1D9568B75FA48DD766DA35202A8E5DEF39BBFAAA621F334466CC4CBEA"
    "A9"
    "3B9CA9FB26DE9B2562CDBA87B08260CF340241BA65426E18D13378B9D037F0B795F2F4C9E819A2A6D7A51B67D90502196E156F831C424880AA"
    "09617933F8643F7AADE9EEAD5248F1A72D420EF4388DB8200ED7985CD6D2CD616F17288F995AEA5ED152093B6F9A5C23D8C6B4857153E9B728"
    "8D8634BB5E0E387871C6795B4D5344261C9925A9ADFDE70CF42B51984A7452B2A404C3F9580CD5F934DB8AF3C12A7C4221C726AE3E43F71437"
    "684503976110BD75CF2055CF134A24E5C655EA78D8E31707EC844D");
const std::string kExponent = unhex("010001");
// "abc" with SHA-256 and with SHA-512.
const std::string kAbcSha256 = unhex(
    "04cac88437d8b1574dc6b81c4901d8707db6b344ea743fb8ba3fcf7ca6d0ce9bae140714fc4b9a29bdf97850f5e35d03ad1d4179dbbae28ca2"
    "62"
    "447b1698ad7917220e377f0ec268eb032ffa73e35e64f95718499d0e831906f8868c6bfcb18fdc88aa4aead807c4f5836e1c9a11a352af82e9"
    "39a5d04bc63c0bc6bc3a95bcb53868c53472966d3efbfa0c33dc720484dd04376d54b8ca77f96cbdde17788c37bd9f46d112dbcf1711291de8"
    "132becbf701fd2d7d1d045ed9370972b12a20703d2035880c1a1965c4f16eb042a69b33f7814c4068d40f849947fd1a2198c7ce62232b8f9a1"
    "59176b460c6a653d94558ab21bacf2a6c3989505bb37b3a96a4024");
const std::string kAbcSha512 = unhex(
    "5a1cbe88031ab450d4686d4206414f8e0023425a8cdda217d50dc1714ffdd1a11aabddefd4e07063812327c2fc723ec3612ef4543a3d24beb1"
    "c0"
    "7eaf4bcbcde2a20e7812c6d571a2687f3cb84e3fa56816e4f9e7a8c68df7f23705ec739daabfbff0f1c6201b8e418ad46dedecf1dd942e56e6"
    "366d21a3752a38166cd87bbf3baffb272dfe5760722b5cedbd280bf342fbb78413d71b57d7a959e8e7cdcd324affa1ee272163111db6d2ddd7"
    "7ae14cf6fb3277708941415c00a6e001095cb98bc0b16893c0a68ea9804f6a4bc6713046b8f78470705a4d2766929712c1b6e52d55f4570fe5"
    "4ef5b8162501d451b029294dd1d6a0698605d0146caac5f3e7e3b8");
// "velmo-63" with SHA-256: a signature whose first byte is zero.
const std::string kLeadingZeroMessage = "velmo-63";
const std::string kLeadingZeroSha256 = unhex(
    "005b110d7bf59de17558c9202943e0ee533dcd2cc27135a8a01d57507368eab1bc7a214cf67eefdcab2b6f22e8fcf797492faf3629093155f7"
    "dd"
    "66f53886249a8debad28843e7186da66565750623968f436d1b427affb88adec1fa2a199a5145f8614c4cdcbe5d3238950dcd1c56a57e71929"
    "01a11d1876fb91642693a997d1c82ff0be91761a2aad8c07a7c6ed46bc67ae388a09feb870424082d8c315672ccafa88aca5218b14558c0bbb"
    "4177668915c4f701184f78989dc746f738cdec3ac0f2b72ae67942cd2f246d235836e7b3ffa46bdc9e99fd024ae595d430da403a228a886567"
    "0d1353ed7a2e0ac1688420df07c8efbc250a37bab92eb54854eee7");

bool verifies(HashKind kind, std::string_view message, std::string_view signature, std::string_view modulus = kModulus,
              std::string_view exponent = kExponent) {
  return rsa_pkcs1_verify(kind, digest(kind, message), modulus, exponent, signature);
}

std::string with_bit_flipped(std::string bytes, std::size_t index) {
  bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
  return bytes;
}

TEST(RsaPkcs1Verify, AcceptsSignaturesOfTheKey) {
  EXPECT_TRUE(verifies(HashKind::sha256, "abc", kAbcSha256));
  EXPECT_TRUE(verifies(HashKind::sha512, "abc", kAbcSha512));
  // As OpenPGP stores it (leading zero dropped) and whole; leading zeros of the key's numbers change nothing.
  EXPECT_TRUE(verifies(HashKind::sha256, kLeadingZeroMessage, kLeadingZeroSha256.substr(1)));
  EXPECT_TRUE(verifies(HashKind::sha256, kLeadingZeroMessage, kLeadingZeroSha256));
  EXPECT_TRUE(
      verifies(HashKind::sha256, "abc", kAbcSha256, std::string(2, '\0') + kModulus, std::string(1, '\0') + kExponent));
}

TEST(RsaPkcs1Verify, RefusesAnyChange) {
  EXPECT_FALSE(verifies(HashKind::sha256, "abd", kAbcSha256));
  EXPECT_FALSE(verifies(HashKind::sha512, "abd", kAbcSha512));
  for (std::size_t index : {std::size_t{0}, kAbcSha256.size() / 2, kAbcSha256.size() - 1})
    EXPECT_FALSE(verifies(HashKind::sha256, "abc", with_bit_flipped(kAbcSha256, index))) << index;
  // The right digest under the wrong algorithm name, and the other algorithm's signature.
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha512, digest(HashKind::sha512, "abc"), kModulus, kExponent, kAbcSha256));
  EXPECT_FALSE(verifies(HashKind::sha256, "abc", kAbcSha512));
  EXPECT_FALSE(verifies(HashKind::sha256, "abc", kAbcSha256, with_bit_flipped(kModulus, kModulus.size() - 1)));
  EXPECT_FALSE(verifies(HashKind::sha256, "abc", kAbcSha256, kModulus, unhex("03")));
}

TEST(RsaPkcs1Verify, MalformedInputAnswersFalse) {
  const std::string sha256_of_abc = digest(HashKind::sha256, "abc");
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc.substr(1), kModulus, kExponent, kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc + "x", kModulus, kExponent, kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, "", kExponent, kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, std::string(256, '\0'), kExponent, kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, kModulus, "", kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, kModulus, kExponent, ""));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, kModulus, kExponent, "\x01" + kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, kModulus, kModulus + "\x01", kAbcSha256));
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, std::string(3000, '\x7f'), kExponent, kAbcSha256));
  // The signature equal to the modulus is out of range.
  EXPECT_FALSE(rsa_pkcs1_verify(HashKind::sha256, sha256_of_abc, kModulus, kExponent, kModulus));
}

}  // namespace
}  // namespace velmo::platform
