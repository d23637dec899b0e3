// Kills every writing operation at each of its writes in turn, whole or torn
// at a sector boundary, and checks what a restarted program finds: every
// committed record present exactly once, every note equal to its old or its
// new text, and, once the start-up rebuild has run, tables and index files
// that agree. The fault layer plays the kill: from the crash point on nothing
// reaches the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "store/ZOL2000.h"
#include "store/ZOL2200.h"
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

using Files = std::map<std::string, std::string>;

Files snapshot(const std::string& dir) {
  Files out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = test::readFile(e.path().string());
  return out;
}

void restore(const Files& files, const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : files) test::writeFile(dir + name, bytes);
}

Date day(int n) { return Date::fromYmd(2024, 1, 1).addDays(n); }

// What a table holds, read in record order with no index: the bytes of every
// live record, and the notes when the table has them.
struct Contents {
  std::vector<std::string> live;
  std::vector<std::string> notes;  // per live record
  uint32_t count = 0;
};

Contents readTable(const std::string& dir, const char* table) {
  Contents c;
  WorkAreas wa;
  wa.hideDeleted = false;
  if (!wa.use(dir + table, "", true, true, false)) return c;
  WorkArea& a = wa.cur();
  c.count = a.recCount();
  const int notas = a.fieldPos("notas");
  for (uint32_t r = 1; r <= a.recCount(); ++r) {
    a.goTo(r);
    if (a.deleted()) continue;
    c.live.push_back(a.recordBuffer());
    if (notas) c.notes.push_back(a.get(notas).text());
  }
  return c;
}


std::string note(int article, size_t length) {
  std::string s(length, ' ');
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + (article * 7 + static_cast<int>(i)) % 26);
  return s;
}

class CrashSweep : public ::testing::Test {
 protected:
  // A small shop: 8 articles with notes, 30 entries with both tags, three of
  // them flagged deleted since the last reindex.
  void SetUp() override {
    {
      ErrorRecorder quiet;
      WorkAreas wa;
      ASSERT_TRUE(ZOL_ARC(wa, base.path()));
      wa.closeAll();
      ASSERT_TRUE(wa.use(base / "maeart"));
      for (int i = 1; i <= 8; ++i) {
        wa.cur().appendBlank();
        wa.cur().put("articulo", i);
        wa.cur().put("nombre", Value("ARTICULO " + std::to_string(i)));
        wa.cur().put("notas", Value(note(i, static_cast<size_t>(40 * i + 60))));
      }
      wa.closeAll();
      ASSERT_TRUE(wa.use(base / "entradas"));
      for (int i = 0; i < 30; ++i) {
        wa.cur().appendBlank();
        wa.cur().put("fecha", Value(day(i)));
        wa.cur().put("articulo", i % 8 + 1);
        wa.cur().put("cantidad", i + 1);
        wa.cur().put("texto", Value("ENTRADA " + std::to_string(i)));
      }
      wa.closeAll();
      SilentRunner runner;
      ASSERT_TRUE(ZOL2000(wa, base.path(), runner));
      ASSERT_TRUE(wa.use(base / "entradas"));
      for (uint32_t r : {4u, 11u, 20u}) {
        wa.cur().goTo(r);
        wa.cur().deleteRecord();
      }
      wa.closeAll();
      ASSERT_TRUE(quiet.empty());
    }
    baseFiles = snapshot(base.path());
    baseEntries = readTable(base.path(), "entradas");
    baseArticles = readTable(base.path(), "maeart");
  }

  using Operation = std::function<void(WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits)>;
  using Check = std::function<void(const std::string& dir, size_t committed)>;

