#pragma once
// Printing to a real CUPS queue in tests: the cups-pdf queue ZolmarPDF that
// scripts/cups-test-queue.sh sets up, and the PDF files cups-pdf writes for
// its jobs. Tests that print skip when cupsQueueReady() says no.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_support.h"

namespace zol::test {

inline constexpr const char* kCupsQueue = "ZolmarPDF";

namespace cups_detail {

// Runs lpstat with C messages and returns what it printed, errors included.
inline std::string lpstat(const std::string& args, int* rc = nullptr) {
  std::string out;
  int status = run("LC_ALL=C lpstat " + args + " 2>&1", &out);
  if (rc) *rc = status;
  return out;
}

inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The title as cups-pdf puts it into a file name: every byte other than a
// letter, a digit or - _ . + becomes _, and no _ leads or trails.
inline std::string cupsPdfTitle(const std::string& title) {
  std::string s;
  for (unsigned char c : title) s += std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '+' ? char(c) : '_';
  size_t b = s.find_first_not_of('_');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of('_') - b + 1);
}

// Splits off the job label cups-pdf adds ("job_12-title" or "title-job_12");
// returns the job id, or -1 when the name has none.
inline int splitJobLabel(std::string& stem) {
  auto digits = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (stem.rfind("job_", 0) == 0) {
    size_t dash = stem.find('-');
    std::string id = stem.substr(4, dash == std::string::npos ? std::string::npos : dash - 4);
    if (digits(id) && dash != std::string::npos) {
      stem.erase(0, dash + 1);
      return std::stoi(id);
    }
  }
  size_t at = stem.rfind("-job_");
  if (at != std::string::npos && digits(stem.substr(at + 5))) {
    int id = std::stoi(stem.substr(at + 5));
    stem.erase(at);
    return id;
  }
  return -1;
}

}  // namespace cups_detail

// Whether cups-pdf named this file after a job titled `title`; sets *jobId
// from the name's job label (-1 without one). The queue has cups-pdf cut
// titles to 64 characters, so a 64-character name may stand for a longer one.
inline bool cupsPdfNameMatches(const std::string& fileName, const std::string& title, int* jobId = nullptr) {
  if (jobId) *jobId = -1;
  if (fileName.size() <= 4 || fileName.compare(fileName.size() - 4, 4, ".pdf") != 0) return false;
  std::string stem = fileName.substr(0, fileName.size() - 4);
  int id = cups_detail::splitJobLabel(stem);
  std::string want = cups_detail::cupsPdfTitle(title);
  if (want.empty()) return false;
  bool match = stem == want || (stem.size() == 64 && want.size() > 64 && want.compare(0, 64, stem) == 0);
  if (match && jobId) *jobId = id;
  return match;
}

// Whether the scheduler runs and the queue is a cups-pdf queue that is
// enabled and accepting jobs; otherwise says why in *why.
inline bool cupsQueueReady(std::string* why) {
  auto no = [&](const std::string& reason) {
    if (why) *why = reason + " (scripts/cups-test-queue.sh sets it up)";
    return false;
  };
  const std::string q = kCupsQueue;
  int rc = 0;
  std::string out = cups_detail::lpstat("-r", &rc);
  if (rc == 127) return no("lpstat is not installed");
  if (!cups_detail::contains(out, "scheduler is running")) return no("the CUPS scheduler is not running");
  out = cups_detail::lpstat("-v " + q, &rc);
  if (rc != 0) return no("there is no CUPS queue " + q);
  if (!cups_detail::contains(out, ": cups-pdf:/")) return no("queue " + q + " does not print to cups-pdf");
  out = cups_detail::lpstat("-p " + q);
  if (!cups_detail::contains(out, " enabled ")) return no("queue " + q + " is disabled");
  out = cups_detail::lpstat("-a " + q);
  if (!cups_detail::contains(out, q + " accepting")) return no("queue " + q + " does not accept jobs");
  if (why) why->clear();
  return true;
}

// The folder where cups-pdf puts this user's PDFs from the queue: the Out
// setting of the queue's own cups-pdf-<name>.conf (for a device
// cups-pdf:/<name>) or of cups-pdf.conf, with ${USER} and ${HOME} filled in.
inline std::string cupsPdfOutputDir() {
  std::string device = cups_detail::lpstat("-v " + std::string(kCupsQueue));
  std::string name;
  size_t at = device.find("cups-pdf:/");
  if (at != std::string::npos) {
    name = device.substr(at + 10);
    name.erase(std::find_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); }), name.end());
  }
  std::string conf = name.empty() ? "/etc/cups/cups-pdf.conf" : "/etc/cups/cups-pdf-" + name + ".conf";
  std::string out = "/var/spool/cups-pdf/${USER}";  // cups-pdf's own default
  std::ifstream in(conf);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Out ", 0) == 0 || line.rfind("Out\t", 0) == 0) {
      out = line.substr(4);
      out.erase(0, out.find_first_not_of(" \t"));
      out.erase(out.find_last_not_of(" \t\r") + 1);
    }
  }
  const passwd* pw = getpwuid(geteuid());
  auto fill = [&](const std::string& key, const std::string& value) {
    for (size_t p; (p = out.find(key)) != std::string::npos;) out.replace(p, key.size(), value);
  };
  fill("${USER}", pw ? pw->pw_name : "");
  fill("${HOME}", pw ? pw->pw_dir : "");
  return out;
}

// Waits for the PDF cups-pdf writes for the job titled `title` (give each job
// a title no other job has) and returns its path once the job is completed,
// or "" when none came within the timeout. Of several matching files the one
// of the latest job wins.
inline std::string waitForCupsPdf(const std::string& title, std::chrono::seconds timeout) {
  namespace fs = std::filesystem;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string dir = cupsPdfOutputDir();
  std::string last;
  std::uintmax_t lastSize = 0;
  for (;;) {
    std::string best;
    int bestId = -2;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      int id;
      if (it->is_regular_file(ec) && cupsPdfNameMatches(it->path().filename().string(), title, &id) && id > bestId) {
        best = it->path().string();
        bestId = id;
      }
    }
    if (!best.empty()) {
      // cups-pdf writes the file in place; the job completes once it is done.
      std::uintmax_t size = fs::file_size(best, ec);
      if (bestId >= 0) {
        std::string pending = cups_detail::lpstat("-W not-completed -o " + std::string(kCupsQueue));
        if (!cups_detail::contains(pending, std::string(kCupsQueue) + "-" + std::to_string(bestId) + " ")) return best;
      } else if (best == last && size == lastSize && size > 0) {
        return best;  // no job id in the name: a size that holds still
      }
      last = best;
      lastSize = size;
    }
    if (std::chrono::steady_clock::now() >= deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace zol::test
