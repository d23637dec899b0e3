// Start-up decisions on a data folder: settings upgrade and reading, the
// Daily reindex and the rebuild of missing index files.
#include <QMessageBox>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/globals.h"
#include "shell/meter_runner.h"
#include "shell/startup.h"
#include "shell_test_support.h"

namespace zol {
namespace {

using test::RecordingRunner;
using test::TempDir;

// A fixed day passed to prepareData as "today", so the Daily decision does not depend on the
// clock.
const Date kToday = Date::fromYmd(2024, 3, 15);

// Gathers what start-up would show. Info boxes are kept as (text, title) pairs, and meter texts go
// to a RecordingRunner. The lambdas in ui() capture this, so a Shown must outlive every StartupUi
// it returns.
struct Shown {
  std::vector<std::pair<std::string, std::string>> boxes;
  RecordingRunner meters;
  StartupUi ui() {
    StartupUi u;
    u.info = [this](const std::string& t, const std::string& title) { boxes.push_back({t, title}); };
    u.meters = &meters;
    return u;
  }
};

// Opens the settings table in a fresh WorkAreas and reads fecindex from the current record, so the
// result is what is on disk rather than the globals.
Date storedFecindex(const std::string& dir) {
  WorkAreas wa;
  EXPECT_TRUE(wa.use(dir + "numeros"));
  return wa.cur().get("fecindex").date();
}

TEST(Startup, DailyReindexAndMissingIndexFilesAsATable) {
  // Only an exact "S" asks for the Daily reindex. Lowercase "s" and blank are checked to be
  // ignored.
  const char* indexas[] = {"S", "N", " ", "s"};
  // Besides today, there is a past day, a future day and an empty date. Any day other than today
  // counts as due, so kToday+2 with "S" still reindexes.
  const Date dates[] = {kToday, kToday.addDays(-3), kToday.addDays(2), Date()};
  for (const char* indexa : indexas) {
    for (Date fecindex : dates) {
      for (bool exitsIndexMissing : {false, true}) {
        SCOPED_TRACE(std::string("indexa '") + indexa + "' fecindex " + fecindex.toText() +
                     (exitsIndexMissing ? " salidas.cdx missing" : ""));
        TempDir dir;
        test::makeDataFolder(dir.path(), indexa, fecindex);
        if (exitsIndexMissing) std::filesystem::remove(dir / "salidas.cdx");
        const bool daily = std::string(indexa) == "S" && fecindex != kToday;
        Shown shown;
        // The stamp is on disk before the first tag is built.
        Date stampAtFirstMeter;
        shown.meters.onFirstRun = [&] { stampAtFirstMeter = storedFecindex(dir.path()); };
        WorkAreas wa;
        ASSERT_TRUE(prepareData(wa, dir.path(), shown.ui(), kToday));

        // A due Daily reindex and a missing index file share one rebuild of six meters. With "S",
        // three days back and salidas.cdx removed, six texts are expected, not twelve.
        const size_t runs = daily || exitsIndexMissing ? 1 : 0;
        EXPECT_EQ(shown.meters.texts.size(), 6 * runs);
        // Only the Daily reindex rewrites fecindex. A rebuild caused only by a missing file leaves
        // the stored date as it was.
        EXPECT_EQ(storedFecindex(dir.path()), daily ? kToday : fecindex);
        if (daily) {
          ASSERT_EQ(shown.boxes.size(), 1u);
          EXPECT_EQ(shown.boxes[0].first, "Reordenamiento de Archivos Diario...");
          EXPECT_EQ(shown.boxes[0].second, "!!!");
          EXPECT_EQ(stampAtFirstMeter, kToday);
        } else {
          EXPECT_TRUE(shown.boxes.empty());
        }
        for (const char* f : {"maeart.cdx", "entradas.cdx", "salidas.cdx"})
          EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
      }
    }
  }
}

TEST(Startup, AfterAnUncleanEndTheIndexFilesAreRebuiltWithOneBox) {
  TempDir dir;
  // The Daily reindex is due too: the one rebuild serves both.
  test::makeDataFolder(dir.path(), "S", kToday.addDays(-1));
  // A lock file saying "open" stands for a run that ended without releasing its lock.
  test::writeFile(dir / "zolmar.lck", "open pid 4242\n");
  clearIndexesSuspect();
  Shown shown;
  DataFolderLock lock;
  ASSERT_TRUE(lockDataFolder(lock, dir.path(), shown.ui()));
  EXPECT_TRUE(lock.previousRunUnclean());
  WorkAreas wa;
  ASSERT_TRUE(prepareData(wa, dir.path(), shown.ui(), kToday));
  ASSERT_EQ(shown.boxes.size(), 1u);
  // The recovery box replaces the Daily box, and there is still only one run of six meters.
  EXPECT_EQ(shown.boxes[0].first, kRecoveryText);
  EXPECT_EQ(shown.meters.texts.size(), 6u);
  EXPECT_EQ(storedFecindex(dir.path()), kToday);
  lock.release();
  // Releasing the lock writes "closed", which a later start reads as a clean end.
  EXPECT_EQ(test::readFile(dir / "zolmar.lck"), "closed\n");
}

TEST(Startup, SecondCopyStopsWithoutTouchingTheFolder) {
  TempDir dir;
  test::makeDataFolder(dir.path(), "S", Date());
  DataFolderLock first;
  ASSERT_EQ(first.acquire(dir.path()), DataFolderLock::Result::Acquired);
  const std::string settings = test::readFile(dir / "numeros.dbf");
  // A second program on the folder: another process, as flock locks per open file.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string stopped;
    StartupUi ui;
    ui.stop = [&](const std::string& t) { stopped = t; };
    DataFolderLock second;
    bool ok = lockDataFolder(second, dir.path(), ui);
    // The child reports through its exit status: 0 only if the lock was refused and the stop text
    // matches exactly. _exit ends the child without running the test framework's teardown.
    _exit(!ok && stopped == folderInUseText(dir.path()) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The refused copy leaves the settings table byte for byte unchanged.
  EXPECT_EQ(test::readFile(dir / "numeros.dbf"), settings);
  EXPECT_NE(folderInUseText(dir.path()).find("Los archivos de datos están en uso por otra copia del programa."),
            std::string::npos);
}

TEST(Startup, ReindexRunsTheSixMetersInOrder) {
  TempDir dir;
  test::makeDataFolder(dir.path(), "S", Date());
  Shown shown;
  WorkAreas wa;
  ASSERT_TRUE(prepareData(wa, dir.path(), shown.ui(), kToday));
  // The order is entradas, then salidas, then maeart, with two tags each. The padding after each
  // file name is part of the expected text.
  const std::vector<std::string> expected = {"ENTRADAS.CDX - (ENT01)", "ENTRADAS.CDX - (ENT02)",
                                             "SALIDAS.CDX  - (SAL01)", "SALIDAS.CDX  - (SAL02)",
                                             "MAEART.CDX   - (ART01)", "MAEART.CDX   - (ART02)"};
  EXPECT_EQ(shown.meters.texts, expected);
}

TEST(Startup, SettingsAreReadIntoTheGlobals) {
  // The setting is trimmed, uppercased and ends with a backslash. For example, " c:\datos "
  // becomes "C:\DATOS\", while an empty or all-blank value becomes a lone backslash.
  struct Case { const char* filesxls; const char* wfilesxls; } cases[] = {
      {" c:\\datos ", "C:\\DATOS\\"}, {"", "\\"}, {"D:\\Xls", "D:\\XLS\\"}, {"  ", "\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filesxls);
    TempDir dir;
    test::makeDataFolder(dir.path(), "N", Date::fromYmd(2020, 1, 2), c.filesxls);
    Shown shown;
    WorkAreas wa;
    ASSERT_TRUE(prepareData(wa, dir.path(), shown.ui(), kToday));
    EXPECT_EQ(XINDEXA, "N");
    EXPECT_EQ(XFECINDEX, Date::fromYmd(2020, 1, 2));
    EXPECT_EQ(WFILESXLS, c.wfilesxls);
    EXPECT_EQ(exportFolderFromSetting(c.filesxls), c.wfilesxls);
  }
}

TEST(Startup, EmptySettingsTableReadsBlankAndSkipsTheDailyReindex) {
  TempDir dir;
  test::makeDataFolder(dir.path(), "S", Date());
  {
    WorkAreas wa;
    ASSERT_TRUE(wa.use(dir / "numeros"));
    // zap empties the table, so start-up finds no record to read.
    ASSERT_TRUE(wa.cur().zap());
  }
  Shown shown;
  WorkAreas wa;
  ASSERT_TRUE(prepareData(wa, dir.path(), shown.ui(), kToday));
  // With no record, indexa reads blank, so the Daily reindex is not due even though "S" was
  // written before the zap.
  EXPECT_NE(XINDEXA, "S");
  EXPECT_TRUE(XFECINDEX.isEmpty());
  EXPECT_EQ(WFILESXLS, "\\");
  EXPECT_TRUE(shown.boxes.empty());
  EXPECT_TRUE(shown.meters.texts.empty());
}

TEST(Startup, ShortSettingsTableIsUpgradedAndStartUpGoesOn) {
  TempDir dir;
  test::makeDataFolder(dir.path());
  {
    // Rebuild numeros with the first 14 fields only.
    WorkAreas wa;
    wa.dropTable(dir / "numeros");
    // Drops the last field, leaving 14 of the 15 fields.
    Structure shortOne(settingsStructure().begin(), settingsStructure().end() - 1);
    ASSERT_EQ(shortOne.size(), 14u);
    ASSERT_TRUE(wa.create(dir / "numeros", shortOne));
    wa.closeAll();
    ASSERT_TRUE(wa.use(dir / "numeros"));
    wa.cur().appendBlank();
    wa.cur().put("indexa", Value("N"));
    wa.cur().put("filesxls", Value("c:\\x"));
  }
  Shown shown;
  WorkAreas wa;
  ASSERT_TRUE(prepareData(wa, dir.path(), shown.ui(), kToday));
  ASSERT_FALSE(shown.boxes.empty());
  // The upgrade is announced by the first box shown.
  EXPECT_EQ(shown.boxes[0].first, "corre numer()");
  EXPECT_EQ(WFILESXLS, "C:\\X\\");
  WorkAreas check;
  ASSERT_TRUE(check.use(dir / "numeros"));
  // After the upgrade the table has all 15 fields, and the one record and its indexa value are
  // kept.
  EXPECT_EQ(check.cur().fieldCount(), 15);
  EXPECT_EQ(check.cur().recCount(), 1u);
  EXPECT_EQ(check.cur().get("indexa").text(), "N");
}

TEST(Startup, MissingSettingsTableIsAFatalOpenError) {
  TempDir dir;
  test::makeDataFolder(dir.path());
  std::filesystem::remove(dir / "numeros.dbf");
  Shown shown;
  WorkAreas wa;
  // Collects the error events raised while it is in scope. A missing settings table stops start-up
  // before any meter runs.
  ErrorRecorder errors;
  EXPECT_FALSE(prepareData(wa, dir.path(), shown.ui(), kToday));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.events()[0].genCode, ErrGen::Open);
  EXPECT_NE(errors.events()[0].fileName.find("numeros"), std::string::npos);
  EXPECT_TRUE(shown.meters.texts.empty());
}

TEST(Startup, SettingsTableWithoutAFieldStartUpNeedsIsFatal) {
  TempDir dir;
  test::makeDataFolder(dir.path());
  {
    WorkAreas wa;
    wa.dropTable(dir / "numeros");
    // 15 fields, so no upgrade, but "indexa" is not among them.
    Structure odd = settingsStructure();
    // Renaming one field keeps the count at 15, so no upgrade happens, and the missing indexa is
    // reported as Fatal with neither default nor retry offered.
    odd[3].name = "otro";
    ASSERT_TRUE(wa.create(dir / "numeros", odd));
  }
  Shown shown;
  WorkAreas wa;
  ErrorRecorder errors;
  EXPECT_FALSE(prepareData(wa, dir.path(), shown.ui(), kToday));
  ASSERT_EQ(errors.events().size(), 1u);
  EXPECT_EQ(errors.last().genCode, ErrGen::Fatal);
  EXPECT_FALSE(errors.last().canDefault);
  EXPECT_FALSE(errors.last().canRetry);
}

TEST(Startup, DailyReindexShowsItsBoxAndRealMetersBeforeTheWindow) {
  TempDir dir;
  test::makeDataFolder(dir.path(), "S", Date(), "", false);
  QString title, text;
  // Catches the next modal box, records its title and text, and presses Return so the test does
  // not block waiting for a user.
  test::onNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  MeterRunner meters;
  WorkAreas wa;
  // Uses the real GUI start-up interface with a live MeterRunner instead of the recording one.
  ASSERT_TRUE(prepareData(wa, dir.path(), guiStartupUi(meters), kToday));
  EXPECT_EQ(title, "!!!");
  EXPECT_EQ(text, "Reordenamiento de Archivos Diario...");
  for (const char* f : {"maeart.cdx", "entradas.cdx", "salidas.cdx"}) EXPECT_TRUE(std::filesystem::exists(dir / f));
  EXPECT_EQ(storedFecindex(dir.path()), kToday);
}

// A data folder the user may not write (a read-only copy, or files of another
// user): the program says so, naming the folder, and ends without a window.
TEST(Startup, ReadOnlyDataStopsWithAMessageNamingTheFolder) {
  namespace fs = std::filesystem;
  // When the whole folder is read-only, no file is named. When one table is read-only, its name is
  // shown in capitals.
  struct Case { const char* what; bool folderReadOnly; const char* file; const char* shown; } cases[] = {
      {"read-only folder and files", true, nullptr, ""},
      {"one read-only table", false, "entradas.dbf", "ENTRADAS.DBF"},
  };
  // runProgram takes the application object that the test binary already created.
  auto& app = static_cast<QApplication&>(*QCoreApplication::instance());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    test::makeDataFolder(dir.path(), "S");
    const std::string before = test::readFile(dir / "entradas.dbf");
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const bool readOnly = c.folderReadOnly || e.path().filename() == c.file;
      // Each file gets mode 0444 if it should be read-only and 0666 otherwise. The folder itself
      // gets 0555 or 0777 on the next line.
      fs::permissions(e.path(), readOnly ? fs::perms(0444) : fs::perms(0666));
    }
    fs::permissions(dir.path(), c.folderReadOnly ? fs::perms(0555) : fs::perms(0777));
    // Root may write anything: run as a plain user, as the shop owner does.
    const bool root = ::geteuid() == 0;
    if (root) {
      // The group is dropped first, because once the effective user is no longer root, setegid
      // would be refused. Restoring goes in the reverse order for the same reason.
      ASSERT_EQ(::setegid(65534), 0);
      ASSERT_EQ(::seteuid(65534), 0);
    }
    ::setenv("ZOLMAR_DATA", dir.path().c_str(), 1);
    QString text;
    test::onNextModal([&](QWidget* box) {
      text = test::messageText(box);
      QTest::keyClick(box, Qt::Key_Return);
    });
    const int code = runProgram(app);
    if (root) {
      ASSERT_EQ(::seteuid(0), 0);
      ASSERT_EQ(::setegid(0), 0);
    }
    ::unsetenv("ZOLMAR_DATA");
    // Gives the owner write access to the folder again so its files can be removed afterwards.
    fs::permissions(dir.path(), fs::perms(0700));
    // Exit code 1 means the program stopped without a window, and the table's bytes are checked to
    // be unchanged.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text.toStdString(), readOnlyFolderText(dir.path(), c.shown));
    EXPECT_EQ(test::readFile(dir / "entradas.dbf"), before);
  }
}

}  // namespace
}  // namespace zol
