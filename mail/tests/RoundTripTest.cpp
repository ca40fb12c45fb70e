// Messages the library sends, read back by an independent MIME parser.
#ifdef HALVIK_HAVE_GMIME
#include "mail/tests/MailFixture.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using mailtest::MailFixture;
using mailtest::TempFolder;

struct Parsed {
  std::string subject, fromName, text;
  std::map<std::string, std::string> files;  // name -> bytes
};

// The wrapper undoes the transfer encoding as it writes, so the result is the attachment's own
// bytes. The byte array belongs to the memory stream and must be copied before the stream is
// released.
std::string decodedContent(GMimePart* part) {
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), out);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  std::string content(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(out);
  return content;
}

Parsed parse(const std::string& message) {
  // A static local runs the library's initialisation once, on the first parse.
  static const bool ready = (g_mime_init(), true);
  (void)ready;
  Parsed p;
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(message.data(), message.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* m = g_mime_parser_construct_message(parser, nullptr);
  if (!m) {
    ADD_FAILURE() << "not a message";
  } else {
    if (const char* s = g_mime_message_get_subject(m)) p.subject = s;
    InternetAddressList* from = g_mime_message_get_from(m);
    if (from && internet_address_list_length(from) > 0)
      if (const char* n = internet_address_get_name(internet_address_list_get_address(from, 0))) p.fromName = n;
    GMimePartIter* it = g_mime_part_iter_new(GMIME_OBJECT(m));
    // The continue below jumps to the loop condition, so a skipped part still advances the
    // iterator.
    do {
      GMimeObject* current = g_mime_part_iter_get_current(it);
      if (!current || !GMIME_IS_PART(current)) continue;
      GMimePart* part = GMIME_PART(current);
      if (g_mime_part_is_attachment(part)) {
        const char* name = g_mime_part_get_filename(part);
        // Two attachments under one name would share an entry, which the test then notices as a
        // wrong count.
        p.files[name ? name : "?"] = decodedContent(part);
      } else {
        p.text = decodedContent(part);
      }
    } while (g_mime_part_iter_next(it));
    g_mime_part_iter_free(it);
    g_object_unref(m);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return p;
}

// Repeatable pseudo-random bytes: the same seed gives the same content, and unsigned arithmetic
// wraps without harm. Each byte is taken from bits 23 to 30 of the state.
std::string bytesOf(std::size_t size, unsigned seed) {
  std::string b(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return b;
}

TEST_F(MailFixture, AttachmentsNamesSubjectAndBodySurviveAnIndependentParser) {
  TempFolder folder;
  // A base64 line of 76 characters holds 57 bytes, so 56, 57, 58 and 114 fall just below, on and
  // above one full line, and on two. The others try an empty file, a lone high byte, a line
  // starting with a dot, and names with spaces or accents.
  std::map<std::string, std::string> files = {
      {"empty.dat", ""},
      {"one.bin", "\x80"},
      {"56.bin", bytesOf(56, 1)},
      {"57.bin", bytesOf(57, 2)},
      {"58.bin", bytesOf(58, 3)},
      {"114.bin", bytesOf(114, 4)},
      {"my weigh report.csv", "a;b\r\n.1;2\r\n"},
      {"r\xC3\xA9sum\xC3\xA9 \xC3\xBC.bin", bytesOf(1000, 5)},
      {"big.bin", bytesOf(5 * 1024 * 1024, 6)},
  };
  std::string list;
  for (const auto& [name, bytes] : files) list += (list.empty() ? "" : ";") + folder.file(name, bytes);

  const std::string subject =
      "Daily totals \xE2\x80\x93 caf\xC3\xA9 weighbridge n\xC2\xB0 3, tare and gross for every truck of the day";
  const std::string body = "Totals   \n.dot line\nlast line with a tab\t";
  Start();
  sender_->SetStyle(1, 0, "utf-8", 0);
  sender_->SetFromAddr("Sk\xC3\xA5la (north)", "scale@example.org");
  ASSERT_EQ(sender_->SendEMail(subject, body, list), 1);

  const Parsed p = parse(Message());
  EXPECT_EQ(p.subject, subject);
  EXPECT_EQ(p.fromName, "Sk\xC3\xA5la (north)");
  // Bare line feeds arrive as CRLF and the last line gains an ending, while trailing blanks, the
  // tab and the leading dot are kept.
  EXPECT_EQ(p.text, "Totals   \r\n.dot line\r\nlast line with a tab\t\r\n");
  ASSERT_EQ(p.files.size(), files.size());
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(p.files.count(name)) << name;
    // Compared inside EXPECT_TRUE so that a mismatch in the 5 MiB file prints its size and not its
    // bytes.
    EXPECT_TRUE(p.files.at(name) == bytes) << name << ": " << p.files.at(name).size() << " bytes";
  }
}

}  // namespace
#endif
