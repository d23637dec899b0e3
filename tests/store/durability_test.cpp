// What the engine does when the disk fills up, when an index points past its
// table, when a second copy runs on the folder, and with values a table file
// cannot hold.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "store/ZOL2000.h"
#include "store/data_lock.h"
#include "store/data_tables.h"
#include "store/verify.h"
#include "store/work_area.h"
#include "engine_test_support.h"
#include "test_support.h"

namespace zol {
namespace {

using test::errorsOf;
using test::SilentRunner;
using test::TempDir;

// Each step is one day after June 1, 2025; makeShop uses day(i % 40), so the seeded dates repeat
// over 40 days, and appends use day(50 + i), which sorts after all of them.
Date day(int n) { return Date::fromYmd(2025, 6, 1).addDays(n); }

// Creates the folder's tables with ZOL_ARC, fills `entries` entry rows (article i % 9 + 1,
// quantity i) and `articles` articles whose notes vary in length by i * 13 % 200 padding dots,
// then runs ZOL2000 so the index files match the tables; a failed ASSERT leaves only this helper,
// not the calling test.
void makeShop(const std::string& dir, int entries, int articles) {
  WorkAreas wa;
  ASSERT_TRUE(ZOL_ARC(wa, dir));
  wa.closeAll();
  ASSERT_TRUE(wa.use(dir + "entradas"));
  for (int i = 0; i < entries; ++i) {
    wa.cur().appendBlank();
    wa.cur().put("fecha", Value(day(i % 40)));
    wa.cur().put("articulo", i % 9 + 1);
    wa.cur().put("cantidad", i);
  }
  wa.closeAll();
  ASSERT_TRUE(wa.use(dir + "maeart"));
  for (int i = 1; i <= articles; ++i) {
    wa.cur().appendBlank();
    wa.cur().put("articulo", i);
    wa.cur().put("nombre", Value("ARTICULO " + std::to_string(i)));
    wa.cur().put("notas", Value("nota original del articulo " + std::to_string(i) + std::string(i * 13 % 200, '.')));
  }
  wa.closeAll();
  SilentRunner runner;
  ASSERT_TRUE(ZOL2000(wa, dir, runner));
}

// For each byte budget, 40 appends are made under order 2 on a fresh 200-entry shop; afterwards
// the table must verify, hold at least the last committed count, and show each new article number
// at most once, and a rebuild must give a sound index.
TEST(FullDisk, AppendsWithBothTagsKeepEveryCommittedRecordOnce) {
  // Budgets that stop the disk inside a record, a header, an index page.
  for (int64_t budget : {0, 40, 85, 300, 900, 2000, 5000}) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    TempDir dir;
    makeShop(dir.path(), 200, 3);
    clearIndexesSuspect();
    ErrorRecorder errors;
    FaultFileSystem fs(realFileSystem());
    // Starts at the count before any append, so with budget 0, where no commit succeeds, the later
    // check still demands all 200 original entries.
    uint32_t committed = 200;
    {
      WorkAreas wa(fs);
      ASSERT_TRUE(wa.use(dir / "entradas"));
      wa.cur().setOrder(2);
      // Set after the table is opened, so opening is not charged against the budget.
      fs.failWritesAfter(budget);
      for (int i = 0; i < 40; ++i) {
        wa.cur().appendBlank();
        wa.cur().put("fecha", Value(day(50 + i)));
        wa.cur().put("articulo", 1000 + i);
        if (wa.cur().commit()) committed = wa.cur().recCount();
      }
      wa.closeAll();
    }
    fs.reset();
    ASSERT_FALSE(errors.empty());
    // The failed writes leave the index files suspect: the next start rebuilds them.
    EXPECT_TRUE(indexesSuspect());
    EXPECT_EQ(errorsOf(verifyTable(realFileSystem(), dir / "entradas.dbf")), std::vector<std::string>{});
    WorkAreas wa;
    errors.clear();
    ASSERT_TRUE(wa.use(dir / "entradas", "", false, false, false));
    ASSERT_GE(wa.cur().recCount(), committed);
    std::set<double> seen;
    for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip()) {
      double a = wa.cur().get("articulo").number();
      if (a >= 1000) {
        EXPECT_TRUE(seen.insert(a).second) << "article " << a << " twice";
      }
    }
    // Every record past the first 200 must carry its own article number of 1000 or more; if 5
    // appends reached the file, `seen` must hold exactly 5 numbers.
    EXPECT_EQ(seen.size(), wa.cur().recCount() - 200);
    wa.closeAll();
    SilentRunner runner;
    EXPECT_TRUE(ZOL2000(wa, dir.path(), runner));
    EXPECT_EQ(errorsOf(verifyIndex(realFileSystem(), dir / "entradas.dbf")), std::vector<std::string>{});
  }
}

