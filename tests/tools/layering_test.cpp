// The product's folders build on each other one way only: each folder includes
// its own headers and those of the folders below it, never those above it or
// beside it, and the engine folders stay free of Qt.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace zol {
namespace {

namespace fs = std::filesystem;

// Levels, lower first. Folders on one level never include each other. Tools
// and benchmarks sit on top.
const std::map<std::string, int> kLevel = {
    {"core", 0},   {"store", 1},  {"xls", 1},     {"ui", 2},    {"browse", 3}, {"chart", 3},
    {"report", 3}, {"screens", 4}, {"shell", 5}, {"tools", 6}, {"bench", 6},
};
// Tools and benchmarks may include anything, and nothing includes them: they
// are not checked themselves.
const std::set<std::string> kUnchecked = {"tools", "bench"};
// The engine folders build and test without Qt.
const std::set<std::string> kNoQt = {"core", "store", "xls"};
// Every include allowed against the levels, as {including folder, header}.
// The globals live with the shell but the screens read and set them.
const std::set<std::pair<std::string, std::string>> kAllowed = {
    {"screens", "shell/globals.h"},
};

struct Scan {
  std::vector<std::string> violations;  // "folder/file.cpp:12: what is wrong"
  std::map<std::string, int> files;     // files read per folder
};

bool skippedDir(const fs::path& dir) {
  std::string n = dir.filename().string();
  return n.empty() || n[0] == '.' || n.starts_with("build") || n == "CMakeFiles" || n.ends_with("_autogen");
}

bool sourceFile(const fs::path& p) {
  std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".cc";
}

// The header an include names, counted from the source root, when it lies in
// a product folder; "" otherwise. Paths count from the root first, as the
// build's include path does; a relative one is resolved against the file.
fs::path includedHeader(const fs::path& root, const fs::path& file, const std::string& inc) {
  for (fs::path p : {fs::path(inc).lexically_normal(),
                     (file.parent_path() / inc).lexically_normal().lexically_relative(root)}) {
    if (!p.empty() && kLevel.count(p.begin()->string())) return p;
  }
  return {};
}

// The delimiter ('<' or '"') and the path of an #include line; false for any
// other line.
bool parseInclude(const std::string& line, char* delim, std::string* path) {
  auto skipSpace = [&](size_t i) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i;
  };
  size_t i = skipSpace(0);
  if (i >= line.size() || line[i] != '#') return false;
  i = skipSpace(i + 1);
  if (line.compare(i, 7, "include") != 0) return false;
  i = skipSpace(i + 7);
  if (i >= line.size() || (line[i] != '<' && line[i] != '"')) return false;
  *delim = line[i];
  size_t end = line.find(*delim == '<' ? '>' : '"', i + 1);
  if (end == std::string::npos) return false;
  *path = line.substr(i + 1, end - i - 1);
  return true;
}

void checkFile(const fs::path& root, const std::string& folder, const fs::path& file, Scan& scan) {
  std::ifstream in(file);
  std::string line;
  std::string where = file.lexically_relative(root).string();
  for (int no = 1; std::getline(in, line); ++no) {
    char delim;
    std::string inc;
    if (!parseInclude(line, &delim, &inc)) continue;
    auto fail = [&](const std::string& why) {
      scan.violations.push_back(where + ":" + std::to_string(no) + ": " + folder + " includes " + inc + " (" + why + ")");
    };
    if (delim == '<' && inc.size() > 1 && inc[0] == 'Q' && std::isalpha(static_cast<unsigned char>(inc[1])) &&
        kNoQt.count(folder)) {
      fail("Qt in a folder without Qt");
      continue;
    }
    fs::path header = includedHeader(root, file, inc);
    if (header.empty()) continue;
    std::string to = header.begin()->string();
    if (to == folder || kAllowed.count({folder, header.string()})) continue;
    int from = kLevel.at(folder), at = kLevel.at(to);
    if (at > from) fail("a folder above it");
    if (at == from) fail("a folder beside it");
  }
}