  // Runs `op` once whole to count its writes, then once per crash point,
  // whole and torn. After each crash: `check` on the files as the kill left
  // them, then the rebuild a restart runs, then the files must be sound and
  // `check` must still hold.
  void sweep(const Operation& op, const Check& check) {
    TempDir work;
    FaultFileSystem fs(realFileSystem());
    uint64_t total = 0;
    std::vector<uint64_t> commitsDone;
    {
      restore(baseFiles, work.path());
      fs.crashAtMutation(0);
      {
        ErrorRecorder errors;
        WorkAreas wa(fs);
        op(wa, work.path(), commitsDone);
        wa.closeAll();
        ASSERT_TRUE(errors.empty()) << errors.last().messageLine();
      }
      total = fs.mutations();
      ASSERT_GT(total, 0u);
      // Without a kill the index files agree with their tables as they stand.
      for (const char* t : {"entradas.dbf", "maeart.dbf"})
        EXPECT_EQ(errorsOf(verifyIndex(realFileSystem(), work / t)), std::vector<std::string>{}) << t;
      check(work.path(), commitsDone.size());
    }
    for (bool torn : {false, true}) {
      for (uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE((torn ? "torn at write " : "killed at write ") + std::to_string(k) + " of " +
                     std::to_string(total));
        restore(baseFiles, work.path());
        std::vector<uint64_t> commits;
        fs.crashAtMutation(k, torn);
        {
          ErrorRecorder ignored;  // what the dying process reports is lost with it
          WorkAreas wa(fs);
          op(wa, work.path(), commits);
          wa.closeAll();
        }
        fs.reset();
        size_t committed = static_cast<size_t>(
            std::count_if(commits.begin(), commits.end(), [&](uint64_t at) { return at < k; }));
        {
          ErrorRecorder errors;
          for (const char* t : {"entradas.dbf", "maeart.dbf", "salidas.dbf"})
            EXPECT_EQ(errorsOf(verifyTable(realFileSystem(), work / t)), std::vector<std::string>{}) << t;
          check(work.path(), committed);
          // Walking an order over what the kill left never ends up past the table.
          WorkAreas wa;
          if (wa.use(work / "entradas")) {
            wa.cur().setOrder(1);
            for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip(1))
              ASSERT_LE(wa.cur().recNo(), wa.cur().recCount());
          }
        }
        // The start after the kill rebuilds every index file.
        {
          ErrorRecorder errors;
          WorkAreas wa;
          SilentRunner runner;
          EXPECT_TRUE(ZOL2000(wa, work.path(), runner));
          EXPECT_TRUE(errors.empty()) << errors.last().messageLine();
        }
        for (const char* t : {"entradas.dbf", "maeart.dbf", "salidas.dbf"}) {
          EXPECT_EQ(errorsOf(verifyTable(realFileSystem(), work / t)), std::vector<std::string>{}) << t;
          EXPECT_EQ(errorsOf(verifyIndex(realFileSystem(), work / t)), std::vector<std::string>{}) << t;
        }
        check(work.path(), committed);
        if (HasFatalFailure() || HasNonfatalFailure()) return;  // one broken crash point says enough
      }
    }
  }

  TempDir base;
  Files baseFiles;
  Contents baseEntries, baseArticles;
};

TEST_F(CrashSweep, AppendWithBothTagsOpen) {
  std::vector<std::string> added;
  sweep(
      [&](WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits) {
        auto& fs = static_cast<FaultFileSystem&>(wa.fs());
        if (!wa.use(dir + "entradas")) return;
        wa.cur().setOrder(2);
        added.clear();
        for (int i = 0; i < 3; ++i) {
          wa.cur().appendBlank();
          wa.cur().put("fecha", Value(day(100 + i)));
          wa.cur().put("articulo", 3);
          wa.cur().put("cantidad", 50 + i);
          wa.cur().put("texto", Value("NUEVA " + std::to_string(i)));
          added.push_back(wa.cur().recordBuffer());
          if (wa.cur().commit()) commits.push_back(fs.mutations());
        }
      },
      [&](const std::string& dir, size_t committed) {
        Contents now = readTable(dir, "entradas");
        ASSERT_GE(now.live.size(), baseEntries.live.size());
        std::vector<std::string> old(now.live.begin(), now.live.begin() + static_cast<long>(baseEntries.live.size()));
        EXPECT_EQ(old, baseEntries.live);
        std::vector<std::string> fresh(now.live.begin() + static_cast<long>(baseEntries.live.size()), now.live.end());
        // The committed appends, then at most the one under way; each once.
        ASSERT_GE(fresh.size(), committed);
        ASSERT_LE(fresh.size(), std::min<size_t>(committed + 1, added.size()));
        for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(fresh[i], added[i]);
      });
}

TEST_F(CrashSweep, ChangeOfAnIndexedField) {
  std::string before, after;
  sweep(
      [&](WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits) {
        auto& fs = static_cast<FaultFileSystem&>(wa.fs());
        if (!wa.use(dir + "entradas")) return;
        wa.cur().setOrder(1);
        wa.cur().goTo(7);
        before = wa.cur().recordBuffer();
        wa.cur().put("fecha", Value(day(200)));
        wa.cur().put("articulo", 8);
        after = wa.cur().recordBuffer();
        if (wa.cur().commit()) commits.push_back(fs.mutations());
      },
      [&](const std::string& dir, size_t committed) {
        Contents now = readTable(dir, "entradas");
        ASSERT_EQ(now.live.size(), baseEntries.live.size());
        for (size_t i = 0; i < now.live.size(); ++i) {
          if (now.live[i] == baseEntries.live[i]) continue;
          // Only record 7 changes: to its new bytes, or, torn across a
          // sector, byte by byte from the old or the new record.
          ASSERT_EQ(baseEntries.live[i], before);
          if (committed) {
            EXPECT_EQ(now.live[i], after);
          }
          for (size_t b = 0; b < after.size(); ++b)
            EXPECT_TRUE(now.live[i][b] == before[b] || now.live[i][b] == after[b]);
        }
      });
}

