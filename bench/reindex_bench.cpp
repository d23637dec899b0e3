// The reindex as the user meets it: the real meter boxes on a real X display
// (run under xvfb-run), against the same work with no window at all.
//
//   reindex_bench menu  <folder> <runs>   "Reordenamiento de Archivos" from the menu
//   reindex_bench daily <folder> <runs>   the start-up checks with the Daily reindex due
//   reindex_bench quiet <folder> <runs>   the engine's reindex without meters
//
// Prints one line per run and the median, in milliseconds.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/globals.h"
#include "shell/meter_runner.h"
#include "shell/screen_registry.h"
#include "shell/startup.h"
#include "store/ZOL2000.h"
#include "ui/resources.h"

using namespace zol;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: reindex_bench menu|daily|quiet <folder> <runs>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string what = argv[1];
  const std::string dir = std::filesystem::absolute(argv[2]).string() + "/";
  const int runs = std::max(1, std::atoi(argv[3]));
  initGlobals();
  createFonts();
  Resources::use("PREV32SP.DLL");
  Resources::use("ZOL0000.DLL");
  WPATH = dir;
  registerScreens();
  MeterRunner meters;
  StartupUi ui = guiStartupUi(meters);
  ui.info = [](const std::string&, const std::string&) {};  // the box waits for a user: not timed

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    WorkAreas& wa = workAreas();
    const auto t = Clock::now();
    if (what == "menu") {
      ScreenRegistry::run("ZOL2000");
    } else if (what == "daily") {
      XINDEXA = "S";
      XFECINDEX = Date::today().addDays(-1);
      checkData(wa, dir, ui, Date::today());
    } else {
      QuietRunner quiet;
      ZOL2000(wa, dir, quiet);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    std::printf("run %d: %.1f ms\n", i + 1, ms.back());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s median: %.1f ms\n", what.c_str(), ms[ms.size() / 2]);
  workAreas().closeAll();
  return 0;
}
