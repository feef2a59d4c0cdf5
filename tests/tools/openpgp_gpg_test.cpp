// Keys and detached signatures made in the test run by the real gpg, checked by the
// program's own reader; forged, cut and foreign signatures made from them.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "gpg_home.hpp"
#include "tools/openpgp.hpp"
#include "tools/openpgp_packets.hpp"

namespace velmo::openpgp {
namespace {

using testing::GpgHome;

// A key as gpg exported it, in both forms, beside what the program's reader made of the binary
// one. `key` stays default-constructed when the reader refuses the export, as it does for the
// ed25519 and rsa1024 keys below.
struct TestKey {
  std::string fingerprint;
  std::string binary;
  std::string armored;
  PublicKey key;
};

// What release lists look like.
const std::string kDocument =
    "3b9c394ab9b105f8756e1f9451fd26c9b4813fce484b4c51e1f97910c1637b14  yt-dlp\n"
    "0f2d9d5c1ee7ad3f4ec2b27c4d7b0f8c2f6c4b0f5a1d9e8c7b6a5f4e3d2c1b0a  yt-dlp.exe\n";

// Shares one key ring and its keys among all tests of the suite: both are static, made on first
// use and kept until the suite ends. A test may therefore not change a shared key; one that needs
// to do so makes its own GpgHome.
class GpgSignatures : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    // Done here rather than left to static destruction, so that the GpgHome destructor, which
    // starts a process, still runs within the test run.
    keys_.clear();
    home_.reset();
  }

  static GpgHome& home() {
    if (!home_) home_ = std::make_unique<GpgHome>();
    return *home_;
  }

  static TestKey& key_of(const std::string& name, const std::string& algorithm, const std::string& usage,
                         const std::vector<std::pair<std::string, std::string>>& subkeys = {}) {
    // The name alone is the lookup key. A second call with the same name and another algorithm,
    // usage or subkey list gets the first key back unchanged.
    if (auto known = keys_.find(name); known != keys_.end()) return known->second;
    TestKey key;
    key.fingerprint = home().generate_key(name + " <" + name + "@example.invalid>", algorithm, usage);
    // Subkeys are added before the exports, so that both exported forms contain them and their
    // binding signatures.
    for (const auto& [sub_algorithm, sub_usage] : subkeys) home().add_subkey(key.fingerprint, sub_algorithm, sub_usage);
    key.binary = home().export_key(key.fingerprint, false);
    key.armored = home().export_key(key.fingerprint, true);
    if (auto read = read_public_key(key.binary)) key.key = *read;
    return keys_.emplace(name, std::move(key)).first->second;
  }

  static TestKey& signer() { return key_of("signer", "rsa2048", "sign"); }
  static TestKey& stranger() { return key_of("stranger", "rsa2048", "sign"); }
  // A primary key that only certifies, a signing subkey and an encryption subkey.
  static TestKey& subkey_signer() {
    return key_of("subkeys", "rsa2048", "cert", {{"rsa2048", "sign"}, {"rsa2048", "encr"}});
  }

  // Names the signer by its primary fingerprint even when a subkey signs; for subkey_signer() gpg
  // itself picks the signing subkey.
  static std::string sign(const TestKey& key, const std::string& data, std::vector<std::string> options = {}) {
    return home().sign(key.fingerprint, data, options);
  }

 private:
  static inline std::unique_ptr<GpgHome> home_;
  // A map: references to its keys stay valid as keys are added.
  static inline std::map<std::string, TestKey> keys_;
};

