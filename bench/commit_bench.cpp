// What one screen-level save costs: the registers' add dialog appends a
// movement, writes its fields and commits, once per accepted dialog.
//   zol-bench-commit DIR [N]   open DIR/entradas with its index file (both
//                              tags live), then N times (default 200)
//                              appendBlank + 7 puts + WorkArea::commit();
//                              prints the mean, median and max wall time of
//                              one such save in milliseconds.
// Appends to the table it is given: run it on a copy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_data.h"
#include "core/error_event.h"
#include "store/work_area.h"

using namespace zol;
using namespace zol::bench;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zol-bench-commit DIR [N]\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  const int n = argc > 2 ? std::atoi(argv[2]) : 200;
  setErrorHandler([](const ErrorEvent& e) {
    std::fprintf(stderr, "zol-bench-commit: %s\n", e.messageLine().c_str());
    std::exit(1);
    return false;
  });
  WorkAreas wa;
  if (!wa.use(dir + "entradas")) return 1;
  WorkArea& a = wa.cur();
  if (a.orderCount() != 2) {
    std::fprintf(stderr, "zol-bench-commit: entradas has %d tags, expected 2\n", a.orderCount());
    return 1;
  }
  a.setOrder(1);  // the registers browse by date
  const int fecha = a.fieldPos("fecha"), articulo = a.fieldPos("articulo"), cantidad = a.fieldPos("cantidad"),
            preUni = a.fieldPos("pre_uni"), importe = a.fieldPos("importe"), texto = a.fieldPos("texto"),
            marca = a.fieldPos("marca");
  MovementSource src(static_cast<uint32_t>(n));
  Movement m;
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(n));
  using Clock = std::chrono::steady_clock;
  while (src.next(m)) {
    auto t0 = Clock::now();
    if (!a.appendBlank()) return 1;
    a.put(fecha, m.fecha);
    a.put(articulo, m.articulo);
    a.put(cantidad, m.cantidad);
    a.put(preUni, m.preUni);
    a.put(importe, m.importe);
    a.put(texto, Value(std::move(m.texto)));
    a.put(marca, m.marca);
    if (!a.commit()) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const uint32_t records = a.recCount();
  wa.closeAll();
  double sum = 0;
  for (double v : ms) sum += v;
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("commits %zu records %u mean_ms %.3f median_ms %.3f max_ms %.3f\n", ms.size(), records,
              sum / static_cast<double>(ms.size()), sorted[sorted.size() / 2], sorted.back());
  return 0;
}