// Ninety seeded random note edits over 30 articles under a write budget that is lifted after edit
// 45; each text embeds its article number, so any note found on an article must be one typed for
// that article.
TEST(FullDisk, NoteEditsGoingOnAfterTheDiskFillsNeverShowAnotherArticlesNote) {
  std::mt19937 rng(1212);
  for (int64_t budget : {0, 100, 700, 1500, 4000, 9000}) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    TempDir dir;
    makeShop(dir.path(), 0, 30);
    // Sized 31 so index r is record r; slot 0 stays unused.
    std::vector<std::string> notes(31);
    std::vector<std::set<std::string>> attempted(31);
    {
      WorkAreas wa;
      ASSERT_TRUE(wa.use(dir / "maeart", "", false, false, false));
      for (uint32_t r = 1; r <= 30; ++r) {
        wa.cur().goTo(r);
        notes[r] = wa.cur().get("notas").text();
      }
    }
    ErrorRecorder errors;
    FaultFileSystem fs(realFileSystem());
    {
      WorkAreas wa(fs);
      ASSERT_TRUE(wa.use(dir / "maeart"));
      fs.failWritesAfter(budget);
      // The user goes on editing whatever the error boxes said.
      for (int edit = 0; edit < 90; ++edit) {
        uint32_t r = rng() % 30 + 1;
        wa.cur().goTo(r);
        std::string text = "nota " + std::to_string(edit) + " del articulo " + std::to_string(r) +
                           std::string(rng() % 500, static_cast<char>('a' + r % 26));
        attempted[r].insert(text);
        bool put = wa.cur().put("notas", Value(text));
        // The expected note moves only when both the put and the commit succeeded; other outcomes
        // are covered by `attempted`.
        if (wa.cur().commit() && put) notes[r] = text;
        if (edit == 45) fs.failWritesAfter(-1);  // space freed halfway
      }
      wa.closeAll();
    }
    fs.reset();
    errors.clear();
    WorkAreas wa;
    ASSERT_TRUE(wa.use(dir / "maeart", "", false, false, false));
    for (uint32_t r = 1; r <= 30; ++r) {
      wa.cur().goTo(r);
      std::string got = wa.cur().get("notas").text();
      // Its last accepted note, or, when a commit failed after the record
      // went out, one of the notes typed for this article.
      if (got != notes[r]) {
        EXPECT_TRUE(attempted[r].count(got)) << "article " << r << " shows: " << got.substr(0, 40);
      }
    }
    EXPECT_TRUE(errors.empty()) << errors.last().messageLine();
    EXPECT_EQ(errorsOf(verifyTable(realFileSystem(), dir / "maeart.dbf")), std::vector<std::string>{});
  }
}

// A reindex of 3000 entries with a 20000-byte write budget must fail with a write error first,
// mark indexes suspect, leave no .tmp file, leave only index files that verify, leave at least one
// missing, and not touch entradas.dbf.
TEST(FullDisk, FailedReindexLeavesNoPartialIndexFile) {
  TempDir dir;
  makeShop(dir.path(), 3000, 5);
  const std::string entries = test::readFile(dir / "entradas.dbf");
  ErrorRecorder errors;
  FaultFileSystem fs(realFileSystem());
  fs.failWritesAfter(20000);
  {
    WorkAreas wa(fs);
    SilentRunner runner;
    EXPECT_FALSE(ZOL2000(wa, dir.path(), runner));
  }
  fs.reset();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.events()[0].genCode, ErrGen::Write);
  EXPECT_TRUE(indexesSuspect());
  // No half-written index file is left to be trusted: a missing one is
  // rebuilt at the next start.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".cdx") {
      EXPECT_EQ(errorsOf(verifyIndex(realFileSystem(), dir / (name.substr(0, name.size() - 4) + ".dbf"))),
                std::vector<std::string>{})
          << name;
    }
  }
  EXPECT_TRUE(indexFileMissing(*std::make_unique<WorkAreas>(), dir.path()));
  EXPECT_EQ(test::readFile(dir / "entradas.dbf"), entries);  // nothing to pack: untouched
}