TEST_F(GpgSignatures, KeysReadInBothFormsWithTheirFingerprints) {
  const TestKey& key = signer();
  auto from_binary = read_public_key(key.binary);
  auto from_armor = read_public_key(key.armored);
  ASSERT_TRUE(from_binary && from_armor);
  EXPECT_EQ(from_binary->fingerprint, key.fingerprint);
  EXPECT_EQ(from_armor->fingerprint, key.fingerprint);
  ASSERT_EQ(from_binary->signing_keys.size(), 1u);
  // 256 bytes are the 2048 bits of the modulus. The exponent is 65537, and its explicit length of
  // 3 keeps the zero byte in the middle from ending the string.
  EXPECT_EQ(from_binary->signing_keys[0].modulus.size(), 256u);
  EXPECT_EQ(from_binary->signing_keys[0].exponent, std::string("\x01\x00\x01", 3));
  EXPECT_EQ(from_armor->signing_keys[0].modulus, from_binary->signing_keys[0].modulus);
  EXPECT_EQ(read_pinned_key(key.armored, key.fingerprint)->fingerprint, key.fingerprint);
  std::string other_fingerprint = key.fingerprint;
  // Swaps the last digit for another valid hex digit, so the pin differs in its value only, not in
  // its form.
  other_fingerprint.back() = other_fingerprint.back() == '0' ? '1' : '0';
  EXPECT_EQ(read_pinned_key(key.armored, other_fingerprint), std::nullopt);
}

TEST_F(GpgSignatures, GoodSignaturesOverEitherHashBinaryOrArmoured) {
  std::string all_bytes;
  // Every byte value once, including NUL, CR and LF: a binary signature must cover them without
  // any conversion. The empty document below checks that hashing no data at all works too.
  for (int value = 0; value < 256; ++value) all_bytes += static_cast<char>(value);
  for (const std::string& data : {kDocument, std::string(), all_bytes}) {
    for (const char* hash : {"SHA256", "SHA512"}) {
      for (bool armored : {false, true}) {
        std::vector<std::string> options = {"--digest-algo", hash};
        if (armored) options.push_back("--armor");
        std::string signature = sign(signer(), data, options);
        SCOPED_TRACE(std::string(hash) + (armored ? " armoured, " : " binary, ") + std::to_string(data.size()));
        EXPECT_EQ(armored, signature.starts_with("-----BEGIN PGP SIGNATURE-----"));
        EXPECT_EQ(verify_detached(data, signature, signer().key), Verdict::good);
      }
    }
  }
}

TEST_F(GpgSignatures, TextDocumentSignaturesCoverCanonicalLineEnds) {
  const std::string text = "first line  \nsecond line\t\r\nlast";
  std::string signature = sign(signer(), text, {"--textmode", "--digest-algo", "SHA256"});
  EXPECT_EQ(verify_detached(text, signature, signer().key), Verdict::good);
  // A text signature is computed with each line end taken as CRLF, so exchanging LF and CRLF
  // between the lines leaves the signed content the same.
  EXPECT_EQ(verify_detached("first line  \r\nsecond line\t\nlast", signature, signer().key), Verdict::good);
  // Trailing blanks are signed; so is a missing last line end.
  EXPECT_EQ(verify_detached("first line\nsecond line\t\r\nlast", signature, signer().key), Verdict::bad);
  // An added line end is new content, not another way of writing an existing one, so the signature
  // no longer fits.
  EXPECT_EQ(verify_detached(text + "\n", signature, signer().key), Verdict::bad);
  // A binary signature takes line ends as they are.
  EXPECT_EQ(verify_detached("first line  \r\nsecond line\t\r\nlast", sign(signer(), text), signer().key), Verdict::bad);
}

TEST_F(GpgSignatures, ChangedDocumentIsBad) {
  std::string signature = sign(signer(), kDocument);
  ASSERT_EQ(verify_detached(kDocument, signature, signer().key), Verdict::good);
  // First, middle and last byte, so that a reader that skips either end of the document would be
  // noticed. The XOR changes a single bit and keeps the length.
  for (std::size_t at : {std::size_t{0}, kDocument.size() / 2, kDocument.size() - 1}) {
    std::string changed = kDocument;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_EQ(verify_detached(changed, signature, signer().key), Verdict::bad) << at;
  }
  EXPECT_EQ(verify_detached(kDocument + " ", signature, signer().key), Verdict::bad);
  EXPECT_EQ(verify_detached(kDocument.substr(1), signature, signer().key), Verdict::bad);
}

