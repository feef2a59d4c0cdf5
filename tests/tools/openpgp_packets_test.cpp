// Packet framing, subpackets and armour on hand-made bytes: every length form and
// its edges, and the ways each can be broken.

#include "tools/openpgp_packets.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tools/openpgp_armor.hpp"

namespace velmo::openpgp {
namespace {

// Each int is cut to one char, so values above 127 need no casts, and zero bytes are kept.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

// In an old header the low two bits choose the length form and the four above them hold the tag:
// 0x99 is 10 0110 01, so tag 6 with a two-byte length. In a new one the low six bits are the tag,
// so 0xC2 is tag 2.
TEST(OpenpgpPackets, EveryHeaderAndLengthForm) {
  // These sizes are the ends of the new two-byte form, whose value is ((first - 192) << 8) +
  // second + 192: 192, 0 gives 192, and 223, 255 gives 7936 + 255 + 192 = 8383.
  const std::string body192(192, 'b');
  const std::string body8383(8383, 'c');
  const struct {
    const char* form;
    std::string input;
    int tag;
    std::string body;
  } cases[] = {
      {"old, one byte", bytes({0x88, 3}) + "abc", 2, "abc"},
      {"old, two bytes", bytes({0x99, 0, 3}) + "abc", 6, "abc"},
      {"old, four bytes", bytes({0xB6, 0, 0, 0, 3}) + "abc", 13, "abc"},
      {"old, to the end", bytes({0x8B}) + "abc", 2, "abc"},
      {"old, empty", bytes({0x88, 0}), 2, ""},
      {"new, one byte", bytes({0xC2, 191}) + std::string(191, 'a'), 2, std::string(191, 'a')},
      {"new, two bytes, least", bytes({0xC2, 192, 0}) + body192, 2, body192},
      {"new, two bytes, most", bytes({0xC2, 223, 255}) + body8383, 2, body8383},
      {"new, five bytes", bytes({0xCE, 255, 0, 0, 0, 3}) + "abc", 14, "abc"},
      {"new, high tag", bytes({0xFF, 1}) + "z", 63, "z"},
  };
  for (const auto& c : cases) {
    auto packets = read_packets(c.input);
    ASSERT_TRUE(packets) << c.form;
    ASSERT_EQ(packets->size(), 1u) << c.form;
    EXPECT_EQ(packets->front().tag, c.tag) << c.form;
    EXPECT_EQ(packets->front().body, c.body) << c.form;
  }
  // An old-format packet, then a new-format one: the second header is found only if the first body
  // stops exactly at its length.
  auto two = read_packets(bytes({0x88, 1}) + "x" + bytes({0xC2, 2}) + "yz");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].body, "yz");
  // Empty input gives an empty list, not std::nullopt, so a caller can tell no packets from bad
  // ones.
  EXPECT_EQ(read_packets("")->size(), 0u);
}

TEST(OpenpgpPackets, PartialLengthsJoinForDataPacketsOnly) {
  // A length byte of 224 + n announces a part of 2^n bytes with another length after it, so 224 +
  // 9 stands for 512 and 224 + 10 for 1024. The tag is given once, by the header: 0xCB is
  // new-format tag 11.
  const std::string first(512, 'p');
  const std::string second(1024, 'q');
  // Literal data: 512, then 1024, then 5 in the two-byte form's neighbour, the one-byte form.
  const std::string literal = bytes({0xCB, 224 + 9}) + first + bytes({224 + 10}) + second + bytes({5}) + "tail.";
  auto packets = read_packets(literal);
  ASSERT_TRUE(packets);
  ASSERT_EQ(packets->size(), 1u);
  EXPECT_EQ(packets->front().tag, 11);
  EXPECT_EQ(packets->front().body, first + second + "tail.");
  // Ending in the five-byte form, and an empty last part.
  EXPECT_EQ(read_packets(bytes({0xCB, 224 + 9}) + first + bytes({255, 0, 0, 0, 1}) + "!")->front().body, first + "!");
  EXPECT_EQ(read_packets(bytes({0xCB, 224 + 9}) + first + bytes({0}))->front().body, first);

  // A first part under 512 bytes; parts on a signature; a last part that never comes.
  EXPECT_EQ(read_packets(bytes({0xCB, 224 + 8}) + std::string(256, 'p') + bytes({0})), std::nullopt);
  EXPECT_EQ(read_packets(bytes({0xC2, 224 + 9}) + first + bytes({0})), std::nullopt);
  EXPECT_EQ(read_packets(bytes({0xCB, 224 + 9}) + first), std::nullopt);
  // This part claims 2^30 bytes while 512 are there, so it has to be refused for want of input.
  EXPECT_EQ(read_packets(bytes({0xCB, 224 + 30}) + first), std::nullopt);
}

