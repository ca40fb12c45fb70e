// Image lists, pictures in list view rows, and hit-testing the rows of an
// owner-data list view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/win/ListView.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

constexpr Color kRed = rgb(255, 0, 0), kGreen = rgb(0, 160, 0), kPink = rgb(255, 0, 255), kWhite = rgb(255, 255, 255);

TEST(ImageListTest, StripsSplitIntoPicturesAndMaskedOnesLeaveTheirColourOut) {
  ImageList list(4, 4);
  // A strip of three pictures: red, green, and a green dot on pink.
  Bitmap strip = Bitmap::filled(12, 4, 32, kRed, "states");
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 12; ++x) strip.pixels[static_cast<std::size_t>(y * 12 + x)] = x >= 8 ? kPink : kGreen;
  strip.pixels[static_cast<std::size_t>(1 * 12 + 9)] = kGreen;
  EXPECT_EQ(list.add(Bitmap::filled(0, 0, 32, 0)), -1);
  EXPECT_EQ(list.add(strip), 0);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.image(1)->at(3, 3), kGreen);
  EXPECT_EQ(list.image(1)->name, "states#1");
  EXPECT_EQ(list.addMasked(strip, kPink), 3);
  EXPECT_EQ(list.count(), 6);
  EXPECT_EQ(list.maskColor(5), kPink);
  EXPECT_FALSE(list.maskColor(2));
  // A small picture is padded to the size.
  EXPECT_EQ(list.add(Bitmap::filled(2, 2, 32, kRed)), 6);
  EXPECT_EQ(list.image(6)->at(3, 3), kWhite);
  EXPECT_EQ(list.image(6)->at(1, 1), kRed);

  MemoryContext canvas(Bitmap::filled(6, 6, 32, kWhite));
  ASSERT_TRUE(list.draw(canvas, 5, {1, 1}));
  EXPECT_EQ(canvas.pixel({2, 2}), kGreen);  // the dot
  EXPECT_EQ(canvas.pixel({1, 1}), kWhite);  // pink is left out
  EXPECT_EQ(canvas.pixel({4, 4}), kWhite);
  ASSERT_TRUE(list.draw(canvas, 2, {1, 1}));
  EXPECT_EQ(canvas.pixel({1, 1}), kPink);  // unmasked: every pixel
  EXPECT_FALSE(list.draw(canvas, 7, {0, 0}));
  EXPECT_TRUE(list.remove(0));
  EXPECT_EQ(list.count(), 6);
  EXPECT_FALSE(list.remove(6));
  EXPECT_EQ(list.image(-1), nullptr);
}

// The parent of an owner-data list: texts and a picture per row.
class Owner : public Window {
 public:
  Owner() { MessageMap<Owner>(this).on(WM_NOTIFY, &Owner::onNotify); }
  int imagesAsked = 0;
  ListViewNotify click;

 private:
  LResult onNotify(Message& m) {
    NotifyHeader& h = notifyOf(m);
    if (h.code == NM_CLICK || h.code == NM_DBLCLK) click = static_cast<ListViewNotify&>(h);
    if (h.code != LVN_GETDISPINFO) return 0;
    auto& d = static_cast<ListViewDisplayInfo&>(h);
    if (d.mask & LVIF_IMAGE) {
      ++imagesAsked;
      d.image = d.item % 3 == 2 ? -1 : d.item % 2;
    }
    if (d.mask & LVIF_TEXT) d.text = "r" + std::to_string(d.item) + "c" + std::to_string(d.subItem);
    return 0;
  }
};

struct OwnerDataTest : ::testing::Test {
  OwnerDataTest() {
    owner.create("Owner", "", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 400, 300}, nullptr);
    // 20 header + 10 rows of 16.
    list.create(&owner, 40, {0, 0, 300, 180}, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA);
    list.insertColumn(0, "Vehicle", LVCFMT_LEFT, 120);
    list.insertColumn(1, "Tare", LVCFMT_RIGHT, 80);
    list.setItemCount(1000000);
  }
  Loop loop{std::make_unique<ManualClock>()};
  Owner owner;
  ListView list;
  ImageList images{16, 16};
};