TEST_F(GpgSignatures, SignatureByAnotherKeyIsUnknownKey) {
  // The signature itself is sound, but its maker is not among the signer's keys. That has its own
  // verdict, so that it can be told from a changed document.
  EXPECT_EQ(verify_detached(kDocument, sign(stranger(), kDocument), signer().key), Verdict::unknown_key);
  EXPECT_EQ(verify_detached(kDocument, sign(stranger(), kDocument, {"--armor"}), signer().key), Verdict::unknown_key);
}

// Where a binary v4 signature's fields lie: gpg writes an old-format header with a
// two-byte length.
struct SignatureLayout {
  // Offsets into the whole packet, header included: the first hashed subpacket byte, the first of
  // the two digest bytes, and one past the last byte of the signature value.
  std::size_t hashed_start, left16, value_end;
};

// Walks the two variable-length subpacket areas to find what follows them. With 51 hashed and 10
// unhashed bytes, the hashed area ends at 3 + 6 + 51 = 60 and the digest bytes start at 60 + 2 +
// 10 = 72. Bytes are widened as unsigned, since a negative char would spoil the lengths.
SignatureLayout layout_of(const std::string& signature) {
  auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(signature.at(at))); };
  // 0x89 is the old-format marker 0x80, tag 2 (signature) shifted left by two, and length type 1
  // for a two-byte length. With any other header the body would not start at offset 3.
  EXPECT_EQ(byte(0), 0x89u);
  std::size_t body = 3;
  std::size_t hashed_end = body + 6 + (byte(body + 4) << 8 | byte(body + 5));
  std::size_t left16 = hashed_end + 2 + (byte(hashed_end) << 8 | byte(hashed_end + 1));
  return {body + 6, left16, signature.size()};
}

std::string flipped(std::string bytes, std::size_t at) {
  bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x01);
  return bytes;
}

TEST_F(GpgSignatures, ForgedSignatureIsBad) {
  const std::string signature = sign(signer(), kDocument);
  const SignatureLayout at = layout_of(signature);
  // Each offset hits content rather than a length, so the packet still parses and the verdict is
  // bad, not malformed. The value begins four bytes after left16: two digest bytes, then the
  // two-byte bit count of the number.
  const std::pair<const char*, std::size_t> forgeries[] = {
      {"hashed subpacket", at.hashed_start + 3}, {"digest's first byte", at.left16},
      {"value's first byte", at.left16 + 4},     {"value's middle", (at.left16 + at.value_end) / 2},
      {"value's last byte", at.value_end - 1},
  };
  for (const auto& [where, offset] : forgeries)
    EXPECT_EQ(verify_detached(kDocument, flipped(signature, offset), signer().key), Verdict::bad) << where;
  // SHA-256 relabelled as SHA-512 or the other way round.
  std::string relabelled = signature;
  // Three header bytes, then version, signature type and key algorithm, put the hash algorithm at
  // offset 6. Its number is 8 for SHA-256 and 10 for SHA-512.
  relabelled[3 + 3] = relabelled[3 + 3] == 8 ? 10 : 8;
  EXPECT_EQ(verify_detached(kDocument, relabelled, signer().key), Verdict::bad);
}

