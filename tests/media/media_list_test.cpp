/*
 * Drives CMediaList and CMediaItem through small lists and checks what callers can observe. Two
 * numbers run through the tests: an item's index in the list, and a position in the play order,
 * which holds item indexes. SetCurrent and GetCurrent deal in positions, GetCurrentItemIndex gives
 * the item at that position, and BuildOrder rewrites the order while moving the position so that
 * the same item stays current. Adding extends the order at once, so a list can be used before
 * BuildOrder has run. The last test checks that a change from another thread waits for
 * CMediaListLock.
 */
#include "media/media_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "kernel/clock.h"
#include "kernel/strings.h"

namespace {

class MediaListTest : public hutest::DeviceTest {
 protected:
  // Paths differ only in their letter, so a path identifies its item: with n = 3 the list holds
  // a.mp3, b.mp3 and c.mp3 at indexes 0, 1 and 2.
  static void Fill(CMediaList& list, int n) {
    for (int i = 0; i < n; ++i) {
      CMediaItem item;
      item.m_path = u"\\SDMMC DISK\\" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".mp3";
      list.Add(item);
    }
  }
};

TEST_F(MediaListTest, ItemStartsWithItsDocumentedValues) {
  CMediaItem item;
  EXPECT_EQ(item.m_kind, 1u);
  EXPECT_EQ(item.m_userWord, 1u);
  EXPECT_EQ(item.m_playState, 0);
  EXPECT_EQ(item.m_texts[4].shown, 1);
  EXPECT_EQ(item.m_imageParts[0].shown, 1);
  EXPECT_EQ(item.m_pictures[2].shown, 1);
  EXPECT_EQ(item.m_pictures[2].useBitmap, 0);
  item.SetColors(7, 8, 9);
  item.SetType(2);
  item.SetIconMode(3);
  item.m_texts[0].text = u"song";
  // The copy is taken before the source text changes, so a string shared between the two items
  // would show up as "changed".
  CMediaItem copy = item;
  item.m_texts[0].text = u"changed";
  EXPECT_EQ(copy.m_texts[0].text, u"song");
  EXPECT_EQ(copy.m_backgrounds[2], 9u);
  EXPECT_EQ(copy.m_imagePartCount, 2u);
  EXPECT_EQ(copy.m_textColumnCount, 3u);
}

TEST_F(MediaListTest, NextAndPrevWrapAroundTheOrder) {
  struct Case {
    const char* name;
    int count;
    int start;
    bool next;
    int expectIndex;
    int expectCurrent;
  };
  const Case cases[] = {
      {"next at the end wraps", 3, 2, true, 0, 0},
      {"next from none starts", 3, -1, true, 0, 0},
      {"next from far out starts", 3, 9, true, 0, 0},
      {"next in the middle", 3, 0, true, 1, 1},
      {"prev at the start wraps", 3, 0, false, 2, 2},
      {"prev from none wraps", 3, -1, false, 2, 2},
      {"next on empty", 0, 4, true, -1, -1},
      {"prev on empty", 0, 4, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaList list;
    Fill(list, c.count);
    // The start may lie outside the list. With 3 items, both -1 and 9 count as no position, so
    // Next goes to 0.
    list.SetCurrent(c.start);
    // The order is not shuffled here, so the returned item index equals the position that
    // GetCurrent gives afterwards.
    EXPECT_EQ(c.next ? list.Next() : list.Prev(), c.expectIndex);
    EXPECT_EQ(list.GetCurrent(), c.expectCurrent);
  }
}

TEST_F(MediaListTest, ShuffledOrderPutsTheCurrentEntryFirst) {
  struct Case {
    const char* name;
    int count;
    int current;
    int expectFirst;  // item that plays first; -1: not fixed
    int expectCurrent;
    std::vector<int> exactOrder;  // empty: any permutation
  };
  const Case cases[] = {
      {"one entry", 1, 0, 0, 0, {0}},
      {"two, current 0", 2, 0, 0, 0, {0, 1}},
      {"two, current 1", 2, 1, 1, 0, {1, 0}},
      {"ten, current 3", 10, 3, 3, 0, {}},
      {"three, no current", 3, -1, -1, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A shuffle is random, so one lucky round proves little; the clock step at the end of each
    // round changes the outcome.
    for (int round = 0; round < 20; ++round) {
      CMediaList list;
      Fill(list, c.count);
      list.SetCurrent(c.current);
      list.BuildOrder(TRUE);
      // A copy of the order, since it is sorted below to show that each index occurs once.
      std::vector<int> order = list.GetOrder();
      if (!c.exactOrder.empty()) EXPECT_EQ(order, c.exactOrder);
      if (c.expectFirst >= 0) EXPECT_EQ(order[0], c.expectFirst);
      EXPECT_EQ(list.GetCurrent(), c.expectCurrent);
      std::sort(order.begin(), order.end());
      for (int k = 0; k < c.count; ++k) EXPECT_EQ(order[static_cast<size_t>(k)], k);
      platform::clock::Advance(7);  // a new seed for the next round
    }
  }
}

TEST_F(MediaListTest, BuildOrderOfThreeWithoutShuffleKeepsTheCurrentItem) {
  CMediaList list;
  Fill(list, 3);
  // A shuffle with item 2 current gives [2, 0, 1] or [2, 1, 0]; retry until the former.
  for (int tries = 0; tries < 200 && list.GetOrder() != std::vector<int>{2, 0, 1}; ++tries) {
    // Back to the plain order first, because SetCurrent takes a position: only in [0, 1, 2] does
    // position 2 mean item 2.
    list.BuildOrder(FALSE);
    list.SetCurrent(2);
    list.BuildOrder(TRUE);
    platform::clock::Advance(3);
  }
  ASSERT_EQ(list.GetOrder(), (std::vector<int>{2, 0, 1}));
  ASSERT_EQ(list.GetCurrent(), 0);
  // Position 0 of [2, 0, 1] is item 2. The rebuilt order holds that item at position 2, so the
  // position has to move from 0 to 2.
  list.BuildOrder(FALSE);
  EXPECT_EQ(list.GetOrder(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list.GetCurrent(), 2);
  EXPECT_EQ(list.GetCurrentItemIndex(), 2);
}

TEST_F(MediaListTest, RemoveAtRefusesIndexesOutsideTheList) {
  struct Case {
    const char* name;
    int index;
    int result;
    int countAfter;
  };
  const Case cases[] = {
      {"below zero", -1, 0, 3}, {"far below zero", -100000, 0, 3}, {"at the count", 3, 0, 3},
      {"past the count", 4, 0, 3}, {"last", 2, 1, 2},     {"first", 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaList list;
    Fill(list, 3);
    EXPECT_EQ(list.RemoveAt(c.index), c.result);
    EXPECT_EQ(list.GetCount(), c.countAfter);
    EXPECT_EQ(list.GetOrder().size(), static_cast<size_t>(c.countAfter));
  }
  // The order is not renumbered until rebuilt.
  CMediaList list;
  Fill(list, 3);
  list.RemoveAt(0);
  // Entry 2 still names an index that a list of two items no longer has, so after a removal the
  // order needs BuildOrder before its entries can serve as item indexes.
  EXPECT_EQ(list.GetOrder(), (std::vector<int>{1, 2}));
  EXPECT_EQ(list.GetAt(0)->m_path, u"\\SDMMC DISK\\b.mp3");
  list.BuildOrder(FALSE);
  EXPECT_EQ(list.GetOrder(), (std::vector<int>{0, 1}));
}

TEST_F(MediaListTest, LookupsAndRangeChecks) {
  CMediaList list;
  Fill(list, 5);
  // The match ignores case but needs the whole path: "c.mp" is only the start of one and finds
  // nothing.
  EXPECT_EQ(list.FindByPath(u"\\sdmmc disk\\C.MP3"), 2);
  EXPECT_EQ(list.FindByPath(u"\\SDMMC DISK\\c.mp"), -1);
  EXPECT_EQ(list.FindByPath(nullptr), -1);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.GetAt(5), nullptr);
  ASSERT_NE(list.GetAt(4), nullptr);
  list.SetCurrent(7);
  EXPECT_EQ(list.GetCurrent(), -1);
  EXPECT_EQ(list.GetCurrentItemIndex(), -1);
  list.SetCurrent(3);
  list.AddFolderCount();
  EXPECT_EQ(list.Clear(), 1);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetFolderCount(), 0);
  Fill(list, 5);
  // Position 3 was set before Clear and becomes valid again once five items are back. A caller
  // that wants a fresh start has to set the position itself.
  EXPECT_EQ(list.GetCurrent(), 3) << "Clear keeps the stored position";
}

TEST_F(MediaListTest, CopyToReplacesTheTargetAndKeepsItsPosition) {
  CMediaList source;
  Fill(source, 4);
  source.SetCurrent(3);
  source.BuildOrder(TRUE);
  source.SetShuffleFlag(1);
  source.SetFolderCount(2);
  source.GetAt(1)->m_texts[0].text = u"kept";

  CMediaList target;
  Fill(target, 9);
  target.SetCurrent(1);
  source.CopyTo(target);
  EXPECT_EQ(target.GetCount(), 4);
  // The source order is shuffled with item 3 first, yet the target gets the plain order: the
  // shuffle flag is copied, the shuffled order is not.
  EXPECT_EQ(target.GetOrder(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(target.GetShuffleFlag(), 1);
  EXPECT_EQ(target.GetFolderCount(), 2);
  EXPECT_EQ(target.GetCurrent(), 1);
  EXPECT_EQ(target.GetAt(1)->m_texts[0].text, u"kept");
  source.CopyTo(source);  // a copy onto itself leaves the list whole
  EXPECT_EQ(source.GetCount(), 4);
}

TEST_F(MediaListTest, SortItemsMovesWholeEntriesAndKeepsTies) {
  CMediaList list;
  const char16_t* names[] = {u"b.mp3", u"A.mp3", u"b.mp3", u"folder"};
  for (int i = 0; i < 4; ++i) {
    CMediaItem item;
    item.m_path = names[i];
    item.m_texts[0].text = names[i];
    item.m_kind = i == 3 ? MEDIA_ITEM_FOLDER : MEDIA_ITEM_FILE;
    // Records where each item was added, so the two entries named b.mp3 can be told apart after
    // the sort.
    item.m_userWord = static_cast<UINT>(i);
    list.Add(item);
  }
  list.SortItems([](const CMediaItem& a, const CMediaItem& b) {
    if ((a.m_kind == MEDIA_ITEM_FOLDER) != (b.m_kind == MEDIA_ITEM_FOLDER)) return a.m_kind == MEDIA_ITEM_FOLDER;
    return _wcsicmp(a.m_path.c_str(), b.m_path.c_str()) < 0;
  });
  // The folder (3) comes first, then A.mp3 (1) ahead of b.mp3 because case is ignored, then the
  // equal names in the order they were added, 0 before 2.
  const UINT wantWords[] = {3, 1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.GetAt(i)->m_userWord, wantWords[i]);
    EXPECT_EQ(list.GetAt(i)->m_texts[0].text, list.GetAt(i)->m_path);
  }
  EXPECT_EQ(list.GetOrder(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(MediaListTest, ReorderPutsEachEntryAtItsPlaceAndRefusesWhatIsNoPermutation) {
  const std::vector<std::vector<size_t>> cases = {
      {0, 1, 2, 3, 4, 5},  // nothing moves
      {1, 0, 3, 2, 5, 4},  // pairs
      {5, 0, 1, 2, 3, 4},  // one long cycle
      {2, 1, 4, 3, 0, 5},  // a cycle among fixed entries
  };
  for (const auto& places : cases) {
    CMediaList list;
    for (size_t i = 0; i < places.size(); ++i) {
      CMediaItem item;
      item.m_userWord = UINT(i);
      // A string this long keeps its text on the heap, so a mistake in moving items along a cycle
      // would lose or mix up paths.
      item.m_path = u"a path longer than the small-string buffer " + std::u16string(1, char16_t(u'a' + i));
      list.Add(item);
    }
    list.Reorder(places);
    for (size_t k = 0; k < places.size(); ++k) {
      // places[k] is the old index of the item that ends at k: {5, 0, 1, 2, 3, 4} brings item 5 to
      // the front and shifts the others back by one.
      EXPECT_EQ(list.GetAt(int(k))->m_userWord, places[k]);
      EXPECT_EQ(list.GetAt(int(k))->m_path.back(), char16_t(u'a' + places[k]));
    }
  }
  // A repeated index, an index past the end and a list that is too short: each must leave the
  // items as they were.
  for (const std::vector<size_t>& bad : {std::vector<size_t>{0, 0, 1}, {0, 1, 3}, {0, 1}}) {
    CMediaList list;
    for (UINT i = 0; i < 3; ++i) {
      CMediaItem item;
      item.m_userWord = i;
      list.Add(item);
    }
    list.Reorder(bad);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(list.GetAt(k)->m_userWord, UINT(k));
  }
}

TEST_F(MediaListTest, ReaderHoldingTheLockSeesNoChangeFromAWorker) {
  CMediaList list;
  Fill(list, 3);
  std::atomic<bool> added{false};
  // Declared outside the locked block so that the join comes after the release; joining while
  // holding the lock would wait for a worker that is itself waiting for the lock.
  std::thread worker;
  {
    CMediaListLock hold(list);
    worker = std::thread([&] {
      CMediaItem item;
      list.Add(item);
      added = true;
    });
    // The worker's change waits for the lock; the entries stay put while drawn.
    for (int i = 0; i < 50 && !added; ++i) std::this_thread::yield();
    const CMediaItem* first = list.GetAt(0);
    EXPECT_FALSE(added.load());
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(first, list.GetAt(0));
  }
  worker.join();
  EXPECT_TRUE(added.load());
  EXPECT_EQ(list.GetCount(), 4);
}

}  // namespace
