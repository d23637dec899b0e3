#include "ZOL2000.h"

#include "store/data_lock.h"
#include "store/data_tables.h"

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

std::string incompleteIndexText(const std::vector<std::string>& files) {
  std::string names;
  for (size_t i = 0; i < files.size(); ++i) names += (i == 0 ? "" : i + 1 == files.size() ? " y " : ", ") + files[i];
  const bool one = files.size() == 1;
  return std::string("Se canceló la reconstrucción de ") + names +
         ".\nHasta el próximo \"Reordenamiento de Archivos\" " + (one ? "ese índice está incompleto" : "esos índices están incompletos") +
         ": algunos movimientos y artículos pueden no verse o verse sin nombre.\n"
         "Los datos no se perdieron. Al iniciar el programa la próxima vez " +
         (one ? "el índice se reconstruye" : "los índices se reconstruyen") + " automáticamente.";
}

bool ZOL2000(WorkAreas& wa, const std::string& path, TaskRunner& runner, std::vector<std::string>* cancelled) {
  wa.closeAll();
  // Every index file is made anew from its table: what made them suspect
  // or incomplete is gone once this run ends without a failure.
  clearIndexesSuspect();
  clearIncompleteIndexes();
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
    bool cut = false;
    for (const Tag& g : t.tags) {
      if (!built) break;
      runner.run(g.text, kTitle, [&](TaskProgress& meter) {
        built = buildTagWithMeter(area, meter, g.key, g.name, tmp);
        cut = cut || meter.cancelled();
      });
    }
    built = area.closeIndexes() && built;
    if (built && fs.rename(tmp, cdx)) {
      std::string dir, file;
      splitPath(cdx, dir, file);
      fs.syncDir(dir);
      if (cut) {
        markIndexIncomplete(cdx);
        if (cancelled) cancelled->push_back(shownFileName(t.name, ".cdx"));
      }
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