TEST(IndexDamage, KeysPastTheTableEndAreReportedOnceAndPassedOver) {
  TempDir dir;
  makeShop(dir.path(), 12, 1);
  // A header that lost its last four records (as a kill between index pages
  // and header once could leave), the file cut to match.
  {
    std::string d = test::readFile(dir / "entradas.dbf");
    // Header bytes 8-9 and 10-11 hold the little-endian header and record lengths; byte 4 is the
    // low byte of the record count, and with 12 records the higher bytes are already zero, so
    // writing 8 drops the last four while the file is cut to exactly eight records.
    const uint32_t hdr = static_cast<unsigned char>(d[8]) | static_cast<unsigned char>(d[9]) << 8;
    const uint32_t rl = static_cast<unsigned char>(d[10]) | static_cast<unsigned char>(d[11]) << 8;
    d[4] = 8;
    d.resize(hdr + 8 * rl);
    test::writeFile(dir / "entradas.dbf", d);
  }
  clearIndexesSuspect();
  ErrorRecorder errors;
  WorkAreas wa;
  ASSERT_TRUE(wa.use(dir / "entradas"));
  // The index still holds keys for records 9 to 12; each order, walked forward and back, must
  // still see exactly the 8 records the header allows.
  for (int order : {1, 2}) {
    wa.cur().setOrder(order);
    int seen = 0;
    for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip()) ++seen;
    EXPECT_EQ(seen, 8);
    // Counting down from the forward total must reach zero, so the backward walk also passes over
    // exactly 8 records.
    for (wa.cur().goBottom(); !wa.cur().bof(); wa.cur().skip(-1)) --seen;
    EXPECT_EQ(seen, 0);
  }
  // One event over both orders and both directions: the damage is reported once, not at every key
  // past the end.
  ASSERT_EQ(errors.events().size(), 1u);
  EXPECT_EQ(errors.last().genCode, ErrGen::Corruption);
  EXPECT_EQ(errors.last().subCode, 1012);
  EXPECT_TRUE(indexesSuspect());
}

// Dates before year 1 or after 9999 are refused as too wide, text with an embedded NUL as the
// wrong type; each refusal raises one error and leaves the record buffer unchanged, while the edge
// dates themselves are accepted.
TEST(PutRules, ValuesATableCannotHoldAreRefused) {
  TempDir dir;
  ErrorRecorder errors;
  WorkAreas wa;
  ASSERT_TRUE(ZOL_ARC(wa, dir.path()));
  wa.closeAll();
  ASSERT_TRUE(wa.use(dir / "entradas"));
  wa.cur().appendBlank();
  wa.cur().put("fecha", Value(day(0)));
  wa.cur().put("texto", Value("BUENO"));
  const std::string before = wa.cur().recordBuffer();
  struct Case {
    const char* field;
    Value value;
    int gen;
  };
  const Case cases[] = {
      {"fecha", Value(Date::fromYmd(1, 1, 1).addDays(-1)), ErrGen::DataWidth},
      {"fecha", Value(Date::fromYmd(9999, 12, 31).addDays(1)), ErrGen::DataWidth},
      {"texto", Value(std::string("ANTES\0DESPUES", 13)), ErrGen::DataType},
  };
  for (const Case& c : cases) {
    errors.clear();
    EXPECT_FALSE(wa.cur().put(c.field, c.value)) << c.field;
    ASSERT_EQ(errors.events().size(), 1u);
    EXPECT_EQ(errors.last().genCode, c.gen);
    EXPECT_EQ(wa.cur().recordBuffer(), before) << "the field keeps its value";
  }
  // The edges themselves fit.
  errors.clear();
  EXPECT_TRUE(wa.cur().put("fecha", Value(Date::fromYmd(9999, 12, 31))));
  EXPECT_TRUE(wa.cur().put("fecha", Value(Date::fromYmd(1, 1, 1))));
  // Cutting to three characters drops the NUL, so plain "NUL" must be accepted.
  EXPECT_TRUE(wa.cur().put("texto", Value(std::string("NUL\0", 4).substr(0, 3))));
  EXPECT_TRUE(errors.empty());
}

// ---- one running copy per data folder -----------------------------------

