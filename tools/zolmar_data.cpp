// zolmar-data: prepares, fills, checks and shows a data folder from the
// command line, for installers, support and our own checks.
#include <sys/stat.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/numtext.h"
#include "store/ZOL2000.h"
#include "store/data_lock.h"
#include "store/data_tables.h"
#include "store/verify.h"
#include "tools/demo_data.h"

using namespace zol;

namespace {

// Prints to stderr and returns 1, so main can hand it back as the exit status for an unknown
// command or a wrong argument count.
int usage() {
  std::fprintf(stderr,
               "usage: zolmar-data init  [DIR]   create the data folder and its tables\n"
               "       zolmar-data demo  [DIR]   fill a new data folder with sample data\n"
               "       zolmar-data check [DIR]   verify every table, memo and index file\n"
               "       zolmar-data reindex [DIR] pack the tables and rebuild their index files\n"
               "       zolmar-data dump  TABLE [--tag NAME]\n"
               "                                 print a table's structure and records, or a tag's keys\n"
               "DIR defaults to the program's data folder ($ZOLMAR_DATA or ~/zolva103/).\n");
  return 1;
}

// The folder is argv[2]; a trailing '/' is added so later dir + file name joins form a path, e.g.
// "data" becomes "data/".
std::string folderArg(int argc, char** argv) {
  if (argc < 3) return defaultDataPath();
  std::string d = argv[2];
  if (d.back() != '/') d += '/';
  return d;
}

// Creates every prefix of the path that ends in '/', like mkdir -p: for "/a/b/" it tries "/a/"
// then "/a/b/", skipping the bare root, and an existing folder is not an error. Success is judged
// by the final stat, which needs the whole path to be a directory.
bool makeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    cur += path[i];
    if (path[i] == '/' && cur.size() > 1) {
      if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every engine error is printed and makes the command fail.
struct Errors {
  // Errors seen since construction; commands test it after calls that report success, so an error
  // alone still fails the command.
  int count = 0;
  Errors() {
    setErrorHandler([this](const ErrorEvent& e) {
      ++count;
      std::fprintf(stderr, "error: %s\n", e.messageWithReason().c_str());
      return false;
    });
  }
};

// Commands that write hold the data folder like the program does: never two
// writers on one folder.
bool lockFolder(DataFolderLock& lock, const std::string& dir) {
  switch (lock.acquire(dir)) {
    case DataFolderLock::Result::Acquired: return true;
    case DataFolderLock::Result::Busy:
      std::fprintf(stderr, "error: Los archivos de datos están en uso por otra copia del programa. (%s)\n",
                   dir.c_str());
      return false;
    case DataFolderLock::Result::Failed:
      std::fprintf(stderr, "error: cannot write the lock file %s%s\n", dir.c_str(), DataFolderLock::kFileName);
      return false;
  }
  // Reached only for a result outside the three listed.
  return false;
}

// The folder must exist before the lock file can be written in it, and the lock is held before any
// table is created or upgraded.
bool initFolder(WorkAreas& wa, DataFolderLock& lock, const std::string& dir) {
  if (!makeDirs(dir)) {
    std::fprintf(stderr, "error: cannot create the folder %s\n", dir.c_str());
    return false;
  }
  if (!lockFolder(lock, dir)) return false;
  if (!wa.exists(dir + Tables::Settings)) {
    // The installation's settings: the daily reindex on, everything else blank.
    if (!wa.create(dir + Tables::Settings, settingsStructure()) || !wa.use(dir + Tables::Settings)) return false;
    wa.cur().appendBlank();
    wa.cur().put("indexa", Value("S"));
    wa.closeAll();
    std::printf("created %snumeros.dbf\n", dir.c_str());
  }
  // Collected before ZOL_ARC runs, so the "created" lines printed afterwards name just the tables
  // that were absent at the start.
  std::vector<std::string> missing;
  for (const char* t : {"maeart.dbf", "entradas.dbf", "salidas.dbf"})
    if (!wa.exists(dir + t)) missing.push_back(t);
  bool ok = ZOL_ARC(wa, dir, [](const std::string& t) { std::printf("upgrading %s\n", t.c_str()); });
  wa.closeAll();
  for (const auto& m : missing) std::printf("created %s%s\n", dir.c_str(), m.c_str());
  return ok;
}

// Errors is declared first so its handler is set before any engine call; locals are destroyed in
// reverse order, so the work areas go before the lock does.
int cmdInit(const std::string& dir) {
  Errors errors;
  DataFolderLock lock;
  WorkAreas wa;
  if (!initFolder(wa, lock, dir) || errors.count) return 1;
  std::printf("data folder ready: %s\n", dir.c_str());
  return 0;
}

int cmdDemo(const std::string& dir) {
  Errors errors;
  DataFolderLock lock;
  WorkAreas wa;
  if (!initFolder(wa, lock, dir) || errors.count) return 1;
  if (!wa.use(dir + Tables::Articles)) return 1;
  // Demo data goes only into an empty articles table; the area is closed again before
  // writeDemoData runs.
  if (wa.cur().recCount() != 0) {
    std::fprintf(stderr, "error: %smaeart.dbf already holds articles; demo data goes only into a new folder\n",
                 dir.c_str());
    return 1;
  }
  wa.closeAll();
  DemoSummary s;
  if (!writeDemoData(wa, dir, s) || errors.count) return 1;
  std::printf("demo data written to %s: %d articles, %d entries, %d exits\n", dir.c_str(), s.articles, s.entries,
              s.exits);
  return 0;
}

// The language driver byte of a table's header (0 when it cannot be read).
unsigned char tableLanguageDriver(const std::string& path) {
  // Reads the first 30 header bytes and returns byte 29; a file that cannot be opened or is
  // shorter than 30 bytes yields 0.
  unsigned char h[30] = {};
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(h, 1, sizeof h, f) != sizeof h) h[29] = 0;
    std::fclose(f);
  }
  return h[29];
}

