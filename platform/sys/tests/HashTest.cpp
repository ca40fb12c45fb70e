/*
 * Checks SHA-256, HMAC, PBKDF2 and the small helpers around them. The digests are compared with
 * known vectors as hex text, because the functions return raw bytes. The helpers are checked
 * against each other, for example by turning random bytes into hex and back.
 */
#include "platform/sys/Hash.h"

#include <gtest/gtest.h>

using namespace platform::sys;

TEST(Sha256, StandardVectors) {
  struct Case { std::string in; const char* hex; } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Prints the input's length, as one input is a million characters long.
  for (const auto& c : cases) EXPECT_EQ(toHex(sha256(c.in)), c.hex) << c.in.size();
  // Fed in odd pieces, across block boundaries.
  Sha256 s;
  std::string msg = cases[2].in;
  // The 56 bytes go in as eight pieces of 7. With the 0x80 byte and the 8-byte length they make
  // 65, so the padding alone needs a second 64-byte block.
  for (std::size_t i = 0; i < msg.size(); i += 7) s.update(msg.substr(i, 7));
  EXPECT_EQ(toHex(s.finish()), cases[2].hex);
}

TEST(HmacSha256, Rfc4231Vectors) {
  EXPECT_EQ(toHex(hmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(toHex(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block is hashed first.
  EXPECT_EQ(toHex(hmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Pbkdf2Sha256, KnownVectors) {
  EXPECT_EQ(toHex(pbkdf2Sha256("password", "salt", 1, 32)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(toHex(pbkdf2Sha256("password", "salt", 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // Longer than one digest: two blocks.
  EXPECT_EQ(toHex(pbkdf2Sha256("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40)),
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
}

TEST(HashHelpers, RandomCompareHex) {
  std::string a = randomBytes(16), b = randomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  // Two equal draws of 16 random bytes have a chance of 1 in 2^128, so this does not fail by
  // accident.
  EXPECT_NE(a, b);
  EXPECT_TRUE(constantTimeEqual(a, a));
  EXPECT_FALSE(constantTimeEqual(a, b));
  EXPECT_FALSE(constantTimeEqual("abc", "ab"));
  EXPECT_EQ(fromHex(toHex(a)), a);
  // A character that is not a hex digit empties the whole result; the valid "0" before it is not
  // kept.
  EXPECT_EQ(fromHex("0g"), "");
}