TEST_F(GpgSignatures, CutSignatureIsMalformed) {
  const std::string binary = sign(signer(), kDocument);
  // The lengths leave a lone tag byte, a header without a body, a body cut early, one cut halfway,
  // and one short of its last byte. In the last four the header promises more than is there.
  for (std::size_t length : {std::size_t{1}, std::size_t{3}, std::size_t{20}, binary.size() / 2, binary.size() - 1})
    EXPECT_EQ(verify_detached(kDocument, binary.substr(0, length), signer().key), Verdict::malformed) << length;

  const std::string armored = sign(signer(), kDocument, {"--armor"});
  auto end_line = armored.find("-----END");
  EXPECT_EQ(verify_detached(kDocument, armored.substr(0, end_line), signer().key), Verdict::malformed);
  // A whole base64 line gone: the checksum no longer matches.
  auto second_line = armored.find('\n', armored.find("\n\n") + 2) + 1;
  std::string without_line = armored;
  // The blank line ends the armour headers, so second_line is where the second base64 line starts.
  // Erasing it with its line end leaves the other lines intact and the text still proper armour in
  // form.
  without_line.erase(second_line, armored.find('\n', second_line) + 1 - second_line);
  EXPECT_EQ(verify_detached(kDocument, without_line, signer().key), Verdict::malformed);
}

TEST_F(GpgSignatures, WhatIsNoSignatureIsMalformed) {
  // The fixed seed gives the same noise in each run, so a failure here can be repeated.
  std::mt19937 generator(7);
  std::string noise;
  for (int i = 0; i < 600; ++i) noise += static_cast<char>(generator());
  const std::string html =
      "<!DOCTYPE html>\n<html><head><title>Not Found</title></head><body><h1>404</h1></body></html>\n";
  // The two-byte string is a signature header that stops within its length field; the explicit
  // size keeps its zero byte.
  for (const std::string& not_signature : {std::string(), noise, html, std::string("\x89\x00", 2)})
    EXPECT_EQ(verify_detached(kDocument, not_signature, signer().key), Verdict::malformed) << not_signature;
  // A key is not a signature, in either form.
  EXPECT_EQ(verify_detached(kDocument, signer().binary, signer().key), Verdict::malformed);
  EXPECT_EQ(verify_detached(kDocument, signer().armored, signer().key), Verdict::malformed);
  // Nor is a signature a key.
  EXPECT_EQ(read_public_key(sign(signer(), kDocument)), std::nullopt);
  for (const std::string& not_key : {std::string(), noise, html}) EXPECT_EQ(read_public_key(not_key), std::nullopt);
}

// Expects bare LF line ends. A CRLF already in the text would come out as CR CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(GpgSignatures, ArmourWithCrlfHeadersAndNoChecksumIsTaken) {
  const std::string armored = sign(signer(), kDocument, {"--armor"});
  const auto begin_end = armored.find('\n') + 1;
  std::string with_headers = armored;
  // Goes in right after the BEGIN line, ahead of the blank line that separates headers from data.
  // The second header ends in a blank, which must not disturb the reading.
  with_headers.insert(begin_end, "Comment: made by a test\nVersion: 1 \n");
  EXPECT_EQ(verify_detached(kDocument, with_crlf(with_headers), signer().key), Verdict::good);
  EXPECT_EQ(verify_detached(kDocument, "\n\n" + armored + "\n\n", signer().key), Verdict::good);

  // Finds the checksum line by its leading "=". Padding cannot be mistaken for it: armour lines
  // hold whole groups of four characters, so padding stands only at a line's end.
  const auto checksum = armored.find("\n=") + 1;
  std::string without_checksum = armored;
  without_checksum.erase(checksum, armored.find('\n', checksum) + 1 - checksum);
  EXPECT_EQ(verify_detached(kDocument, without_checksum, signer().key), Verdict::good);

  std::string wrong_checksum = armored;
  // Picks a character that differs from the present one, so the checksum is wrong whatever it was.
  // A missing checksum is accepted above, but one that is there has to match.
  wrong_checksum[checksum + 1] = wrong_checksum[checksum + 1] == 'A' ? 'B' : 'A';
  EXPECT_EQ(verify_detached(kDocument, wrong_checksum, signer().key), Verdict::malformed);
  // Blank lines around the armour were accepted above; other text before or after it is not.
  EXPECT_EQ(verify_detached(kDocument, "Here it is:\n" + armored, signer().key), Verdict::malformed);
  EXPECT_EQ(verify_detached(kDocument, armored + "trailing words\n", signer().key), Verdict::malformed);

  const std::string key_with_crlf = with_crlf(signer().armored);
  ASSERT_TRUE(read_public_key(key_with_crlf));
  EXPECT_EQ(read_public_key(key_with_crlf)->fingerprint, signer().fingerprint);
}

