// The companion tool as installers and support run it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "store/cdx.h"
#include "store/cdx_builder.h"
#include "store/data_lock.h"
#include "store/data_tables.h"
#include "test_support.h"

namespace zol {
namespace {

using test::TempDir;

// Runs the built tool with `args` through test::run. The 2>&1 folds stderr into stdout so `out`
// holds every message. The returned exit status is what the tests compare with 0 or 1.
int tool(const std::string& args, std::string* out = nullptr) {
  return test::run(std::string(ZOLMAR_DATA_BIN) + " " + args + " 2>&1", out);
}

// init has to create the nested folder "datos/sub" in a fresh directory and seed numeros with one
// record whose indexa is "S" and whose fecindex is empty. demo and check later run on that same
// folder.
TEST(ZolmarData, InitDemoCheckAndStockBalance) {
  TempDir dir;
  std::string folder = dir / "datos/sub";
  std::string out;
  ASSERT_EQ(tool("init " + folder, &out), 0) << out;
  EXPECT_NE(out.find("numeros.dbf"), std::string::npos);
  {
    WorkAreas wa;
    ASSERT_TRUE(wa.use(folder + "/numeros"));
    EXPECT_EQ(wa.cur().recCount(), 1u);
    EXPECT_EQ(wa.cur().get("indexa").text(), "S");
    EXPECT_TRUE(wa.cur().get("fecindex").date().isEmpty());
    // init never overwrites the settings the shop already has.
    wa.cur().put("indexa", Value("N"));
  }
  // A second init over a folder it already set up succeeds, and it must keep indexa at "N"
  // (checked further down).
  ASSERT_EQ(tool("init " + folder, &out), 0) << out;
  ASSERT_EQ(tool("demo " + folder, &out), 0) << out;
  ASSERT_EQ(tool("check " + folder, &out), 0) << out;
  // demo refuses a folder that already holds its data: it exits non-zero with a message containing
  // "already".
  EXPECT_NE(tool("demo " + folder, &out), 0);
  EXPECT_NE(out.find("already"), std::string::npos);

  WorkAreas wa;
  ASSERT_TRUE(wa.use(folder + "/numeros"));
  EXPECT_EQ(wa.cur().get("indexa").text(), "N");
  // Every article's stock equals its entries minus its exits.
  std::map<int, double> moved;
  int initial = 0;
  for (const char* t : {"entradas", "salidas"}) {
    ASSERT_TRUE(wa.use(folder + "/" + t));
    double sign = std::string(t) == "entradas" ? 1 : -1;
    for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip()) {
      moved[static_cast<int>(wa.cur().get("articulo").number())] += sign * wa.cur().get("cantidad").number();
      // rfind with position 0 can only match at the start, so this counts the movements whose
      // texto begins with "STOCK INICIAL".
      if (wa.cur().get("texto").text().rfind("STOCK INICIAL", 0) == 0) ++initial;
      // importe must equal cantidad × pre_uni rounded to cents. For example, 3 × 0.125 = 0.375; ×
      // 100 = 37.5; std::round gives 38; / 100 = 0.38.
      EXPECT_DOUBLE_EQ(wa.cur().get("importe").number(),
                       std::round(wa.cur().get("cantidad").number() * wa.cur().get("pre_uni").number() * 100) / 100);
    }
  }
  ASSERT_TRUE(wa.use(folder + "/maeart"));
  EXPECT_GE(wa.cur().recCount(), 120u);
  // There is exactly one initial-stock movement per article, so their count equals maeart's record
  // count, which must be at least 120.
  EXPECT_EQ(initial, static_cast<int>(wa.cur().recCount()));
  int withNotes = 0;
  for (wa.cur().goTop(); !wa.cur().eof(); wa.cur().skip()) {
    int code = static_cast<int>(wa.cur().get("articulo").number());
    // An article with no movements reads 0 from the map's default, so its stock must be 0 as well.
    EXPECT_NEAR(wa.cur().get("stock").number(), moved[code], 1e-9) << code;
    withNotes += !wa.cur().get("notas").text().empty();
    // preciov must exceed precio for every article.
    EXPECT_GT(wa.cur().get("preciov").number(), wa.cur().get("precio").number());
  }
  EXPECT_GT(withNotes, 5);
}

// A bad date must be reported with the table, the 1-based record number and the upper-case field
// name. check then counts exactly one problem and exits 1.
TEST(ZolmarData, CheckNamesTableRecordAndField) {
  TempDir dir;
  ASSERT_EQ(tool("init " + dir.path()), 0);
  {
    WorkAreas wa;
    ASSERT_TRUE(wa.use(dir / "entradas"));
    // Three blank records give record 2 for the overwrite below to land in.
    for (int i = 0; i < 3; ++i) wa.cur().appendBlank();
  }
  std::string d = test::readFile(dir / "entradas.dbf");
  d.replace(258 + 85 + 1, 8, "2024AB01");  // record 2's date
  test::writeFile(dir / "entradas.dbf", d);
  std::string out;
  EXPECT_EQ(tool("check " + dir.path(), &out), 1);
  EXPECT_NE(out.find("entradas.dbf record 2 field FECHA: not a date"), std::string::npos) << out;
  EXPECT_NE(out.find("1 problem found"), std::string::npos) << out;
}

// reindex lists each index file with its tag. After it, check must pass. dump --tag must print a
// 26-character header line naming the tag, its key expression and key type, then one line per
// entry.
TEST(ZolmarData, ReindexThenCheckIndexes) {
  TempDir dir;
  ASSERT_EQ(tool("demo " + dir.path()), 0);
  std::string out;
  ASSERT_EQ(tool("reindex " + dir.path(), &out), 0) << out;
  EXPECT_NE(out.find("SALIDAS.CDX  - (SAL02)"), std::string::npos) << out;
  ASSERT_EQ(tool("check " + dir.path(), &out), 0) << out;
  ASSERT_EQ(tool("dump " + (dir / "maeart") + " --tag art01", &out), 0) << out;
  EXPECT_EQ(out.substr(0, 26), "tag ART01: articulo (N 8)\n");
  // Each entry line holds a record number and its key in quotes; record 1 with key "100" must be
  // among them.
  EXPECT_NE(out.find("\n1 \"100\"\n"), std::string::npos) << out.substr(0, 200);
  // A record changed behind the index's back: its key is stale.
  {
    std::string d = test::readFile(dir / "maeart.dbf");
    // Only maeart.dbf changes here: six bytes of record 1 are overwritten, while ART01 keeps the
    // key it had for that record.
    d.replace(258 + 1, 6, "999999");
    test::writeFile(dir / "maeart.dbf", d);
  }
  EXPECT_EQ(tool("check " + dir.path(), &out), 1);
  EXPECT_NE(out.find("maeart.cdx tag ART01 record 1: record has no key or a stale one"), std::string::npos) << out;
  // A damaged index file is reported, not crashed on.
  {
    std::string c = test::readFile(dir / "entradas.cdx");
    // Every seventh byte from offset 1024 onwards is XOR-ed with 0x5A. check must still exit 1 and
    // name the file rather than stop.
    for (size_t i = 1024; i < c.size(); i += 7) c[i] = static_cast<char>(c[i] ^ 0x5A);
    test::writeFile(dir / "entradas.cdx", c);
  }
  EXPECT_EQ(tool("check " + dir.path(), &out), 1);
  EXPECT_NE(out.find("entradas.cdx"), std::string::npos) << out;
  // The reindex mends both.
  ASSERT_EQ(tool("reindex " + dir.path(), &out), 0) << out;
  EXPECT_EQ(tool("check " + dir.path(), &out), 0) << out;
  // The "empty" folder was never created; reindex on it exits 1.
  EXPECT_EQ(tool("reindex " + (dir / "empty/"), &out), 1);
}

// The lock is held by this process. reindex and init must exit 1 with the Spanish in-use message,
// and check still reads with a warning. entradas.cdx must stay byte for byte as it was, and once
// the lock's scope ends reindex works again.
TEST(ZolmarData, WritingCommandsRefuseAFolderAnotherCopyHolds) {
  TempDir dir;
  ASSERT_EQ(tool("demo " + dir.path()), 0);
  const std::string before = test::readFile(dir / "entradas.cdx");
  std::string out;
  {
    DataFolderLock running;  // the program, say
    ASSERT_EQ(running.acquire(dir.path()), DataFolderLock::Result::Acquired);
    EXPECT_EQ(tool("reindex " + dir.path(), &out), 1);
    EXPECT_NE(out.find("Los archivos de datos están en uso por otra copia del programa."), std::string::npos) << out;
    EXPECT_EQ(tool("init " + dir.path(), &out), 1);
    // Reading is fine, with a word that the files may move meanwhile.
    EXPECT_EQ(tool("check " + dir.path(), &out), 0) << out;
    EXPECT_NE(out.find("warning: a running copy"), std::string::npos) << out;
  }
  EXPECT_EQ(test::readFile(dir / "entradas.cdx"), before);
  EXPECT_EQ(tool("reindex " + dir.path(), &out), 0) << out;
}

TEST(ZolmarData, CheckWarnsOfRepeatedRecordsAndAnUncleanEnd) {
  TempDir dir;
  ASSERT_EQ(tool("demo " + dir.path()), 0);
  // Record 3 copied over record 5, as an interrupted in-place pack left them.
  {
    std::string d = test::readFile(dir / "salidas.dbf");
    // Bytes 8–9 and 10–11 are read as little-endian 16-bit values: the header length and the
    // record length. Record n starts at hdr + (n − 1) × rl, so this copies record 3 (at hdr +
    // 2·rl) over record 5 (at hdr + 4·rl).
    const size_t hdr = static_cast<unsigned char>(d[8]) | static_cast<unsigned char>(d[9]) << 8;
    const size_t rl = static_cast<unsigned char>(d[10]) | static_cast<unsigned char>(d[11]) << 8;
    d.replace(hdr + 4 * rl, rl, d.substr(hdr + 2 * rl, rl));
    test::writeFile(dir / "salidas.dbf", d);
  }
  // A lock file left saying "open" is what check reports as a run that did not end cleanly.
  test::writeFile(dir / "zolmar.lck", "open pid 1\n");
  std::string out;
  // The exit status is not asserted here; only the two warnings are checked.
  tool("check " + dir.path(), &out);
  EXPECT_NE(out.find("warning: " + dir.path() + "salidas.dbf record 5: same bytes as record 3"), std::string::npos)
      << out;
  EXPECT_NE(out.find("did not end cleanly"), std::string::npos) << out;
  // The reindex is the rebuild the next start would run: afterwards the
  // folder reads as cleanly ended.
  ASSERT_EQ(tool("reindex " + dir.path(), &out), 0) << out;
  // reindex leaves the lock file reading exactly "closed\n".
  EXPECT_EQ(test::readFile(dir / "zolmar.lck"), "closed\n");
}

// A table t.dbf with one 5-character field K holding `keys`, and its index
// file with one tag built from `entries` (key, record).
void handMade(const TempDir& dir, const std::vector<std::string>& keys, const std::string& forExpr, bool unique,
              const std::vector<std::pair<std::string, uint32_t>>& entries) {
  // The table is written through WorkAreas and closed with closeAll before CdxFile creates the
  // index beside it. The tag entries go in exactly as given, even where they disagree with the
  // table, which is how the cases below plant wrong indexes.
  WorkAreas wa;
  ASSERT_TRUE(wa.create(dir / "t.dbf", {{"K", 'C', 5, 0}}));
  ASSERT_TRUE(wa.use(dir / "t.dbf", "", false, false, false));
  for (const std::string& k : keys) {
    wa.cur().appendBlank();
    wa.cur().put("K", Value(k));
  }
  wa.closeAll();
  auto f = CdxFile::create(realFileSystem(), dir / "t.cdx");
  ASSERT_TRUE(f);
  // Tag "K" with key expression "k": character keys of width 5, with `forExpr` and `unique` passed
  // straight through.
  CdxTagBuilder b(*f, "K", "k", forExpr, KeyType::Character, 5, unique);
  for (const auto& [k, r] : entries) b.add(k, r);
  ASSERT_TRUE(b.finish());
  // flush puts the index on disk before the tool reads it.
  ASSERT_TRUE(f->flush());
}

TEST(ZolmarData, CheckTellsWhatIsWrongAndOnlyThat) {
  // In each case, rc is the expected exit status and says is a text the output must contain.
  // damage, when set, edits the files after they are built. Keys A, B, A with a unique tag holding
  // A and B passes. A tag holding only record 3's A must be blamed for record 2.
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const char* forExpr;
    bool unique;
    std::vector<std::pair<std::string, uint32_t>> entries;
    std::function<void(const TempDir&)> damage;
    int rc;
    const char* says;
  } cases[] = {
      {"a sound unique tag holds each key once", {"A    ", "B    ", "A    "}, "", true,
       {{"A    ", 1}, {"B    ", 2}}, {}, 0, "t.dbf: ok (no code page declared)"},
      {"a unique tag missing a key", {"A    ", "B    ", "A    "}, "", true, {{"A    ", 3}}, {}, 1,
       "t.cdx tag K record 2: record has no key or a stale one"},
      {"the FOR expression is named", {"A    "}, "nosuch > 1", false, {{"A    ", 1}}, {}, 1,
       "FOR expression cannot be evaluated: nosuch > 1"},
      {"a table of unknown field types does not blame its index", {"A    "}, "", false, {{"A    ", 1}},
       [](const TempDir& d) {
         std::string t = test::readFile(d / "t.dbf");
         // Puts 'Q' into one header byte so the table has a field type the reader does not know.
         // The case expects a warning and exit 1, and the extra checks below expect the index to
         // be skipped, not blamed.
         t[32 + 11] = 'Q';
         test::writeFile(d / "t.dbf", t);
       },
       1, "warning: " },
      {"the declared code page", {"A    "}, "", false, {{"A    ", 1}},
       [](const TempDir& d) {
         std::string t = test::readFile(d / "t.dbf");
         // Changes the header byte that the case expects check to report as a declared code page.
         // The check still exits 0.
         t[29] = 0x02;
         test::writeFile(d / "t.dbf", t);
       },
       0, "the header declares code page 850; its texts are read as Windows-1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    handMade(dir, c.keys, c.forExpr, c.unique, c.entries);
    if (c.damage) c.damage(dir);
    std::string out;
    EXPECT_EQ(tool("check " + dir.path(), &out), c.rc) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    // Only the unknown-field case is given these two extra checks, picked out by its description
    // text.
    if (std::string(c.what).find("unknown field") != std::string::npos) {
      EXPECT_NE(out.find("t.cdx: not checked: its table cannot be read"), std::string::npos) << out;
      EXPECT_EQ(out.find("t.cdx: Error"), std::string::npos) << out;
    }
  }
}

TEST(ZolmarData, DumpSaysTheCodePageAndWhyAnIndexIsDamaged) {
  TempDir dir;
  handMade(dir, {"A    "}, "", false, {{"A    ", 1}});
  std::string t = test::readFile(dir / "t.dbf");
  // A different value in the same header byte makes dump report "code page 1251 declared".
  t[29] = static_cast<char>(0xC9);
  test::writeFile(dir / "t.dbf", t);
  std::string out;
  ASSERT_EQ(tool("dump " + (dir / "t.dbf"), &out), 0) << out;
  EXPECT_NE(out.find("1 records, code page 1251 declared"), std::string::npos) << out;

  std::string x = test::readFile(dir / "t.cdx");
  // Bytes 1536–1537 are read as a little-endian offset to the tag's root page. Writing 9 at that
  // offset gives a page attribute that dump --tag must reject: it exits 1 and names the cause.
  const uint32_t root = static_cast<uint8_t>(x[1536]) | static_cast<uint8_t>(x[1537]) << 8;
  x[root] = 9;  // neither root nor leaf bits alone
  test::writeFile(dir / "t.cdx", x);
  EXPECT_EQ(tool("dump " + (dir / "t.dbf") + " --tag K", &out), 1);
  EXPECT_NE(out.find("Corruption detected"), std::string::npos) << out;
  EXPECT_NE(out.find("(bad page attribute at"), std::string::npos) << out;
}

TEST(ZolmarData, DumpAndBadUsage) {
  TempDir dir;
  ASSERT_EQ(tool("demo " + dir.path()), 0);
  std::string out;
  // The upper-case name MAEART still opens the table. dump lists the NOTAS memo field and shows
  // NOMBRE's table bytes converted to UTF-8.
  ASSERT_EQ(tool("dump " + (dir / "MAEART"), &out), 0);
  EXPECT_NE(out.find("NOTAS      M  10 0"), std::string::npos);
  EXPECT_NE(out.find("NOMBRE=\"CINTA MÉTRICA"), std::string::npos);  // shown as UTF-8
  // No command, an unknown command, a missing table and a missing folder each exit 1.
  EXPECT_EQ(tool("", &out), 1);
  EXPECT_EQ(tool("frobnicate", &out), 1);
  EXPECT_EQ(tool("dump " + (dir / "nothere"), &out), 1);
  EXPECT_EQ(tool("check " + (dir / "nothere/"), &out), 1);
}

}  // namespace
}  // namespace zol
