#include "core/Blowfish.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's published test set for Blowfish in ECB mode.
constexpr Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The same set's variable key length vectors: the first n bytes of this key
// on the plain text FEDCBA9876543210.
constexpr const char* kVariableKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
constexpr const char* kVariableCipher[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

TEST(BlowfishTest, PublishedEcbVectors) {
  for (const Vector& v : kEcbVectors) {
    std::vector<unsigned char> key = FromHex(v.key);
    Blowfish cipher(key.data(), key.size());
    std::vector<unsigned char> block = FromHex(v.plain);
    cipher.Encrypt(block);
    EXPECT_EQ(ToHex(block), v.cipher) << "key " << v.key << " plain " << v.plain;
    cipher.Decrypt(block);
    EXPECT_EQ(ToHex(block), v.plain) << "key " << v.key;
  }
}

TEST(BlowfishTest, PublishedVariableKeyLengthVectors) {
  std::vector<unsigned char> key = FromHex(kVariableKey);
  for (std::size_t length = 1; length <= key.size(); ++length) {
    Blowfish cipher(key.data(), length);
    std::vector<unsigned char> block = FromHex("FEDCBA9876543210");
    cipher.Encrypt(block);
    EXPECT_EQ(ToHex(block), kVariableCipher[length - 1]) << "key length " << length;
  }
}

TEST(BlowfishTest, BlockHalvesAreBigEndianWords) {
  Blowfish cipher(FromHex("0123456789ABCDEF").data(), 8);
  std::uint32_t left = 0x11111111u;
  std::uint32_t right = 0x11111111u;
  cipher.EncryptBlock(left, right);
  EXPECT_EQ(left, 0x61F9C380u);
  EXPECT_EQ(right, 0x2281B096u);
  cipher.DecryptBlock(left, right);
  EXPECT_EQ(left, 0x11111111u);
  EXPECT_EQ(right, 0x11111111u);
}

TEST(BlowfishTest, OnlyTheGivenKeyLengthCounts) {
  const std::string key = "tkw307.58ye]";
  Blowfish shortKey(key, 4);
  Blowfish sameStart("tkw3", 4);
  Blowfish wholeKey(key, key.size());
  std::string a = "<response>......";
  std::string b = a;
  std::string c = a;
  shortKey.Encrypt(a);
  sameStart.Encrypt(b);
  wholeKey.Encrypt(c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);

  // Bytes beyond 56 take no part.
  std::string long57(57, 'k');
  std::string long56 = long57.substr(0, 56);
  std::string x = "8 bytes!";
  std::string y = x;
  Blowfish(long57, 57).Encrypt(x);
  Blowfish(long56, 56).Encrypt(y);
  EXPECT_EQ(x, y);
}

TEST(BlowfishTest, EcbBufferRoundTripsBlockByBlock) {
  Blowfish cipher("tkw307.58ye]", 4);
  std::string text = "<response><status>0</status></response>";
  text.append(8 - text.size() % 8, static_cast<char>(8 - text.size() % 8));
  ASSERT_EQ(text.size() % 8, 0u);
  std::string enciphered = text;
  cipher.Encrypt(enciphered, BlowfishMode::ECB);
  EXPECT_NE(enciphered, text);
  EXPECT_EQ(enciphered.size(), text.size());

  // Each block is enciphered on its own: equal blocks give equal output.
  std::string repeated = "ABCDEFGHABCDEFGH";
  cipher.Encrypt(repeated);
  EXPECT_EQ(repeated.substr(0, 8), repeated.substr(8, 8));
  std::string firstBlock = text.substr(8, 8);
  cipher.Encrypt(firstBlock);
  EXPECT_EQ(firstBlock, enciphered.substr(8, 8));

  cipher.Decrypt(enciphered);
  EXPECT_EQ(enciphered, text);
}

TEST(BlowfishTest, BadKeyAndBufferLengthsThrow) {
  try {
    Blowfish cipher("key", 0);
    FAIL() << "a key of length 0 was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Incorrect key length");
  }
  EXPECT_THROW(Blowfish("abc", 4), std::invalid_argument);

  Blowfish cipher("key", 3);
  for (std::size_t length : {0u, 7u, 9u, 15u}) {
    std::string buffer(length, 'x');
    try {
      cipher.Encrypt(buffer);
      ADD_FAILURE() << "length " << length << " was taken";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Incorrect buffer length");
    }
    EXPECT_THROW(cipher.Decrypt(buffer), std::invalid_argument);
    EXPECT_EQ(buffer, std::string(length, 'x'));
  }
}

}  // namespace