TEST(OpenpgpPackets, BrokenHeadersAndLengths) {
  // 'h' and 'y' have the top bit clear, which a packet header must have set. In the last row a
  // sound packet comes first, and the whole read still fails instead of returning that one.
  const std::pair<const char*, std::string> cases[] = {
      {"not a packet", "hello"},
      {"tag zero", bytes({0xC0, 1}) + "x"},
      {"old tag zero", bytes({0x80, 1}) + "x"},
      {"header alone", bytes({0x88})},
      {"two-byte length cut", bytes({0x89, 0})},
      {"five-byte length cut", bytes({0xC2, 255, 0, 0})},
      {"new two-byte cut", bytes({0xC2, 200})},
      {"body short", bytes({0x88, 4}) + "abc"},
      {"huge length", bytes({0xC2, 255, 255, 255, 255, 255}) + "abc"},
      {"good, then garbage", bytes({0x88, 1}) + "x" + "y"},
  };
  for (const auto& [what, input] : cases) EXPECT_EQ(read_packets(input), std::nullopt) << what;
}

TEST(OpenpgpPackets, SubpacketLengthFormsAndCriticalMark) {
  const std::string long_value(300, 'v');
  // A subpacket's length counts its type byte: 5 covers type 2 and four value bytes, 301 covers
  // type 20 and 300. As 301 - 192 = 109, the two-byte form is 192, 109.
  const std::string area = bytes({5, 2, 1, 2, 3, 4}) +                                               // one byte
                           bytes({192 + ((301 - 192) >> 8), (301 - 192) & 0xFF, 20}) + long_value +  // two bytes
                           bytes({255, 0, 0, 0, 2, 0x80 | 27, 0x03});  // five bytes, critical
  auto subpackets = read_subpackets(area);
  ASSERT_TRUE(subpackets);
  ASSERT_EQ(subpackets->size(), 3u);
  EXPECT_EQ((*subpackets)[0].type, 2);
  EXPECT_EQ((*subpackets)[0].value, bytes({1, 2, 3, 4}));
  EXPECT_FALSE((*subpackets)[0].critical);
  EXPECT_EQ((*subpackets)[1].type, 20);
  EXPECT_EQ((*subpackets)[1].value, long_value);
  // The top bit of the type byte is the critical mark and is taken off the type, so 0x80 | 27
  // reads as 27.
  EXPECT_EQ((*subpackets)[2].type, 27);
  EXPECT_TRUE((*subpackets)[2].critical);
  EXPECT_EQ((*subpackets)[2].value, "\x03");

  EXPECT_EQ(read_subpackets(bytes({0})), std::nullopt);          // no room for the type
  EXPECT_EQ(read_subpackets(bytes({5, 2, 1})), std::nullopt);    // past the area
  EXPECT_EQ(read_subpackets(bytes({200})), std::nullopt);        // two-byte length cut
  EXPECT_EQ(read_subpackets(bytes({255, 0, 0})), std::nullopt);  // five-byte length cut
  EXPECT_EQ(read_subpackets("")->size(), 0u);
}

TEST(OpenpgpArmor, ChecksumKnownAnswers) {
  EXPECT_EQ(armor_checksum(""), 0xB704CEu);
  EXPECT_EQ(armor_checksum("123456789"), 0x21CF02u);
}

// "Velmo armour test" with its checksum.
const std::string kBody = "VmVsbW8gYXJt\nb3VyIHRlc3Q=\n=jN17\n";
const std::string kContent = "Velmo armour test";

