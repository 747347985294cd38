/*
 * Checks the SHA-256 digest and the Base64 encoder against fixed expected strings; the digests are
 * compared in Base64 form, so an encoding error can fail both tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/Base64.h"
#include "draw/Sha256.h"

namespace hv {
namespace {

// Lengths around the block boundaries: the padding fits the last block (55),
// just misses it (56) or needs a block of its own (64, 119).
TEST(Sha256Test, DigestsOfKnownTexts) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // Padding adds at least nine bytes, a marker and an eight-byte length: 55 + 9 fills one 64-byte
  // block, 56 + 9 spills into a second, 119 + 9 fills two.
  const std::vector<Case> cases = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
      {std::string(55, 'a'), "n0OQ+NMMLdkuyfCVtl4rmumwqSWlJY4kHJ8ekQ9zQxg="},
      {std::string(56, 'a'), "s1Q5pKxvCUi21vnjxq8PX1kM4g8b3nCQ73lwaG7Gc4o="},
      {std::string(64, 'a'), "/+BU/nrgy23GXDr5th1SCfQ5hR20PQulmXM33xVGaOs="},
      {std::string(119, 'a'), "MeulHDE6XAgiat8Y1KNZz9/Y0ugWsT9K+VL36mWE3Ps="},
      {std::string(1000, 'a'), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM="},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256Base64(c.text), c.digest) << c.text.size();
}

TEST(Sha256Test, Base64PadsTheLastGroupAndJoinsWholePieces) {
  // The last case passes its length because the zero byte would otherwise end the string; its
  // sextets 63, 48, 3, 62 give "/wD+".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\x00\xfe", 3), "/wD+"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(base64(text), encoded) << text;
  // Pieces of whole 3-byte groups read as one text.
  const std::string text = "foobarbaz!";
  std::string joined;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // Six bytes make two full groups, hence no "=" in mid-text; a first piece of seven would put
  // padding there.
  appendBase64(joined, bytes, 6);
  appendBase64(joined, bytes + 6, 4);
  EXPECT_EQ(joined, base64(text));
}

}  // namespace
}  // namespace hv
