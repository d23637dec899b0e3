// How much of the table file reading costs: a full scan reads the file about
// once in large blocks, a random goto only its own record, and whatever the access
// pattern every record read is the right one.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "counting_file_system.h"
#include "store/data_tables.h"
#include "store/work_area.h"
#include "test_support.h"

namespace zol {
namespace {

using test::CountingFileSystem;

class RecordCache : public ::testing::Test {
 protected:
  static constexpr uint32_t kRecords = 20000;  // 1.7 MB: several read blocks
  test::TempDir dir;
  CountingFileSystem fs;
  WorkAreas wa{fs};
  ErrorRecorder errors;

  void SetUp() override {
    ASSERT_TRUE(wa.create(dir / "entradas", movementStructure()));
    ASSERT_TRUE(wa.use(dir / "entradas"));
    for (uint32_t i = 1; i <= kRecords; ++i) {
      ASSERT_TRUE(wa.cur().appendBlank());
      wa.cur().put("articulo", static_cast<int>(i));
    }
    wa.closeAll();
    ASSERT_TRUE(wa.use(dir / "entradas"));
    fs.bytes = fs.calls = 0;
  }
  uint64_t fileBytes() { return test::fileSize(dir / "entradas.dbf"); }
  int articulo() { return static_cast<int>(wa.cur().getNumber(2)); }
};

TEST_F(RecordCache, FullScanReadsTheFileOnceInLargeBlocks) {
  uint32_t n = 0;
  for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip(1)) ASSERT_EQ(articulo(), static_cast<int>(++n));
  EXPECT_EQ(n, kRecords);
  EXPECT_LE(fs.bytes, fileBytes() + fileBytes() / 10);
  EXPECT_LE(fs.calls, 20u);
}

TEST_F(RecordCache, BackwardScanReadsTheFileOnceInLargeBlocks) {
  uint32_t n = kRecords;
  for (wa.cur().goBottom(); !wa.cur().bof(); wa.cur().skip(-1)) ASSERT_EQ(articulo(), static_cast<int>(n--));
  EXPECT_EQ(n, 0u);
  EXPECT_LE(fs.bytes, 2 * fileBytes());
  EXPECT_LE(fs.calls, 40u);
}

TEST_F(RecordCache, RandomGotoReadsAboutAPage) {
  std::mt19937 rng(7);
  const int lookups = 2000;
  for (int i = 0; i < lookups; ++i) {
    uint32_t r = 1 + rng() % kRecords;
    wa.cur().goTo(r);
    ASSERT_EQ(articulo(), static_cast<int>(r));
  }
  EXPECT_LE(fs.bytes, uint64_t(lookups) * 8192);
}

TEST_F(RecordCache, RandomGotoReadsOnlyItsRecord) {
  std::mt19937 rng(5);
  const int lookups = 2000;
  const uint64_t recLen = fileBytes() / kRecords;  // the record length: the header is less than a record per 20,000
  uint32_t prev = 0;
  for (int i = 0; i < lookups; ++i) {
    uint32_t r = 1 + rng() % kRecords;
    // A step to a neighbour is a walk, which fills a block: keep to jumps.
    if (r == prev + 1 || r + 1 == prev) r = r % (kRecords - 100) + 50;
    wa.cur().goTo(r);
    ASSERT_EQ(articulo(), static_cast<int>(r));
    prev = r;
  }
  EXPECT_LE(fs.bytes, uint64_t(lookups) * recLen);
  EXPECT_LE(fs.calls, uint64_t(lookups));
}

TEST_F(RecordCache, MixedMovesAlwaysReadTheRightRecord) {
  // Jumps, short walks both ways and runs past the cached window, against
  // the record numbers they must land on.
  std::mt19937 rng(11);
  uint32_t at = 1;
  wa.cur().goTo(at);
  for (int i = 0; i < 3000; ++i) {
    switch (rng() % 4) {
      case 0: at = 1 + rng() % kRecords; wa.cur().goTo(at); break;
      case 1: for (int k = static_cast<int>(rng() % 200); k > 0 && at < kRecords; --k) { wa.cur().skip(1); ++at; } break;
      case 2: for (int k = static_cast<int>(rng() % 200); k > 0 && at > 1; --k) { wa.cur().skip(-1); --at; } break;
      default: at = std::min<uint32_t>(kRecords, at + 1 + rng() % 5000); wa.cur().goTo(at);
    }
    ASSERT_EQ(wa.cur().recNo(), at);
    ASSERT_EQ(articulo(), static_cast<int>(at)) << "step " << i;
  }
  EXPECT_TRUE(errors.empty());
}


// Reads through the file's mapping see every write, follow the file as it
// grows and stop at its end; the bytes mapped are the file's.
TEST(MappedReads, FollowWritesGrowthAndTruncation) {
  test::TempDir dir;
  int os = 0;
  auto f = realFileSystem().open(dir / "t.bin", OpenMode::CreateTruncate, true, os);
  ASSERT_TRUE(f);
  std::string block(4096, 'a');
  ASSERT_EQ(f->writeAt(0, block.data(), block.size()), block.size());
  char buf[8] = {};
  ASSERT_TRUE(f->readMapped(100, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "aaaa");
  ASSERT_EQ(f->writeAt(100, "bcde", 4), 4u);
  ASSERT_TRUE(f->readMapped(100, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "bcde");
  // Grown well past the first mapping's room.
  const uint64_t far = uint64_t{200} << 20;
  ASSERT_EQ(f->writeAt(far, "wxyz", 4), 4u);
  ASSERT_TRUE(f->readMapped(far, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "wxyz");
  ASSERT_TRUE(f->readMapped(102, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "deaa");
  EXPECT_FALSE(f->readMapped(far + 2, buf, 4));  // past the end
  ASSERT_TRUE(f->truncate(1000));
  EXPECT_FALSE(f->readMapped(998, buf, 4));
  ASSERT_TRUE(f->readMapped(996, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "aaaa");
  // A file not held exclusively is read plainly: others may resize it.
  auto shared = realFileSystem().open(dir / "t.bin", OpenMode::ReadOnly, false, os);
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->readMapped(100, buf, 4));
}

// Another program cuts the table short while it is open: a jump to a record
// that is gone raises a read error instead of ending the program, and the
// records still there read right.
TEST(MappedReads, ATableCutShortUnderTheProgramRaisesAReadError) {
  test::TempDir dir;
  ErrorRecorder errors;
  WorkAreas wa;
  ASSERT_TRUE(wa.create(dir / "entradas", movementStructure()));
  ASSERT_TRUE(wa.use(dir / "entradas"));
  for (int i = 1; i <= 3000; ++i) {
    ASSERT_TRUE(wa.cur().appendBlank());
    wa.cur().put("articulo", i);
  }
  wa.closeAll();
  ASSERT_TRUE(wa.use(dir / "entradas"));
  WorkArea& a = wa.cur();
  a.goTo(2900);
  EXPECT_EQ(a.getNumber(2), 2900);
  // Cut after record 1000, in the middle of a page of the file: the rest of
  // that page reads as zeros through a mapping, the pages after it not at all.
  const std::string bytes = test::readFile(dir / "entradas.dbf");
  const uint64_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  std::filesystem::resize_file(dir / "entradas.dbf", header + 1000 * 85);
  ASSERT_NE((header + 1000 * 85) % 4096, 0u);
  ASSERT_TRUE(errors.empty());
  for (uint32_t gone : {1001u, 1002u, 2700u, 2999u}) {
    errors.clear();
    a.goTo(gone);
    ASSERT_FALSE(errors.empty()) << gone;
    EXPECT_EQ(errors.last().genCode, ErrGen::Read) << gone;
  }
  a.goTo(10);
  EXPECT_EQ(a.getNumber(2), 10);
  a.goTo(1000);
  EXPECT_EQ(a.getNumber(2), 1000);
}

}  // namespace
}  // namespace zol
