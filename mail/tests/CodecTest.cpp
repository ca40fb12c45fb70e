#include "mail/Codecs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mail;

std::string md5Hex(const std::string& data) {
  Md5Context c;
  Md5Init(c);
  // In uneven pieces, so the buffering between calls is exercised.
  for (std::size_t i = 0; i < data.size(); i += 7) Md5Update(c, data.data() + i, std::min<std::size_t>(7, data.size() - i));
  unsigned char d[16];
  Md5Final(c, d);
  return HexLower(d, 16);
}

std::string hmacHex(const std::string& data, const std::string& key) {
  unsigned char d[16];
  HmacMd5(data.data(), data.size(), key.data(), key.size(), d);
  return HexLower(d, 16);
}

// A decoder of quoted-printable, to check what the encoder writes.
std::string decodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

TEST(Codecs, Base64BothWays) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff", 2), "AP8="},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(CBase64Codec::Encode(bytes), text);
    EXPECT_EQ(CBase64Codec::Decode(text), bytes) << text;
  }
  // Line ends, blanks and TABs inside are skipped; the data ends at '='.
  EXPECT_EQ(CBase64Codec::Decode("Zm9v\r\nYmFy\r\n"), "foobar");
  EXPECT_EQ(CBase64Codec::Decode(" Zm 9v\tYmE= "), "fooba");
  EXPECT_EQ(CBase64Codec::Decode("Zg==Zm9v"), "f");
}

TEST(Codecs, Base64LinesOf76WhateverThePieces) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> lineLengths;
  } cases[] = {{0, {}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {200, {76, 76, 76, 40}}};
  for (const Case& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.size; ++i) bytes += static_cast<char>(i * 37 + 11);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{10}, std::size_t{57}, std::size_t{1000}}) {
      Base64LineWriter writer;
      std::string out;
      for (std::size_t i = 0; i < bytes.size(); i += piece) writer.Add(std::string_view(bytes).substr(i, piece), out);
      writer.Finish(out);
      std::vector<std::size_t> got;
      std::string joined;
      for (const std::string& l : lines(out)) {
        if (l.empty()) continue;
        got.push_back(l.size());
        joined += l;
      }
      EXPECT_EQ(got, c.lineLengths) << c.size << " bytes in pieces of " << piece;
      EXPECT_TRUE(out.empty() || out.ends_with("\r\n"));
      EXPECT_EQ(CBase64Codec::Decode(joined), bytes);
    }
  }
}

TEST(Codecs, QuotedPrintable) {
  const std::string x74(74, 'x'), x75(75, 'x'), x76(76, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"a=b\xE9", "a=3Db=E9"},
      {"plain text, dots . and ~", "plain text, dots . and ~"},
      // A blank or TAB before a line end, or the end, is escaped.
      {"ab \r\ncd\t", "ab=20\r\ncd=09"},
      {"a b\r\n\r\n", "a b\r\n\r\n"},
      // Lone CR and LF are not line ends.
      {"a\rb\nc", "a=0Db=0Ac"},
      // The last character of a line may use the whole width; else the soft
      // break needs its column.
      {x76, x76},
      {x76 + "x", x75 + "=\r\nxx"},
      // An escape is never split by a soft break.
      {x74 + "=y", x74 + "=\r\n=3Dy"},
      {x74 + " \r\n", x74 + "=\r\n=20\r\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeQuotedPrintable(in), out) << in;

  // Any bytes come back whole, in lines of at most 76 characters with no
  // blank at their end.
  std::string all;
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 256; ++c) {
      all += static_cast<char>(c);
      if (c % 50 == 0) all += " \r\n";
    }
  const std::string encoded = EncodeQuotedPrintable(all);
  EXPECT_EQ(decodeQuotedPrintable(encoded), all);
  for (const std::string& l : lines(encoded)) {
    EXPECT_LE(l.size(), 76u) << l;
    EXPECT_FALSE(!l.empty() && (l.back() == ' ' || l.back() == '\t')) << l;
  }
}

TEST(Codecs, HeaderWords) {
  // ASCII stays as it is, '?' and '=' too.
  EXPECT_EQ(EncodeHeaderWord("Why? a=b_c", "iso-8859-1"), "Why? a=b_c");
  EXPECT_EQ(EncodeHeaderWord("Caf\xE9 au lait?", "iso-8859-1"), "=?iso-8859-1?q?Caf=E9_au_lait=3F?=");
  // A display name keeps only letters, digits and !*+-/.
  EXPECT_EQ(EncodeHeaderWord("J\xF6rg (x), Ltd.", "windows-1252", true),
            "=?windows-1252?q?J=F6rg_=28x=29=2C_Ltd=2E?=");

  // Long values become several words of at most 75 characters, folded, and
  // a UTF-8 character is never split between two of them.
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
  const std::string folded = EncodeHeaderWord(accents, "utf-8");
  std::string decoded;
  for (const std::string& word : lines(folded)) {
    const std::string w = word.starts_with(" ") ? word.substr(1) : word;
    EXPECT_LE(w.size(), 75u);
    ASSERT_TRUE(w.starts_with("=?utf-8?q?") && w.ends_with("?=")) << w;
    const std::string inner = w.substr(10, w.size() - 12);
    EXPECT_EQ(inner.size() % 6, 0u) << "a character split: " << inner;
    decoded += decodeQuotedPrintable(inner);
  }
  EXPECT_GT(lines(folded).size(), 1u);
  EXPECT_EQ(decoded, accents);
}

TEST(Codecs, Md5AndHmacMd5AgainstThePublishedVectors) {
  const std::pair<std::string, std::string> md5[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [data, digest] : md5) EXPECT_EQ(md5Hex(data), digest) << data;

  struct Hmac {
    std::string key, data, digest;
  } hmac[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      // A key longer than the block is hashed first.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      // The CRAM-MD5 example exchange.
      {"tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>", "b913a602c7eda7a495b4e6e7334d3890"},
  };
  for (const Hmac& h : hmac) EXPECT_EQ(hmacHex(h.data, h.key), h.digest) << h.data;
}

}  // namespace