// Runs `body` in a child process that holds the folder's lock until the
// parent is done; `ends` says how the child lets go.
class OtherCopy {
 public:
  // The child takes the lock, answers 'y' or 'n' on the up pipe and blocks on the down pipe; the
  // constructor waits for that answer, so acquired() is settled once construction returns, and if
  // a pipe cannot be made pid_ stays 0 and acquired() is false.
  enum class Ends { Cleanly, Killed };
  OtherCopy(const std::string& dir, Ends ends) {
    int up[2], down[2];
    if (pipe(up) || pipe(down)) return;
    pid_ = fork();
    if (pid_ == 0) {
      DataFolderLock lock;
      char c = lock.acquire(dir) == DataFolderLock::Result::Acquired ? 'y' : 'n';
      (void)!write(up[1], &c, 1);
      (void)!read(down[0], &c, 1);
      // Leaving without release keeps the lock file in its in-use state, which the next acquire
      // reads as an unclean end.
      if (ends == Ends::Killed) _exit(9);  // no release: as a kill leaves it
      lock.release();
      _exit(0);
    }
    char c = 0;
    (void)!read(up[0], &c, 1);
    acquired_ = c == 'y';
    down_ = down[1];
  }
  ~OtherCopy() { stop(); }
  bool acquired() const { return acquired_; }
  // Writing one byte wakes the child to end; waiting for it means the lock state is final on
  // return, and resetting pid_ makes the destructor's second call do nothing.
  void stop() {
    if (pid_ <= 0) return;
    char c = 'x';
    (void)!write(down_, &c, 1);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int down_ = -1;
  bool acquired_ = false;
};

// A held lock makes others Busy with a sharing violation; a clean end reads Clean; a killed holder
// reads Unclean, and the next acquire reports the unclean run and marks indexes suspect until they
// are cleared.
TEST(DataFolderLock, OneCopyAtATimeAndAnUncleanEndIsRemembered) {
  TempDir dir;
  clearIndexesSuspect();
  {
    OtherCopy other(dir.path(), OtherCopy::Ends::Cleanly);
    ASSERT_TRUE(other.acquired());
    DataFolderLock lock;
    EXPECT_EQ(lock.acquire(dir.path()), DataFolderLock::Result::Busy);
    EXPECT_EQ(lock.osError(), OsErr::SharingViolation);
    EXPECT_EQ(DataFolderLock::peek(dir.path()), DataFolderLock::State::InUse);
  }
  EXPECT_EQ(DataFolderLock::peek(dir.path()), DataFolderLock::State::Clean);
  {
    DataFolderLock lock;
    ASSERT_EQ(lock.acquire(dir.path()), DataFolderLock::Result::Acquired);
    EXPECT_FALSE(lock.previousRunUnclean());
    EXPECT_FALSE(indexesSuspect());
  }
  { OtherCopy killed(dir.path(), OtherCopy::Ends::Killed); }
  EXPECT_EQ(DataFolderLock::peek(dir.path()), DataFolderLock::State::Unclean);
  {
    DataFolderLock lock;
    ASSERT_EQ(lock.acquire(dir.path()), DataFolderLock::Result::Acquired);
    EXPECT_TRUE(lock.previousRunUnclean());
    EXPECT_TRUE(indexesSuspect());
    // Ending without the rebuild keeps the folder marked for it.
  }
  EXPECT_EQ(DataFolderLock::peek(dir.path()), DataFolderLock::State::Unclean);
  // Acquiring after an unclean end marks indexes suspect again, as at 693, so the clear inside the
  // held lock below is what lets release write "closed\n".
  clearIndexesSuspect();  // what a complete reindex does
  {
    DataFolderLock lock;
    ASSERT_EQ(lock.acquire(dir.path()), DataFolderLock::Result::Acquired);
    clearIndexesSuspect();
  }
  EXPECT_EQ(DataFolderLock::peek(dir.path()), DataFolderLock::State::Clean);
  EXPECT_EQ(test::readFile(dir / "zolmar.lck"), "closed\n");
}

// The child keeps entradas open as a running copy; a reindex in the parent must then fail and
// leave entradas.cdx byte for byte as it was.
TEST(DataFolderLock, ReindexNeverRemovesAnIndexFileAnotherCopyHolds) {
  TempDir dir;
  makeShop(dir.path(), 20, 2);
  const std::string cdx = test::readFile(dir / "entradas.cdx");
  ErrorRecorder errors;
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    WorkAreas wa;  // the first copy, working in the entries
    char c = wa.use(dir / "entradas") ? 'y' : 'n';
    (void)!write(up[1], &c, 1);
    (void)!read(down[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(up[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  {
    WorkAreas wa;
    SilentRunner runner;
    EXPECT_FALSE(ZOL2000(wa, dir.path(), runner));
  }
  EXPECT_EQ(test::readFile(dir / "entradas.cdx"), cdx);
  (void)!write(down[1], &c, 1);
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace zol