TEST_F(CrashSweep, NoteEditThatGrowsThenShrinks) {
  const std::string grown = note(30, 700), shrunk = note(31, 20);
  sweep(
      [&](WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits) {
        auto& fs = static_cast<FaultFileSystem&>(wa.fs());
        if (!wa.use(dir + "maeart")) return;
        wa.cur().goTo(3);
        for (const std::string& text : {grown, shrunk}) {
          wa.cur().put("notas", Value(text));
          if (wa.cur().commit()) commits.push_back(fs.mutations());
        }
      },
      [&](const std::string& dir, size_t committed) {
        Contents now = readTable(dir, "maeart");
        ASSERT_EQ(now.notes.size(), baseArticles.notes.size());
        for (size_t i = 0; i < now.notes.size(); ++i) {
          if (i != 2) {
            EXPECT_EQ(now.notes[i], baseArticles.notes[i]) << "article " << i + 1;
            continue;
          }
          const std::string* allowed[] = {&baseArticles.notes[2], &grown, &shrunk};
          const size_t first = std::min<size_t>(committed, 2);
          bool ok = false;
          for (size_t j = first; j < 3 && j <= committed + 1; ++j) ok = ok || now.notes[i] == *allowed[j];
          EXPECT_TRUE(ok) << "note of article 3 is " << now.notes[i].size() << " bytes";
        }
        // Going on after the kill (on a copy): every note rewritten and read
        // back whole, so no run the kill left behind is handed out twice.
        TempDir scratch;
        restore(snapshot(dir), scratch.path());
        ErrorRecorder errors;
        WorkAreas wa;
        ASSERT_TRUE(wa.use(scratch / "maeart"));
        std::vector<std::string> want;
        for (uint32_t r = 1; r <= wa.cur().recCount(); ++r) {
          wa.cur().goTo(r);
          want.push_back(note(static_cast<int>(r) + 50, (r * 97) % 400 + 1));
          wa.cur().put("notas", Value(want.back()));
        }
        wa.cur().commit();
        for (uint32_t r = 1; r <= wa.cur().recCount(); ++r) {
          wa.cur().goTo(r);
          EXPECT_EQ(wa.cur().get("notas").text(), want[r - 1]) << "article " << r;
        }
        EXPECT_TRUE(errors.empty()) << errors.last().messageLine();
      });
}

TEST_F(CrashSweep, Pack) {
  sweep(
      [&](WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits) {
        auto& fs = static_cast<FaultFileSystem&>(wa.fs());
        // With the index open, so its tags are rebuilt over the new numbers.
        if (!wa.use(dir + "entradas")) return;
        if (wa.cur().pack()) commits.push_back(fs.mutations());
      },
      [&](const std::string& dir, size_t committed) {
        Contents now = readTable(dir, "entradas");
        // The old table or the packed one, never a mix: no record twice.
        EXPECT_EQ(now.live, baseEntries.live);
        EXPECT_TRUE(now.count == baseEntries.count || now.count == baseEntries.live.size()) << now.count;
        if (committed) {
          EXPECT_EQ(now.count, baseEntries.live.size());
        }
      });
}

TEST_F(CrashSweep, Reindex) {
  sweep(
      [&](WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits) {
        auto& fs = static_cast<FaultFileSystem&>(wa.fs());
        SilentRunner runner;
        if (ZOL2000(wa, dir, runner)) commits.push_back(fs.mutations());
      },
      [&](const std::string& dir, size_t) {
        EXPECT_EQ(readTable(dir, "entradas").live, baseEntries.live);
        Contents art = readTable(dir, "maeart");
        EXPECT_EQ(art.live, baseArticles.live);
        EXPECT_EQ(art.notes, baseArticles.notes);
      });
}

TEST_F(CrashSweep, Purge) {
  const Date cutoff = day(12);
  sweep(
      [&](WorkAreas& wa, const std::string& dir, std::vector<uint64_t>& commits) {
        auto& fs = static_cast<FaultFileSystem&>(wa.fs());
        purgeMovements(wa, dir, cutoff);
        if (!fs.crashed()) commits.push_back(fs.mutations());
        wa.closeAll();
      },
      [&](const std::string& dir, size_t committed) {
        WorkAreas wa;
        wa.hideDeleted = false;
        ASSERT_TRUE(wa.use(dir + "entradas", "", true, true, false));
        WorkArea& a = wa.cur();
        size_t live = 0;
        for (uint32_t r = 1; r <= a.recCount(); ++r) {
          a.goTo(r);
          if (a.deleted()) continue;
          // Movements after the cut-off are untouched; earlier ones are
          // marked and deleted, or not yet reached.
          const std::string& rec = a.recordBuffer();
          ++live;
          if (a.get("fecha").date() > cutoff)
            EXPECT_NE(std::find(baseEntries.live.begin(), baseEntries.live.end(), rec), baseEntries.live.end());
          else
            EXPECT_FALSE(committed) << "record " << r << " survived a finished purge";
        }
        EXPECT_GE(live, 16u);  // the live entries after the cut-off
      });
}

}  // namespace
}  // namespace zol
