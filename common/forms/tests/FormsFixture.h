#pragma once
// A plain parent window for display fields, a loop on a manual clock, and
// items made the way a record makes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/forms/DspField.h"
#include "common/records/FldItem.h"
#include "platform/win/Loop.h"

namespace formstest {

namespace win = platform::win;

// Records commands and notifications from its controls.
class Page : public win::Window {
 public:
  Page() {
    win::MessageMap<Page>(this).on(win::WM_COMMAND, &Page::OnCommand).on(win::WM_NOTIFY, &Page::OnNotify);
  }
  std::vector<std::pair<int, unsigned>> commands;  // id, code
  std::vector<std::pair<int, int>> notifies;       // id, code

 private:
  win::LResult OnCommand(win::Message& m) {
    commands.emplace_back(static_cast<int>(win::loWord(m.wParam)), win::hiWord(m.wParam));
    return 0;
  }
  win::LResult OnNotify(win::Message& m) {
    notifies.emplace_back(win::notifyOf(m).idFrom, win::notifyOf(m).code);
    return 0;
  }
};

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page.create("Page", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  }
  template <class Item>
  Item* MakeItem(const char* name, std::uint8_t itemFlags = 0, std::uint8_t length = 0) {
    auto item = CreateFldItem(Item::TYPE, name);
    item->SetFlags(itemFlags);
    item->SetLength(length);
    items.push_back(std::move(item));
    return static_cast<Item*>(items.back().get());
  }
  // A field with its prompt at (10, y) and its control at (120, y); made and shown.
  template <class Field>
  std::unique_ptr<Field> Make(CFldItem* item, int n, std::string prompt, std::uint8_t flags = 0) {
    int y = 10 + 30 * (n % 12);
    auto f = std::make_unique<Field>(item, n, std::move(prompt), win::Point{10, y}, win::Point{120, y}, 100, 120, flags);
    f->CreatePrompt(&page);
    return f;
  }
  // A field made by name (a label, a command button).
  template <class Field>
  std::unique_ptr<Field> MakeNamed(std::string name, int n, std::string prompt, std::uint8_t flags = 0,
                                   std::uint16_t promptLen = 100) {
    int y = 10 + 30 * (n % 12);
    auto f = std::make_unique<Field>(std::move(name), n, std::move(prompt), win::Point{10, y}, win::Point{120, y},
                                     promptLen, 120, flags);
    f->CreatePrompt(&page);
    return f;
  }
  // Types into the control that has the focus, as the keyboard does.
  void Type(win::Window& w, const std::string& text) {
    w.setFocus();
    loop.typeText(text);
    loop.pumpMessages();
  }
  win::Window* Ctl(int id) { return page.child(id); }

  win::Loop loop{std::make_unique<win::ManualClock>()};
  Page page;
  std::vector<std::unique_ptr<CFldItem>> items;
};

}  // namespace formstest