TEST_F(OwnerDataTest, RowsShowTheirPictureBeforeTheTextOfTheFirstColumn) {
  images.add(Bitmap::filled(16, 16, 32, kRed, "open"));
  images.addMasked(Bitmap::filled(16, 16, 32, kPink, "closed"), kPink);
  EXPECT_EQ(list.setImageList(&images), nullptr);
  EXPECT_EQ(list.imageList(), &images);
  loop.pumpMessages();
  const RecordingContext* p = loop.headless()->lastPaint(list);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(owner.imagesAsked, 10);  // the rows in sight only
  int plain = 0, masked = 0;
  for (const DrawOp& o : p->ops()) {
    if (o.kind == DrawOp::Bitmap && o.bitmap == "open") ++plain;
    if (o.kind == DrawOp::BitBlt && o.bitmap == "closed") ++masked;
  }
  // Rows 0, 4, 6 open; 1, 3, 7, 9 closed (two of the three transfers are of
  // the picture, one of its mask); 2, 5, 8 none.
  EXPECT_EQ(plain, 3);
  EXPECT_EQ(masked, 8);
  auto firstText = std::find_if(p->ops().begin(), p->ops().end(), [](const DrawOp& o) { return o.text == "r0c0"; });
  ASSERT_NE(firstText, p->ops().end());
  EXPECT_EQ(firstText->rect.left, 20);
  EXPECT_EQ(list.itemImage(7), 1);
  EXPECT_FALSE(list.setItemImage(7, 0));  // owner data: the parent's
  EXPECT_EQ(list.setImageList(nullptr), &images);
}

TEST_F(OwnerDataTest, HitTestingFindsTheRowAndCellUnderAPoint) {
  list.setImageList(&images);
  struct Case {
    const char* name;
    Point at;
    ListViewHit want;
  } cases[] = {
      {"header", {10, 5}, {-1, -1, LVHT_ABOVE}},
      {"first picture", {5, 25}, {0, 0, LVHT_ONITEMICON}},
      {"first text", {40, 25}, {0, 0, LVHT_ONITEMLABEL}},
      {"fourth row, second column", {150, 20 + 3 * 16 + 1}, {3, 1, LVHT_ONITEMLABEL}},
      {"right of the columns", {250, 30}, {-1, -1, LVHT_NOWHERE}},
      {"off the top", {10, -3}, {-1, -1, LVHT_ABOVE}},
      {"off the bottom", {10, 200}, {-1, -1, LVHT_BELOW}},
      {"off the left", {-1, 50}, {-1, -1, LVHT_TOLEFT}},
      {"off the right", {310, 50}, {-1, -1, LVHT_TORIGHT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.hitTest(c.at), c.want);
  }
  // Scrolled far down, the same point is a row of the page in sight.
  list.scrollTo(500000);
  EXPECT_EQ(list.hitTest({150, 20 + 3 * 16 + 1}), (ListViewHit{500003, 1, LVHT_ONITEMLABEL}));
  EXPECT_EQ(list.cellRect(500003, 1), (Rect{120, 68, 200, 84}));
  EXPECT_EQ(list.cellRect(2000000, 0), Rect{});
  // A click on a cell tells the cell and a point that hit-tests to it.
  list.doubleClickItem(500004, 1);
  EXPECT_EQ(owner.click.code, NM_DBLCLK);
  EXPECT_EQ(owner.click.subItem, 1);
  EXPECT_EQ(list.hitTest(owner.click.point), (ListViewHit{500004, 1, LVHT_ONITEMLABEL}));
  // Fewer rows than the page: below the last one is nowhere.
  list.setItemCount(2);
  EXPECT_EQ(list.hitTest({10, 20 + 2 * 16 + 5}), (ListViewHit{-1, -1, LVHT_NOWHERE}));
  EXPECT_EQ(list.hitTest({10, 20 + 16 + 5}), (ListViewHit{1, 0, LVHT_ONITEMICON}));
}

}  // namespace