Scan checkLayering(fs::path root) {
  root = root.lexically_normal();
  if (!root.has_filename()) root = root.parent_path();
  Scan scan;
  for (const auto& [folder, level] : kLevel) {
    fs::path dir = root / folder;
    if (kUnchecked.count(folder) || !fs::is_directory(dir)) continue;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && skippedDir(it->path())) {
        it.disable_recursion_pending();
      } else if (it->is_regular_file() && sourceFile(it->path())) {
        ++scan.files[folder];
        checkFile(root, folder, it->path(), scan);
      }
    }
  }
  return scan;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "\n  " + l;
  return s;
}

TEST(Layering, SourceTreeIncludesOnlyDownward) {
  Scan scan = checkLayering(ZOL_SOURCE_DIR);
  // A wrong root would scan nothing and pass.
  for (const char* folder : {"core", "store", "xls", "ui", "screens", "shell"}) {
    EXPECT_GT(scan.files[folder], 0) << "no sources read in " << folder;
  }
  EXPECT_TRUE(scan.violations.empty()) << "includes against the layering:" << joined(scan.violations);
}

TEST(Layering, CheckerFlagsEachKindOfBadInclude) {
  struct Case {
    const char* file;
    const char* text;
    int badLine;  // 0: the file is fine
  };
  const Case cases[] = {
      // Fine: own folder, folders below, Qt above the engine, the globals
      // for screens, and anything in tools or in generated folders.
      {"core/a.h", "#include <string>\n#include \"date.h\"\n", 0},
      {"store/s.cpp", "#include \"core/a.h\"\n#include \"store/s.h\"\n", 0},
      {"ui/u.cpp", "#include <QWidget>\n#include \"store/s.h\"\n#include \"xls/x.h\"\n", 0},
      {"ui/v.cpp", "// #include \"shell/main_window.h\"\n", 0},
      {"screens/g.cpp", "#include \"shell/globals.h\"\n#include \"report/pdf_export.h\"\n", 0},
      {"screens/sub/g.cpp", "#include \"../../shell/globals.h\"\n", 0},
      {"tools/t.cpp", "#include <QWidget>\n#include \"shell/main_window.h\"\n", 0},
      {"core/build-asan/q.h", "#include <QString>\n", 0},
      {"ui/ui_autogen/moc.cpp", "#include \"shell/main_window.h\"\n", 0},
      // Bad.
      {"core/b.cpp", "#include <cstdio>\n#include <QString>\n", 2},
      {"xls/e.cpp", "  #  include <QtCore/QFile>\n", 1},
      {"core/c.h", "#include \"store/table.h\"\n", 1},
      {"store/d.cpp", "#include \"core/a.h\"\n#include \"xls/reader.h\"\n", 2},
      {"browse/f.cpp", "#include \"report/pdf_export.h\"\n", 1},
      {"chart/h.cpp", "#include \"browse/grid.h\"\n", 1},
      {"ui/w.cpp", "#include \"shell/globals.h\"\n", 1},
      {"screens/i.cpp", "#include \"shell/globals.h\"\n#include \"shell/main_window.h\"\n", 2},
      {"ui/sub/j.cpp", "#include \"../../screens/k.h\"\n", 1},
      {"report/k.cpp", "#include \"tools/fake.h\"\n", 1},
  };
  test::TempDir dir;
  std::set<std::string> expected;
  for (const Case& c : cases) {
    fs::path p = fs::path(dir.path()) / c.file;
    fs::create_directories(p.parent_path());
    test::writeFile(p.string(), c.text);
    if (c.badLine) expected.insert(std::string(c.file) + ":" + std::to_string(c.badLine));
  }

  Scan scan = checkLayering(dir.path());
  std::set<std::string> found;
  for (const auto& v : scan.violations) found.insert(v.substr(0, v.find(": ")));
  EXPECT_EQ(found, expected) << joined(scan.violations);
  EXPECT_EQ(scan.violations.size(), expected.size()) << joined(scan.violations);
}

}  // namespace
}  // namespace zol