TEST_F(GpgSignatures, WeakHashesAndOtherAlgorithmsAreUnsupported) {
  EXPECT_EQ(verify_detached(kDocument, sign(signer(), kDocument, {"--digest-algo", "SHA1"}), signer().key),
            Verdict::unsupported);
  EXPECT_EQ(verify_detached(kDocument, sign(signer(), kDocument, {"--digest-algo", "SHA224"}), signer().key),
            Verdict::unsupported);
  const TestKey& edwards = key_of("edwards", "ed25519", "sign");
  EXPECT_EQ(read_public_key(edwards.binary), std::nullopt);
  // The signer's key could not have made this signature either, yet the verdict is unsupported and
  // not unknown_key: the algorithm decides before the search for a key does.
  EXPECT_EQ(verify_detached(kDocument, sign(edwards, kDocument), signer().key), Verdict::unsupported);
  EXPECT_EQ(read_public_key(key_of("short", "rsa1024", "sign").binary), std::nullopt);
}

TEST_F(GpgSignatures, SigningSubkeyCountsOnlyWithItsBinding) {
  const TestKey& key = subkey_signer();
  // The primary key and the signing subkey; the encryption subkey may not sign.
  ASSERT_EQ(key.key.signing_keys.size(), 2u);
  // Made by the subkey, since the primary key may only certify. This is what lets the last check
  // tell whether the subkey was dropped.
  const std::string signature = sign(key, kDocument);
  EXPECT_EQ(verify_detached(kDocument, signature, key.key), Verdict::good);
  EXPECT_EQ(verify_detached(kDocument + "x", signature, key.key), Verdict::bad);

  // The same key with the signing subkey's binding signature broken.
  auto packets = read_packets(key.binary);
  ASSERT_TRUE(packets);
  std::string broken;
  int subkeys_seen = 0;
  for (auto packet : *packets) {
    if (packet.tag == tag::kPublicSubkey) ++subkeys_seen;
    // In an exported key, a subkey's binding signature follows the subkey, so a count of 1 selects
    // the signing subkey's binding and leaves the encryption subkey's alone. The last byte belongs
    // to the signature value, so the packet stays readable but no longer verifies.
    if (packet.tag == tag::kSignature && subkeys_seen == 1) packet.body = flipped(packet.body, packet.body.size() - 1);
    // 0xC0 marks a new-format header with the tag in the low six bits; 0xFF announces a four-byte
    // length, highest byte first.
    broken += static_cast<char>(0xC0 | packet.tag);
    broken += '\xFF';
    for (int shift = 24; shift >= 0; shift -= 8) broken += static_cast<char>(packet.body.size() >> shift);
    broken += packet.body;
  }
  auto without_binding = read_public_key(broken);
  ASSERT_TRUE(without_binding);
  EXPECT_EQ(without_binding->fingerprint, key.fingerprint);
  // Only the primary key is left. One broken binding costs the key its subkey but does not make
  // the whole key unreadable.
  EXPECT_EQ(without_binding->signing_keys.size(), 1u);
  EXPECT_EQ(verify_detached(kDocument, signature, *without_binding), Verdict::unknown_key);
}

// `packets` written again, each with a five-byte length.
std::string written(const std::vector<Packet>& packets) {
  std::string bytes;
  for (const auto& packet : packets) {
    bytes += static_cast<char>(0xC0 | packet.tag);
    bytes += '\xFF';
    // A body of 300 bytes, 0x12C, gets the length bytes 00 00 01 2C after the 0xFF.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(packet.body.size() >> shift);
    bytes += packet.body;
  }
  return bytes;
}

