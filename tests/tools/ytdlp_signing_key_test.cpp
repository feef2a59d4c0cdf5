// The key compiled into the program is yt-dlp's, as yt-dlp publishes its fingerprint.

#include <gtest/gtest.h>

#include "tools/openpgp.hpp"

namespace velmo::openpgp {
namespace {

TEST(YtdlpSigningKey, IsThePublishedKey) {
  const PublicKey& key = ytdlp_signing_key();
  EXPECT_EQ(key.fingerprint, "AC0CBBE6848D6A873464AF4E57CF65933B5A7581");
  // Its primary key signs; it has no subkeys.
  ASSERT_EQ(key.signing_keys.size(), 1u);
  EXPECT_EQ(key.signing_keys[0].key_id, std::string("\x57\xCF\x65\x93\x3B\x5A\x75\x81", 8));
  EXPECT_EQ(key.signing_keys[0].modulus.size() * 8, 4096u);
  EXPECT_EQ(&ytdlp_signing_key(), &key);
}

TEST(YtdlpSigningKey, SignaturesOfAnotherKeyAreNotItsOwn) {
  // A well-formed v4 RSA signature naming key id 0102030405060708 (the value is not checked
  // before the key is chosen).
  std::string body = std::string("\x04\x00\x01\x08", 4) + std::string("\x00\x00", 2) +      // no hashed subpackets
                     std::string("\x00\x0a\x09\x10\x01\x02\x03\x04\x05\x06\x07\x08", 12) +  // the signer's key id
                     std::string("\xab\xcd\x00\x08\x5a", 5);                                // left 16, value
  std::string packet = std::string(1, '\x88') + static_cast<char>(body.size()) + body;
  EXPECT_EQ(verify_detached("data", packet, ytdlp_signing_key()), Verdict::unknown_key);
}

}  // namespace
}  // namespace velmo::openpgp
