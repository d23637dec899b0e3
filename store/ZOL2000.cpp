#include "ZOL2000.h"

#include "store/data_lock.h"

namespace zol {

namespace {
const char* const kTitle = "Espere un Momento";
}

bool buildTagWithMeter(WorkArea& area, TaskProgress& meter, const std::string& keyExpr, const std::string& tag,
                       const std::string& indexPath) {
  const uint32_t total = area.recCount();
  meter.setTotal(total);
  area.setOrder(0);
  area.setOrderCondition(
      [&meter, total](uint32_t scanned) {
        // The last step waits for the tag to be written.
        meter.setPosition(scanned < total ? scanned : total - 1);
        return !meter.cancelled();
      },
      0);
  if (!area.createTag(tag, keyExpr, "", indexPath)) return false;
  meter.setPosition(total);
  return true;
}

bool indexFileMissing(WorkAreas& wa, const std::string& dataPath) {
  for (const char* f : {"maeart.cdx", "entradas.cdx", "salidas.cdx"})
    if (!wa.fs().exists(resolveInDir(dataPath, f))) return true;
  return false;
}

bool ZOL2000(WorkAreas& wa, const std::string& path, TaskRunner& runner) {
  wa.closeAll();
  // Every index file is made anew from its table: what made them suspect
  // is gone once this run ends without a failure.
  clearIndexesSuspect();
  struct Tag { const char* text; const char* name; const char* key; };
  struct Table { const char* name; Tag tags[2]; };
  // The blanks before the hyphens line the meter texts up.
  const Table tables[] = {
      {"entradas",
       {{"ENTRADAS.CDX - (ENT01)", "ent01", "dtos(fecha)+str(articulo,6)"},
        {"ENTRADAS.CDX - (ENT02)", "ent02", "str(articulo,6)+dtos(fecha)"}}},
      {"salidas",
       {{"SALIDAS.CDX  - (SAL01)", "sal01", "dtos(fecha)+str(articulo,6)"},
        {"SALIDAS.CDX  - (SAL02)", "sal02", "str(articulo,6)+dtos(fecha)"}}},
      {"maeart",
       {{"MAEART.CDX   - (ART01)", "art01", "articulo"}, {"MAEART.CDX   - (ART02)", "art02", "nombre"}}},
  };
  FileSystem& fs = wa.fs();
  bool ok = true;
  for (const Table& t : tables) {
    // The old index file stays closed: it is replaced, not read, and may be
    // the damaged file this run is to mend.
    if (!wa.use(path + t.name, "", false, false, false)) {  // reported by the error handler
      ok = false;
      continue;
    }
    // From here the table is locked, so its index file is ours to replace.
    WorkArea& area = wa.cur();
    const std::string cdx = resolveInDir(path, std::string(t.name) + ".cdx");
    const std::string tmp = cdx + ".tmp";
    if (fs.exists(tmp)) fs.remove(tmp);
    bool built = area.pack();
    for (const Tag& g : t.tags) {
      if (!built) break;
      runner.run(g.text, kTitle,
                 [&](TaskProgress& meter) { built = buildTagWithMeter(area, meter, g.key, g.name, tmp); });
    }
    built = area.closeIndexes() && built;
    if (built && fs.rename(tmp, cdx)) {
      std::string dir, file;
      splitPath(cdx, dir, file);
      fs.syncDir(dir);
    } else {
      // No index file rather than a partial or stale one: the next start
      // rebuilds a missing one.
      built = false;
      fs.remove(tmp);
      if (fs.exists(cdx)) fs.remove(cdx);
    }
    area.close();
    ok = ok && built;
  }
  wa.closeAll();
  if (!ok) markIndexesSuspect();
  return ok;
}

}  // namespace zol
