#pragma once
// What the listing benchmarks share: clocks, CPU and memory readings, a
// hardware shop's article master generated from a fixed seed, the set-up of
// a listing run (folders, page files, the built-in PDF printer), and the
// watchers that note when the preview, a wait window or a notice shows and
// answer them as a user would.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zol {
class TDialog;
class WorkAreas;
}  // namespace zol

namespace zol::bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t);
double msBetween(Clock::time_point a, Clock::time_point b);
double median(std::vector<double> v);
double minOf(const std::vector<double>& v);
double maxOf(const std::vector<double>& v);

// CPU time of the calling thread (the GUI thread, where a listing runs), ms.
double threadCpuMs();
// Process CPU time, all threads, user + system, ms.
double cpuMs();
// A line of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMb(const char* key);
// Makes the current RSS the new peak, so VmHWM afterwards is what came since.
bool resetPeakRss();
// Bytes the program holds from malloc now (what it freed not counted), in MB.
double heapInUseMb();
double loadAverage();

// ---- the data folder ------------------------------------------------------

// An article of the generated master, as the movements need it.
struct MasterArticle {
  int code;
  int64_t costCents, saleCents;
  bool byMeasure;  // sold by the kilo or the metre: quantities with decimals
};

// The four tables in `dir` (which ends with a separator), empty, and the
// settings record that says the index files are up to date.
bool prepareDataFolder(WorkAreas& wa, const std::string& dir);
// Appends `count` articles to the master of `dir` (fixed seed: the same
// master every time), committed and closed; `out` gets them in code order.
bool writeArticleMaster(WorkAreas& wa, const std::string& dir, int count, std::vector<MasterArticle>* out = nullptr);
// Builds the three index files as the program does (ZOL2000). All areas closed.
bool reindexDataFolder(WorkAreas& wa, const std::string& dir);

// ---- the run ----------------------------------------------------------------

// The folders of a run under `work`: the data, the page files (TEMP) and the
// sheets (the current folder).
struct ListingFolders {
  QString data, pages, sheet;
};

// After the QApplication: the program's settings, fonts and resource modules,
// the folders made, TEMP and the current folder set, the launcher recording
// instead of opening, and the built-in PDF printer selected. False (told on
// stderr) when something is missing.
bool setUpListingRun(const QTemporaryDir& work, ListingFolders& folders);

// This program's own file, to start it again for a part of the work.
std::string selfPath();

// Sum of the sizes of the files in `dir`, and their number.
std::pair<int, qint64> filesIn(const QString& dir);

// Watches the application for the preview: when it shows, counts the page
// files and takes the readings; when its page has painted, closes it (it is
// shown for at most two seconds when no paint comes).
class PreviewWatch : public QObject {
 public:
  explicit PreviewWatch(QString pageDir);
  ~PreviewWatch() override;

  Clock::time_point shownAt{}, paintedAt{}, closedAt{};
  bool shown = false, painted = false;
  int pageFiles = 0;
  qint64 pageBytes = 0;
  double peakAtShowMb = 0, heapAtShowMb = 0, cpuAtShowMs = 0, threadCpuAtShowMs = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QString pageDir_;
  QPointer<QWidget> preview_;
};

// Answers the next message box (the sheet's "rows left out" notice) as soon
// as it shows, noting when that was and what it said.
class NoticeWatch : public QObject {
 public:
  NoticeWatch();
  ~NoticeWatch() override;

  Clock::time_point shownAt{};
  bool shown = false;
  QString text, title;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

// Notes when each wait window ("Aguarde Un Momento...") shows, with its text.
class WaitWatch : public QObject {
 public:
  WaitWatch();
  ~WaitWatch() override;

  std::vector<std::pair<QString, Clock::time_point>> shown;
  // When the wait window with `text` first showed; {} when it did not.
  Clock::time_point at(const QString& text) const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

// Runs `step` with the next visible dialog of template `name`.
void onDialog(const std::string& name, std::function<void(TDialog&)> step);
// A mouse click on control `id` (on a radio button's mark).
void click(TDialog& d, int id);
// Types `keys` into entry field `id` from its first position and leaves the
// field with Tab, as a user does.
void typeInto(TDialog& d, int id, const QString& keys);

}  // namespace zol::bench
