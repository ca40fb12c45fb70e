#pragma once
// A mail sender pointed at a loopback mail server, with a fixed clock and
// numbered boundaries, recording the boxes it shows.
#include "mail/MailMessage.h"
#include "mail/MailSender.h"
#include "tools/mailsim/MailServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mailtest {

// Saturday, 19 December 2026, 08:05:09, one hour east of UTC.
inline platform::sys::LocalTime fixedTime(int offsetMinutes = 60) {
  platform::sys::LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 19;
  t.hour = 8;
  t.minute = 5;
  t.second = 9;
  t.dayOfWeek = 6;
  t.utcOffsetMinutes = offsetMinutes;
  return t;
}

// Boundaries "b1", "b2", ... from now on.
inline void numberBoundaries() {
  auto counter = std::make_shared<int>(0);
  mail::SetBoundarySource([counter] { return "b" + std::to_string(++*counter); });
}

struct Box {
  std::string text, caption;
  unsigned style;
};

// A folder of the test's own, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("halvik-mail-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

class MailFixture : public ::testing::Test {
 protected:
  void SetUp() override { numberBoundaries(); }
  void TearDown() override { mail::SetBoundarySource(nullptr); }

  // Starts the server and points a new sender at it: MIME on, no
  // authentication, one sender and one recipient.
  void Start(mailsim::Options options = {}) {
    server_ = std::make_unique<mailsim::MailServer>(std::move(options));
    ASSERT_EQ(server_->start(), 0);
    sender_ = std::make_unique<mail::MailSender>();
    sender_->showBox = [this](const std::string& text, const std::string& caption, unsigned style) {
      boxes_.push_back({text, caption, style});
    };
    sender_->clock = [] { return fixedTime(); };
    sender_->heloName = "station1";
    sender_->timeoutMs = 2000;
    sender_->SetConnection(0, "127.0.0.1", "user", "secret", server_->port(), "");
    sender_->SetStyle(1, 0, "iso-8859-1", 0);
    sender_->SetFromAddr("Scale House", "scale@example.org");
    sender_->SetRecipients("Office <office@example.org>", "", "");
  }

  // The one message the server took.
  std::string Message() {
    EXPECT_TRUE(server_->waitSessions(1));
    const auto messages = server_->messages();
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? std::string() : messages.front();
  }

  std::unique_ptr<mailsim::MailServer> server_;
  std::unique_ptr<mail::MailSender> sender_;
  std::vector<Box> boxes_;
};

}  // namespace mailtest