int cmdCheck(const std::string& dir) {
  // Takes no lock and only reads, so files may still change if another copy holds the folder,
  // which the peek below warns about.
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    std::fprintf(stderr, "error: cannot read the folder %s\n", dir.c_str());
    return 1;
  }
  std::vector<std::string> tables;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    // Matches the .dbf extension in any case; the size test leaves out a name that is only ".dbf".
    // Sorting gives a stable order in the report.
    if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".dbf") == 0) tables.push_back(n);
  }
  ::closedir(d);
  std::sort(tables.begin(), tables.end());
  if (tables.empty()) {
    std::fprintf(stderr, "error: no tables in %s\n", dir.c_str());
    return 1;
  }
  switch (DataFolderLock::peek(dir)) {
    case DataFolderLock::State::Unclean:
      std::printf("warning: the last run on this folder did not end cleanly; the program rebuilds the index files "
                  "at its next start\n");
      break;
    case DataFolderLock::State::InUse:
      std::printf("warning: a running copy of the program holds this folder; files may change while they are "
                  "checked\n");
      break;
    default: break;
  }
  // Only problems not marked as warnings count: warnings are printed, but a table with nothing
  // else is still reported ok, and the exit status is 1 only when an error remains, e.g. "1
  // problem found" or "3 problems found".
  int problems = 0;
  for (const auto& t : tables) {
    auto found = verifyTable(realFileSystem(), dir + t);
    auto idx = verifyIndex(realFileSystem(), dir + t);
    found.insert(found.end(), idx.begin(), idx.end());
    int errors = 0;
    for (const Problem& p : found) {
      std::printf("%s\n", cp1252ToUtf8(p.text()).c_str());
      if (!p.warning) ++errors;
    }
    if (!errors) std::printf("%s: ok (%s declared)\n", t.c_str(), codePageText(tableLanguageDriver(dir + t)).c_str());
    problems += errors;
  }
  if (problems) {
    std::printf("%d problem%s found\n", problems, problems == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

// Draws one text bar per tag: on a terminal it moves as the tag builds.
class TextRunner : public TaskRunner, public TaskProgress {
 public:
  // Resets the counters for each tag, so one runner serves every tag in turn, then runs the task
  // and draws a final line at the position actually reached.
  void run(const std::string& text, const std::string&, const std::function<void(TaskProgress&)>& task) override {
    text_ = text;
    total_ = position_ = 0;
    shown_ = -1;
    task(*this);
    // Where the job really got to: a failed tag does not show 100 %.
    draw(position_, true);
  }
  void setTotal(uint32_t t) override { total_ = t; }
  void setPosition(uint32_t p) override {
    position_ = p;
    // Off a terminal only the final line of each tag is printed, so logs hold no partial bars.
    if (tty_) draw(p, false);
  }
  bool cancelled() const override { return false; }

 private:
  void draw(uint32_t pos, bool last) {
    // The position is clamped to the total and widened to 64 bits so pos * 100 cannot wrap; a zero
    // total shows 100. With total 3 and position 2: 200 / 3 = 66 %, a bar of 13 '#' and 7 '.'.
    int pct = total_ ? static_cast<int>(uint64_t(std::min(pos, total_)) * 100 / total_) : 100;
    // Repeats of the same percentage are skipped; shown_ starting at -1 makes the first one draw.
    if (!last && pct == shown_) return;
    shown_ = pct;
    std::string bar(static_cast<size_t>(pct / 5), '#');
    bar.resize(20, '.');
    std::printf("%s%-24s [%s] %3d%%%s", tty_ ? "\r" : "", text_.c_str(), bar.c_str(), pct, last ? "\n" : "");
    std::fflush(stdout);
  }
  bool tty_ = isatty(1);
  std::string text_;
  uint32_t total_ = 0, position_ = 0;
  int shown_ = -1;
};

// The three main tables must exist before the lock is taken; reindex does not create them.
int cmdReindex(const std::string& dir) {
  Errors errors;
  WorkAreas wa;
  for (const char* t : {"maeart.dbf", "entradas.dbf", "salidas.dbf"}) {
    if (!wa.exists(dir + t)) {
      std::fprintf(stderr, "error: %s%s is missing (run zolmar-data init first)\n", dir.c_str(), t);
      return 1;
    }
  }
  DataFolderLock lock;
  if (!lockFolder(lock, dir)) return 1;
  TextRunner runner;
  if (!ZOL2000(wa, dir, runner) || errors.count) {
    std::fprintf(stderr, "error: the reindex did not complete; the program rebuilds the index files at its next start\n");
    return 1;
  }
  return 0;
}

int cmdDumpTag(const std::string& table, const std::string& name) {
  Errors errors;
  WorkAreas wa;
  wa.hideDeleted = false;
  if (!wa.use(table, "", true, true)) return 1;
  // A result of 0 means the name matched no tag; the tag object itself is then taken from the
  // first index file that holds it.
  int n = wa.cur().orderByName(name);
  if (n == 0) {
    std::fprintf(stderr, "error: no tag %s in the index file of %s\n", name.c_str(), table.c_str());
    return 1;
  }
  CdxTag* tag = nullptr;
  for (const auto& f : wa.cur().indexFiles())
    if (!tag) tag = f->findTag(name);
  std::printf("tag %s: %s (%c %d)\n", tag->name().c_str(), tag->keyExpr().c_str(), keyTypeLetter(tag->keyType()),
              tag->keyLength());
  tag->forEach([&](std::string_view key, uint32_t recno) {
    std::printf("%u \"%s\"\n", recno, cp1252ToUtf8(describeKey(key, tag->keyType())).c_str());
    return true;
  });
  return errors.count ? 1 : 0;
}

int cmdDump(const std::string& table) {
  Errors errors;
  WorkAreas wa;
  // Deleted records are not hidden, so every record is listed, a deleted one marked with " *"
  // after its number.
  wa.hideDeleted = false;
  if (!wa.use(table, "", true, true)) return 1;
  WorkArea& a = wa.cur();
  std::printf("table %s: %u records, %s declared (texts shown as Windows-1252)\n", a.table()->path().c_str(),
              a.recCount(), codePageText(a.table()->languageDriver()).c_str());
  for (int i = 1; i <= a.fieldCount(); ++i) {
    const FieldDesc* f = a.fieldDesc(i);
    std::printf("  %-10s %c %3d %d\n", f->name.c_str(), f->type, f->width, f->decimals);
  }
  for (a.goTop(); !a.eof(); a.skip()) {
    std::printf("%u%s", a.recNo(), a.deleted() ? " *" : "");
    for (int i = 1; i <= a.fieldCount(); ++i) {
      const FieldDesc* f = a.fieldDesc(i);
      Value v = a.get(i);
      std::string s;
      // Each value is printed by kind: texts converted from Windows-1252 to UTF-8 and quoted,
      // numbers with the field's decimals, an empty date as "-", logicals as .T. or .F.
      switch (v.kind()) {
        case ValueKind::Text: s = "\"" + cp1252ToUtf8(v.text()) + "\""; break;
        case ValueKind::Number: s = plainDecimal(v.number(), f->decimals); break;
        case ValueKind::Date: s = v.date().isEmpty() ? "-" : v.date().toText(); break;
        case ValueKind::Logical: s = v.logical() ? ".T." : ".F."; break;
        default: s = "nil";
      }
      std::printf(" %s=%s", f->name.c_str(), s.c_str());
    }
    std::printf("\n");
  }
  return errors.count ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "init") return cmdInit(folderArg(argc, argv));
  if (cmd == "demo") return cmdDemo(folderArg(argc, argv));
  if (cmd == "check") return cmdCheck(folderArg(argc, argv));
  if (cmd == "reindex") return cmdReindex(folderArg(argc, argv));
  if (cmd == "dump" && argc >= 3) {
    std::string t = argv[2];
    // A bare table name is looked up in the default data folder, so "maeart.dbf" becomes
    // defaultDataPath() + "maeart.dbf"; a name with a '/' is used as given.
    if (t.find('/') == std::string::npos) t = defaultDataPath() + t;
    // Only `dump TABLE` or `dump TABLE --tag NAME` is accepted; any other count prints the usage.
    if (argc == 5 && std::string(argv[3]) == "--tag") return cmdDumpTag(t, argv[4]);
    if (argc != 3) return usage();
    return cmdDump(t);
  }
  return usage();
}