// A subkey bound twice, the second time later with its usage changed: gpg exports only
// the newer binding, so the older export's packets get it added, after or before the
// older binding.
TEST_F(GpgSignatures, ASubkeySignsByItsNewestBindingOnly) {
  // `toggles` switch usages over, so the same "SE" turns a signing subkey into an encrypting one
  // and the reverse. `signs` is whether the subkey may sign under its newer binding, and so in the
  // combined key, whichever binding comes first.
  const struct {
    const char* what;
    const char* first_usage;
    const char* toggles;
    bool newer_first;
    bool signs;
  } cases[] = {
      {"signing, then encrypt-only", "sign", "SE", false, false},
      {"the same, newer binding first", "sign", "SE", true, false},
      {"encrypt-only, then signing", "encr", "SE", false, true},
      {"the same, newer binding first", "encr", "SE", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A key ring for each case, because the subkey's usage is changed in it and the user id is the
    // same each time.
    GpgHome home;
    const std::string fingerprint = home.generate_key("rebound <rebound@example.invalid>", "rsa2048", "cert");
    home.add_subkey(fingerprint, "rsa2048", c.first_usage);
    auto older = read_packets(home.export_key(fingerprint, false));
    const bool signed_before = std::string_view(c.first_usage) == "sign";
    // Has to be made before the usage changes. In the encrypt-only cases neither the primary key
    // nor the subkey could sign yet, so gpg is not asked to.
    const std::string signature = signed_before ? home.sign(fingerprint, kDocument, {}) : "";
    // Signature times count whole seconds; 100 seconds ahead makes the second binding clearly the
    // newer one, however fast the test runs.
    home.change_first_subkey_usage(fingerprint, c.toggles, 100);
    auto newer = read_packets(home.export_key(fingerprint, false));
    // With one subkey, its binding is the last packet of the export. The code below relies on that
    // when it takes back() and inserts around it.
    ASSERT_TRUE(older && newer && older->back().tag == tag::kSignature && newer->back().tag == tag::kSignature);
    ASSERT_NE(older->back().body, newer->back().body);
    std::vector<Packet> both = *older;
    // end() - 1 puts the newer binding between the subkey and its older binding; end() puts it
    // after both. Either way it still follows the subkey it binds.
    both.insert(c.newer_first ? both.end() - 1 : both.end(), newer->back());

    const auto only_older = read_public_key(written(*older));
    const auto only_newer = read_public_key(written(*newer));
    const auto rebound = read_public_key(written(both));
    ASSERT_TRUE(only_older && only_newer && rebound);
    // The counts include the primary key, so 1 means that the subkey was left out and 2 that it
    // may sign.
    EXPECT_EQ(only_older->signing_keys.size(), c.signs ? 1u : 2u);
    EXPECT_EQ(only_newer->signing_keys.size(), c.signs ? 2u : 1u);
    EXPECT_EQ(rebound->signing_keys.size(), c.signs ? 2u : 1u);
    if (signed_before) {
      // What the subkey signed while it was bound for signing no longer counts.
      EXPECT_EQ(verify_detached(kDocument, signature, *only_older), Verdict::good);
      EXPECT_EQ(verify_detached(kDocument, signature, *rebound), Verdict::unknown_key);
    }
  }
}

TEST_F(GpgSignatures, AnyGoodSignatureAmongSeveralDecides) {
  const std::string mine = sign(signer(), kDocument);
  const std::string theirs = sign(stranger(), kDocument);
  const std::string forged = flipped(mine, mine.size() - 1);
  EXPECT_EQ(verify_detached(kDocument, theirs + mine, signer().key), Verdict::good);
  EXPECT_EQ(verify_detached(kDocument, mine + theirs, signer().key), Verdict::good);
  // A bad signature by the known key outweighs one by an unknown key, while a good one outweighs
  // both, in either order.
  EXPECT_EQ(verify_detached(kDocument, theirs + forged, signer().key), Verdict::bad);
  EXPECT_EQ(verify_detached(kDocument, theirs + theirs, signer().key), Verdict::unknown_key);
  // Even a good signature does not help when something other than a signature packet follows it.
  EXPECT_EQ(verify_detached(kDocument, mine + signer().binary, signer().key), Verdict::malformed);
}

// The same packets under each header form the format has.
enum class Framing { old_two, old_four, old_indeterminate, new_short, new_five, new_partial };

// Takes a key or signature apart and writes the same bodies under the chosen header form.
// Unreadable input is a test failure and gives empty text.
std::string framed(const std::string& bytes, Framing framing) {
  auto packets = read_packets(bytes);
  EXPECT_TRUE(packets);
  std::string out;
  for (const auto& packet : packets.value_or(std::vector<Packet>{})) {
    const std::size_t size = packet.body.size();
    auto number = [&](int width) {
      for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out += static_cast<char>(size >> shift);
    };
    switch (framing) {
      case Framing::old_two:
        // Old-format headers keep the tag in bits 2 to 5 and the length type in the two lowest: 1
        // for two bytes, 2 for four, 3 for no length at all.
        out += static_cast<char>(0x80 | packet.tag << 2 | 1);
        number(2);
        break;
      case Framing::old_four:
        out += static_cast<char>(0x80 | packet.tag << 2 | 2);
        number(4);
        break;
      case Framing::old_indeterminate:
        out += static_cast<char>(0x80 | packet.tag << 2 | 3);
        break;
      case Framing::new_short:  // one byte below 192, else two
        out += static_cast<char>(0xC0 | packet.tag);
        if (size < 192) {
          out += static_cast<char>(size);
        } else {
          // Two-byte lengths count from 192. For 500 bytes, 500 - 192 = 308 gives 193 and 52, read
          // back as (193 - 192) * 256 + 52 + 192 = 500. The form ends at 8383 bytes.
          out += static_cast<char>(((size - 192) >> 8) + 192);
          out += static_cast<char>(size - 192);
        }
        break;
      case Framing::new_five:
        out += static_cast<char>(0xC0 | packet.tag);
        out += '\xFF';
        number(4);
        break;
      case Framing::new_partial:  // 256 bytes, then the rest
        out += static_cast<char>(0xC0 | packet.tag);
        // 224 + n announces a part of 2^n bytes, here 2^8 = 256, with another length to follow it.
        // The remainder gets a one-byte length, so this form needs a body of 256 to 447 bytes.
        out += static_cast<char>(224 + 8);
        out += packet.body.substr(0, 256);
        out += static_cast<char>(size - 256);
        out += packet.body.substr(256);
        // The body is already written in its two parts, so the append after the switch must be
        // skipped.
        continue;
    }
    out += packet.body;
  }
  return out;
}

TEST_F(GpgSignatures, EveryLengthFormOfTheSamePacketsReadsAlike) {
  const std::string signature = sign(signer(), kDocument);
  for (Framing framing :
       {Framing::old_two, Framing::old_four, Framing::old_indeterminate, Framing::new_short, Framing::new_five}) {
    EXPECT_EQ(verify_detached(kDocument, framed(signature, framing), signer().key), Verdict::good)
        << static_cast<int>(framing);
    // An exported key is several packets, and without a length the first would swallow the others;
    // a lone signature has nothing after it.
    if (framing == Framing::old_indeterminate) continue;  // only a last packet can run to the end
    auto key = read_public_key(framed(signer().binary, framing));
    ASSERT_TRUE(key) << static_cast<int>(framing);
    EXPECT_EQ(key->fingerprint, signer().fingerprint);
  }
  // Two packets where the first runs to the end: one packet, too long to be a signature.
  EXPECT_EQ(verify_detached(kDocument, framed(signature + signature, Framing::old_indeterminate), signer().key),
            Verdict::malformed);
  // Partial lengths belong to data packets only.
  EXPECT_EQ(verify_detached(kDocument, framed(signature, Framing::new_partial), signer().key), Verdict::malformed);
}

}  // namespace
}  // namespace velmo::openpgp