// The inner text must end its own last line, or END would be glued to it. The blank line after
// BEGIN is left to the caller, so cases can drop it or put headers before it.
std::string armour(const std::string& label, const std::string& inner) {
  return "-----BEGIN PGP " + label + "-----\n" + inner + "-----END PGP " + label + "-----\n";
}

TEST(OpenpgpArmor, TakesWhatWritersProduce) {
  const std::pair<const char*, std::string> cases[] = {
      {"plain", armour("SIGNATURE", "\n" + kBody)},
      {"headers", armour("SIGNATURE", "Version: GnuPG v2\nComment: a: b\n\n" + kBody)},
      {"headers without blank line", armour("SIGNATURE", "Comment: x\n" + kBody)},
      {"no blank line", armour("SIGNATURE", kBody)},
      {"no checksum", armour("SIGNATURE", "\nVmVsbW8gYXJt\nb3VyIHRlc3Q=\n")},
      {"trailing blanks and CRLF",
       "\r\n  \r\n-----BEGIN PGP SIGNATURE----- \r\n\r\nVmVsbW8gYXJt \t\r\nb3VyIHRlc3Q=\r\n"
       "=jN17\r\n-----END PGP SIGNATURE-----\r\n\r\n"},
      {"no last line end", "-----BEGIN PGP SIGNATURE-----\n\n" + kBody + "-----END PGP SIGNATURE-----"},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(binary_form(text, "SIGNATURE"), kContent) << what;
  // Not armour: taken as the bytes themselves.
  EXPECT_EQ(binary_form("\x89\x01\x02", "SIGNATURE"), "\x89\x01\x02");
  EXPECT_EQ(binary_form("<html>", "SIGNATURE"), "<html>");
  // Blank lines ahead of BEGIN are skipped, as the CRLF row shows, but other text there makes the
  // whole input count as raw bytes.
  const std::string text_then_armour = "Signed:\n" + armour("SIGNATURE", "\n" + kBody);
  EXPECT_EQ(binary_form(text_then_armour, "SIGNATURE"), text_then_armour);
}

TEST(OpenpgpArmor, RefusesBrokenArmour) {
  // Rows without a checksum test the decoding itself: '*' is outside the base64 alphabet, and the
  // cut line leaves 11 + 12 = 23 characters, not a multiple of four. YXJu in place of YXJt still
  // decodes, to "arn" instead of "arm", so only the checksum can refuse it.
  const std::pair<const char*, std::string> cases[] = {
      {"other label", armour("MESSAGE", "\n" + kBody)},
      {"key for signature", armour("PUBLIC KEY BLOCK", "\n" + kBody)},
      {"END of another label", "-----BEGIN PGP SIGNATURE-----\n\n" + kBody + "-----END PGP MESSAGE-----\n"},
      {"no END", "-----BEGIN PGP SIGNATURE-----\n\n" + kBody},
      {"wrong checksum", armour("SIGNATURE", "\nVmVsbW8gYXJt\nb3VyIHRlc3Q=\n=jN18\n")},
      {"checksum too long", armour("SIGNATURE", "\nVmVsbW8gYXJt\nb3VyIHRlc3Q=\n=jN17A\n")},
      {"data after checksum", armour("SIGNATURE", "\nVmVsbW8gYXJt\n=jN17\nb3VyIHRlc3Q=\n")},
      {"changed base64", armour("SIGNATURE", "\nVmVsbW8gYXJu\nb3VyIHRlc3Q=\n=jN17\n")},
      {"not base64", armour("SIGNATURE", "\nVmVsbW8gYXJ*\nb3VyIHRlc3Q=\n")},
      {"cut base64", armour("SIGNATURE", "\nVmVsbW8gYXJ\nb3VyIHRlc3Q=\n")},
      {"text after", armour("SIGNATURE", "\n" + kBody) + "more\n"},
      {"a second block", armour("SIGNATURE", "\n" + kBody) + armour("SIGNATURE", "\n" + kBody)},
      {"BEGIN alone", "-----BEGIN PGP SIGNATURE-----"},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(binary_form(text, "SIGNATURE"), std::nullopt) << what;
}

}  // namespace
}  // namespace velmo::openpgp
