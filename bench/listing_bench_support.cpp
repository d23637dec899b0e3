/*
 * Supports the listing benchmarks with timing and memory probes read from the thread and process
 * clocks, /proc and the C library, with a seeded generator that fills the article master, and with
 * Qt event filters and helpers that drive and observe dialogs unattended. A run first calls
 * setUpListingRun to load globals, fonts and resources, make the work folders and select the PDF
 * printer. prepareDataFolder then creates the tables and a settings record, writeArticleMaster
 * fills the articles, and reindexDataFolder runs ZOL2000 over the folder. While a listing runs,
 * onDialog, click and typeInto answer its dialogs, and PreviewWatch, NoticeWatch and WaitWatch
 * stamp when windows appear.
 */
#include "listing_bench_support.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bench_data.h"
#include "core/launcher.h"
#include "report/printer.h"
#include "report/printer_backend.h"
#include "shell/globals.h"
#include "store/ZOL2000.h"
#include "store/data_tables.h"
#include "store/task_progress.h"
#include "ui/dialog.h"
#include "ui/resources.h"

namespace zol::bench {

// Fractional milliseconds from t to now, so sub-millisecond steps still register.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
// Gives b minus a, which is negative when b comes before a.
double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes a copy so sorting leaves the caller's vector in order; an empty vector gives 0, and an
// even count averages the two middle values, e.g. {1,3,5,7} gives (3+5)/2 = 4.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
// An empty vector gives 0 rather than dereferencing an end iterator.
double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// CPU time of the calling thread only, so work done by other threads of the process is not counted
// here.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// User plus system CPU of the whole process, all threads together; e.g. 1 s 200000 us user and 0 s
// 300000 us system give 1000 + 500 = 1500 ms.
double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Finds the line "key: value kB" and converts kB to MB by dividing by 1024, so "VmHWM: 204800 kB"
// gives 200. The colon must follow the key directly so a longer key sharing the prefix is not
// taken; a missing key or unreadable file gives 0.
double statusMb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::atof(line.c_str() + n + 1) / 1024.0;
  return 0;
}

// Writing 5 to clear_refs resets the kernel's peak resident size, so a later VmHWM reading covers
// only what happens after this call; false means the write did not go through.
bool resetPeakRss() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  f.flush();
  return static_cast<bool>(f);
}

// Bytes allocated from the arenas plus bytes in mmapped blocks, divided by 1e6, so unlike statusMb
// these are decimal megabytes.
double heapInUseMb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1e6;
}

// First field of /proc/loadavg, the one-minute load average; 0 when the file cannot be read.
double loadAverage() {
  std::ifstream f("/proc/loadavg");
  double l = 0;
  f >> l;
  return l;
}


// ---- the article master ----------------------------------------------------

namespace {

// What a hardware shop sells: a kind of article, what tells its variants apart
// and the sizes it comes in, with a typical cost range in cents. Names as typed
// on the shop's keyboard: upper case, Windows-1252.
struct Kind {
  // Joined with a variant and a size, separated by spaces, to form the start of an article name.
  const char* name;
  std::vector<const char*> variants;
  std::vector<const char*> sizes;
  // Inclusive bounds in cents for the drawn cost, e.g. 3 to 90 for nuts gives 88 possible costs.
  int costFrom, costTo;
  bool byMeasure;  // sold by the kilo or the metre: stock with decimals
};

// clang-format off
const std::vector<Kind>& kinds() {
  // Built once on the first call and returned by reference afterwards, so names drawn from it stay
  // stable.
  static const std::vector<Kind> k = {
      {"TORNILLO AUTOPERFORANTE", {"CINCADO", "PAVONADO", "INOX", "C/ARANDELA"}, {"8X1/2", "8X3/4", "10X1", "10X1 1/2", "12X2", "14X3"}, 3, 60, false},
      {"TORNILLO PARA MADERA", {"CAB. PLANA", "CAB. REDONDA", "BICROMATADO", "INOX"}, {"3X16", "3.5X25", "4X40", "5X50", "6X60", "6X80"}, 2, 40, false},
      {"TORNILLO MADERA-METAL", {"PHILLIPS", "TORX", "CINCADO"}, {"3.5X30", "4X35", "4.5X45", "5X70"}, 3, 45, false},
      {"BUL\xD3N CABEZA HEXAGONAL", {"G2", "G5", "G8", "INOX"}, {"1/4X1", "5/16X2", "3/8X3", "1/2X4", "M8X40", "M10X60"}, 20, 400, false},
      {"TUERCA HEXAGONAL", {"CINCADA", "INOX", "AUTOFRENANTE", "LAT\xD3N"}, {"1/4", "5/16", "3/8", "1/2", "M6", "M8", "M10"}, 3, 90, false},
      {"ARANDELA", {"PLANA", "GROWER", "DENTADA", "DE GOMA"}, {"1/4", "5/16", "3/8", "1/2", "M6", "M8"}, 1, 25, false},
      {"CLAVO", {"PUNTA PARIS", "CABEZA PERDIDA", "ESPIRALADO", "DE ACERO"}, {"1\"", "1 1/2\"", "2\"", "2 1/2\"", "3\"", "4\""}, 150, 600, true},
      {"TACO FISCHER", {"NYLON", "C/TORNILLO", "PARA DURLOCK", "MARIPOSA"}, {"N\xBA 5", "N\xBA 6", "N\xBA 8", "N\xBA 10", "N\xBA 12"}, 2, 80, false},
      {"LLAVE COMBINADA", {"CROMO VANADIO", "ACODADA", "CON CRIQUE"}, {"8 MM", "10 MM", "11 MM", "13 MM", "17 MM", "19 MM", "22 MM"}, 250, 2400, false},
      {"LLAVE FRANCESA", {"CROMADA", "PAVONADA", "MANGO GOMA"}, {"6\"", "8\"", "10\"", "12\"", "15\""}, 700, 4200, false},
      {"LLAVE DE TUBO", {"ENCASTRE 1/2\"", "ENCASTRE 1/4\"", "LARGA"}, {"10 MM", "13 MM", "17 MM", "19 MM", "24 MM"}, 200, 1500, false},
      {"JUEGO DE LLAVES ALLEN", {"MILIM\xC9TRICAS", "EN PULGADAS", "TORX", "CON SOPORTE"}, {"9 PIEZAS", "10 PIEZAS", "13 PIEZAS"}, 300, 2500, false},
      {"DESTORNILLADOR", {"PHILLIPS", "PALETA", "TORX", "AISLADO 1000 V", "BUSCAPOLO"}, {"PH0", "PH1", "PH2", "3 MM", "5 MM", "6 MM", "8 MM"}, 150, 1800, false},
      {"MARTILLO", {"CARPINTERO", "GALP\xD3N", "BOLITA", "DE GOMA", "MACETA"}, {"8 OZ", "16 OZ", "20 OZ", "1 KG", "2 KG"}, 600, 5200, false},
      {"PINZA", {"UNIVERSAL", "PICO LORO", "DE PUNTA", "PELACABLES", "PRESI\xD3N"}, {"6\"", "7\"", "8\"", "10\""}, 500, 3800, false},
      {"ALICATE", {"CORTE OBLICUO", "CORTE FRONTAL", "DE ELECTRICISTA"}, {"5\"", "6\"", "7\""}, 500, 3000, false},
      {"CINTA M\xC9TRICA", {"ACERO", "FIBRA DE VIDRIO", "CON FRENO", "ENGOMADA"}, {"3 M", "5 M", "8 M", "10 M", "30 M"}, 250, 3500, false},
      {"NIVEL", {"DE ALUMINIO", "MAGN\xC9TICO", "DE BURBUJA", "TORPEDO"}, {"23 CM", "30 CM", "40 CM", "60 CM", "100 CM"}, 400, 6000, false},
      {"CANDADO", {"BRONCE", "ACERO", "ARCO LARGO", "COMBINACI\xD3N", "LAMINADO"}, {"20 MM", "30 MM", "40 MM", "50 MM", "60 MM"}, 300, 4500, false},
      {"BISAGRA", {"PUERTA", "MUNICI\xD3N", "CAZOLETA", "PIANO", "OCULTA"}, {"2\"", "2 1/2\"", "3\"", "3 1/2\"", "4\"", "35 MM"}, 60, 900, false},
      {"CERRADURA", {"EXTERIOR", "INTERIOR", "DE SEGURIDAD", "PARA PORT\xD3N", "DE EMBUTIR"}, {"DOBLE PALETA", "DOS VUELTAS", "CILINDRO 60 MM", "CILINDRO 70 MM"}, 900, 9000, false},
      {"PINTURA L\xC1TEX", {"INTERIOR BLANCO", "EXTERIOR BLANCO", "ANTIHONGOS", "CIELORRASO", "COLOR"}, {"1 L", "4 L", "10 L", "20 L"}, 450, 9500, false},
      {"ESMALTE SINT\xC9TICO", {"BLANCO BRILLANTE", "NEGRO SATINADO", "ROJO", "VERDE INGL\xC9S", "AZUL", "GRIS"}, {"1/4 L", "1/2 L", "1 L", "4 L"}, 300, 5200, false},
      {"BARNIZ", {"MARINO", "POLIURET\xC1NICO", "AL AGUA", "CEDRO", "NOGAL"}, {"1/4 L", "1 L", "4 L"}, 400, 4800, false},
      {"PINCEL", {"CERDA NATURAL", "CERDA SINT\xC9TICA", "ANGULAR", "PLANO"}, {"N\xBA 5", "N\xBA 10", "N\xBA 15", "N\xBA 20", "N\xBA 25", "N\xBA 30", "N\xBA 40"}, 60, 700, false},
      {"RODILLO", {"LANA", "ESPUMA", "ANTIGOTA", "EPOXI", "TEXTURADO"}, {"9 CM", "17 CM", "22 CM", "23 CM"}, 150, 1300, false},
      {"LIJA", {"AL AGUA", "PARA MADERA", "TELA ESMERIL", "ANTIEMPASTE"}, {"GRANO 60", "GRANO 80", "GRANO 120", "GRANO 180", "GRANO 220", "GRANO 400", "GRANO 600"}, 20, 160, false},
      {"SILICONA", {"TRANSPARENTE", "BLANCA", "NEGRA", "ALTA TEMPERATURA", "ACR\xCDLICA"}, {"50 ML", "280 ML", "300 ML"}, 150, 1200, false},
      {"CINTA", {"AISLADORA", "DE EMBALAR", "DE PAPEL", "DOBLE FAZ", "DE TEFL\xD3N", "PEL\xCD" "GRO"}, {"10 M", "20 M", "25 M", "40 M", "50 M"}, 40, 700, false},
      {"CABLE", {"UNIPOLAR", "TALLER", "SUBTERR\xC1NEO", "PARALELO", "COAXIL"}, {"1 MM", "1.5 MM", "2.5 MM", "4 MM", "6 MM", "2X1 MM", "3X2.5 MM"}, 30, 400, true},
      {"TOMACORRIENTE", {"DOBLE", "SIMPLE", "EXTERIOR", "CON TIERRA", "SCHUKO"}, {"10 A", "20 A"}, 150, 900, false},
      {"INTERRUPTOR", {"SIMPLE", "DOBLE", "COMBINACI\xD3N", "CON LUZ PILOTO"}, {"10 A", "16 A"}, 150, 800, false},
      {"L\xC1MPARA LED", {"BULBO", "VELA", "DICROICA", "TUBO", "GALPONERA"}, {"5 W", "7 W", "9 W", "12 W", "18 W", "30 W"}, 90, 1600, false},
      {"MANGUERA", {"JARD\xCDN", "REFORZADA", "CRISTAL", "DE RIEGO", "PARA GAS"}, {"1/2\" X 15 M", "1/2\" X 25 M", "3/4\" X 25 M", "5/8\" X 50 M"}, 600, 6500, false},
      {"CA\xD1O", {"PVC", "POLIPROPILENO", "EPOXI", "GALVANIZADO", "COBRE"}, {"1/2\"", "3/4\"", "1\"", "40 MM", "63 MM", "110 MM"}, 200, 4000, false},
      {"CODO", {"PVC 90\xBA", "PVC 45\xBA", "POLIPROPILENO 90\xBA", "BRONCE", "GALVANIZADO"}, {"1/2\"", "3/4\"", "1\"", "40 MM", "63 MM", "110 MM"}, 40, 600, false},
      {"CANILLA", {"ESF\xC9RICA", "DE SERVICIO", "PARA LAVARROPAS", "DE JARD\xCDN"}, {"1/2\"", "3/4\""}, 400, 2800, false},
      {"FLEXIBLE", {"MALLADO", "PARA GAS", "DE COBRE"}, {"20 CM", "30 CM", "40 CM", "50 CM", "60 CM"}, 150, 1100, false},
      {"GUANTE", {"DE TRABAJO", "DE NITRILO", "MOTEADO", "DE CUERO", "DIEL\xC9" "CTRICO"}, {"TALLE S", "TALLE M", "TALLE L", "TALLE XL"}, 100, 2000, false},
      {"DISCO", {"DE CORTE", "FLAP", "DIAMANTADO", "DE DESBASTE"}, {"115 MM", "180 MM", "230 MM"}, 80, 3000, false},
      {"MECHA", {"ACERO R\xC1PIDO", "PARA CONCRETO", "PARA MADERA", "COPA", "PALETA"}, {"2 MM", "3 MM", "4 MM", "5 MM", "6 MM", "8 MM", "10 MM", "12 MM"}, 60, 1500, false},
      {"ADHESIVO", {"CONTACTO", "VIN\xCD" "LICO", "EPOXI", "INSTANT\xC1NEO", "PVC"}, {"25 ML", "125 ML", "250 ML", "500 ML", "1 KG"}, 150, 2600, false},
      {"CADENA", {"ZINCADA", "ESLAB\xD3N LARGO", "DE SEGURIDAD", "PL\xC1STICA"}, {"2 MM", "3 MM", "4 MM", "5 MM", "6 MM"}, 60, 700, true},
      {"SERRUCHO", {"CARPINTERO", "COSTILLA", "PODAR", "PARA DURLOCK"}, {"14\"", "18\"", "20\"", "22\""}, 800, 4500, false},
      {"HOJA DE SIERRA", {"BIMETAL", "ACERO CARBONO", "PARA CALADORA"}, {"18 D", "24 D", "32 D"}, 80, 900, false},
      {"ESP\xC1TULA", {"ACERO", "PL\xC1STICA", "DENTADA", "PARA MASILLA"}, {"3 CM", "5 CM", "8 CM", "10 CM", "15 CM"}, 120, 1400, false},
      {"MASILLA", {"PARA YESO", "PARA MADERA", "EPOXI", "ACR\xCDLICA"}, {"250 G", "1 KG", "4 KG", "10 KG"}, 200, 3200, false},
      {"PEGAMENTO CER\xC1MICO", {"INTERIOR", "EXTERIOR", "PORCELANATO", "IMPERMEABLE"}, {"5 KG", "10 KG", "30 KG"}, 400, 4200, false},
      {"ESCALERA", {"ALUMINIO", "MADERA", "TIJERA", "EXTENSIBLE"}, {"3 ESCALONES", "5 ESCALONES", "7 ESCALONES", "9 ESCALONES"}, 3500, 25000, false},
      {"TERMO FUSIBLE", {"BIPOLAR", "UNIPOLAR", "TETRAPOLAR"}, {"10 A", "16 A", "25 A", "32 A", "40 A"}, 500, 6000, false},
      {"PRECINTO PL\xC1STICO", {"NEGRO", "BLANCO", "REUTILIZABLE"}, {"100 MM", "150 MM", "200 MM", "300 MM", "400 MM"}, 50, 900, false},
      {"ALAMBRE", {"GALVANIZADO", "NEGRO RECOCIDO", "DE P\xDA" "AS", "DE ATAR"}, {"N\xBA 14", "N\xBA 16", "N\xBA 17", "N\xBA 18"}, 250, 800, true},
      {"REGAT\xD3N", {"GOMA", "PL\xC1STICO", "CON TORNILLO", "PARA SILLA"}, {"16 MM", "19 MM", "22 MM", "25 MM"}, 10, 120, false},
      {"TARUGO DE MADERA", {"ESTRIADO", "LISO"}, {"6 MM", "8 MM", "10 MM", "12 MM"}, 2, 30, false},
  };
  return k;
}
// clang-format on

// A few suppliers' marks, as the shop writes them after the size.
const char* const kMarks[] = {"", "", "", "", "", "NORTE", "IBER", "DELTA", "TITAN", "SUR", "FERROX", "MAX"};
// How it is sold, when not by the unit.
const char* const kPacks[] = {"", "", "", "", "X 10", "X 50", "X 100", "BLISTER", "GRANEL", "CAJA"};

// The kind comes back through the out parameter so the caller can use its cost range and
// byMeasure. Every call consumes draws from r in a fixed order, so reordering the draws changes
// every name and price generated for the same seed.
std::string articleName(Rng& r, const Kind*& kind) {
  const auto& all = kinds();
  const Kind& k = all[r.below(static_cast<uint32_t>(all.size()))];
  kind = &k;
  std::string name = std::string(k.name) + " " + k.variants[r.below(static_cast<uint32_t>(k.variants.size()))] + " " +
                     k.sizes[r.below(static_cast<uint32_t>(k.sizes.size()))];
  // Appends a word only when it is non-empty and keeps the name within 40 characters; the empty
  // entries in kPacks and kMarks leave the name unchanged.
  auto add = [&name](const std::string& word) {
    if (!word.empty() && name.size() + 1 + word.size() <= 40) name += " " + word;
  };
  // The draw is made even when the word is rejected, so later draws do not depend on whether a
  // word fitted.
  add(kPacks[r.below(sizeof kPacks / sizeof *kPacks)]);
  add(kMarks[r.below(sizeof kMarks / sizeof *kMarks)]);
  // Half carry the supplier's reference, which tells apart what looks alike.
  if (r.below(2)) add("REF " + std::to_string(100 + r.below(9900)));
  // Only the kind, variant and size alone can pass 40, since add never does. The cut goes to the
  // last space at or before position 40 when that lies past 20, else hard at 40; a 45-character
  // base whose last fitting space is at 37 becomes 37 characters.
  if (name.size() > 40) {
    // Cut at the last word that fits, as the shop shortens a long name.
    const size_t space = name.rfind(' ', 40);
    name.resize(space != std::string::npos && space > 20 ? space : 40);
  }
  return name;
}

}  // namespace

bool prepareDataFolder(WorkAreas& wa, const std::string& dir) {
  if (!ZOL_ARC(wa, dir)) return false;
  wa.closeAll();
  if (!wa.create(dir + Tables::Settings, settingsStructure()) || !wa.use(dir + Tables::Settings)) return false;
  wa.cur().appendBlank();
  wa.cur().put("indexa", Value(std::string("N")));
  wa.closeAll();
  return true;
}

bool writeArticleMaster(WorkAreas& wa, const std::string& dir, int count, std::vector<MasterArticle>* out) {
  wa.closeAll();
  if (!wa.use(dir + Tables::Articles)) return false;
  WorkArea& a = wa.cur();
  const int code = a.fieldPos("articulo"), name = a.fieldPos("nombre"), cost = a.fieldPos("precio"),
            sale = a.fieldPos("preciov"), stock = a.fieldPos("stock"), mark = a.fieldPos("marca");
  // A fixed seed, so the same count produces the same master on every run.
  Rng r(20261213);
  // Each step below adds at least 1, so codes strictly rise and never repeat.
  int next = 100;
  if (out) out->reserve(out->size() + static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Codes rise with gaps (withdrawn articles), as a shop numbers them.
    next += 1 + static_cast<int>(r.below(3));
    const Kind* k = nullptr;
    const std::string n = articleName(r, k);
    const Kind& kind = *k;
    // Adds to costFrom a draw below the range's width plus one, which keeps the cost within both
    // bounds.
    const int64_t costCents = kind.costFrom + r.below(static_cast<uint32_t>(kind.costTo - kind.costFrom + 1));
    // Marks the cost up by 130 plus a draw below 51 percent and rounds to the nearest cent by
    // adding 50 before dividing: cost 33 at 137 gives 4521 + 50 = 4571, so 45 cents.
    const int64_t saleCents = (costCents * (130 + r.below(51)) + 50) / 100;
    int64_t stockHundredths;
    // Of the 100 possible draws, 10 give zero stock, 3 give a negative whole stock, and the rest a
    // positive one: quarters up to 7999 x 0.25 for goods sold by measure, whole units below 500
    // otherwise.
    const uint32_t s = r.below(100);
    if (s < 10)
      stockHundredths = 0;
    else if (s < 13)
      stockHundredths = -100 * static_cast<int64_t>(1 + r.below(20));  // sold before it was received
    else if (kind.byMeasure)
      stockHundredths = 25 * static_cast<int64_t>(r.below(8000));
    else
      stockHundredths = 100 * static_cast<int64_t>(r.below(500));
    a.appendBlank();
    a.put(code, Value(next));
    a.put(name, Value(n));
    a.put(cost, Value(static_cast<double>(costCents) / 100));
    a.put(sale, Value(static_cast<double>(saleCents) / 100));
    a.put(stock, Value(static_cast<double>(stockHundredths) / 100));
    a.put(mark, Value(0));
    // Keeps the integer cents rather than the doubles written to the table, so callers can total
    // them without float rounding.
    if (out) out->push_back({next, costCents, saleCents, kind.byMeasure});
  }
  // Records are committed together after the loop, and the areas are closed only when that
  // succeeds.
  if (!wa.commitAll()) return false;
  wa.closeAll();
  return true;
}

// Areas are closed before ZOL2000 opens the folder and again afterwards, whatever it returns.
bool reindexDataFolder(WorkAreas& wa, const std::string& dir) {
  wa.closeAll();
  QuietRunner runner;
  const bool ok = ZOL2000(wa, dir, runner);
  wa.closeAll();
  return ok;
}

// ---- the run ----------------------------------------------------------------

bool setUpListingRun(const QTemporaryDir& work, ListingFolders& f) {
  initGlobals();
  createFonts();
  Resources::loadCustomControls("BWCC32.DLL");
  Resources::use("PREV32SP.DLL");
  Resources::use("ZOL0000.DLL");
  Resources::registerCustomControls();
  f.data = work.filePath("data");
  f.pages = work.filePath("pages");
  f.sheet = work.filePath("sheet");
  // mkpath also creates missing parents and succeeds when the folder already exists.
  for (const QString& d : {f.data, f.pages, f.sheet}) QDir().mkpath(d);
  qputenv("TEMP", f.pages.toLocal8Bit());  // the page files' folder
  QDir::setCurrent(f.sheet);               // where the sheet goes
  Launcher::instance().setRecording(true);
  // The PDF output path is set only once the printer is selected; on failure the run stops here.
  if (!printerBackend().select(kPdfPrinterName)) {
    std::fprintf(stderr, "cannot select the built-in PDF printer\n");
    return false;
  }
  pdfPrinterOutput() = work.filePath("printed.pdf");
  return true;
}

// readlink does not terminate the buffer, so the string is built from the returned length; a
// failure falls back to the plain program name.
std::string selfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("listing_bench");
}

// Counts regular files only, not subfolders, and sums their sizes in bytes.
std::pair<int, qint64> filesIn(const QString& dir) {
  const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
  qint64 bytes = 0;
  for (const QFileInfo& f : files) bytes += f.size();
  return {static_cast<int>(files.size()), bytes};
}

// Installed on the application object so it sees events for every object; the destructor removes
// it, so the watch must not outlive qApp.
PreviewWatch::PreviewWatch(QString pageDir) : pageDir_(std::move(pageDir)) { qApp->installEventFilter(this); }
PreviewWatch::~PreviewWatch() { qApp->removeEventFilter(this); }

// The first Show of a top-level window named "preview" records the show time, page files, peak and
// heap memory and CPU, and arms a 2 s close in case page1 never paints. The first paint of page1
// inside that window records when painting starts and queues the close with a zero timer, so it
// runs after the current paint finishes. QPointer skips the close if the window is already gone.
bool PreviewWatch::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Show && !shown) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && w->isWindow() && w->objectName() == "preview") {
      shownAt = Clock::now();
      shown = true;
      preview_ = w;
      std::tie(pageFiles, pageBytes) = filesIn(pageDir_);
      peakAtShowMb = statusMb("VmHWM");
      heapAtShowMb = heapInUseMb();
      cpuAtShowMs = cpuMs();
      threadCpuAtShowMs = threadCpuMs();
      QTimer::singleShot(2000, w, [this, w] {
        closedAt = Clock::now();
        w->close();
      });
    }
  } else if (e->type() == QEvent::Paint && shown && !painted && o->objectName() == "page1") {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && preview_ && w->window() == preview_) {
      // The time of the paint's start; closing waits until it is done.
      paintedAt = Clock::now();
      painted = true;
      QPointer<QWidget> p = preview_;
      QTimer::singleShot(0, qApp, [this, p] {
        closedAt = Clock::now();
        if (p) p->close();
      });
    }
  }
  // Returning false lets every event reach its target; the filter only watches.
  return false;
}

NoticeWatch::NoticeWatch() { qApp->installEventFilter(this); }
NoticeWatch::~NoticeWatch() { qApp->removeEventFilter(this); }

// Only the first message box is recorded. Its first button is clicked from a queued timer so the
// run continues unattended; QPointer skips the click if the box was destroyed, and value(0) yields
// null when the box has no buttons.
bool NoticeWatch::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Show && !shown) {
    if (auto* box = qobject_cast<QMessageBox*>(o)) {
      shownAt = Clock::now();
      shown = true;
      text = box->text();
      title = box->windowTitle();
      QPointer<QMessageBox> b = box;
      QTimer::singleShot(0, qApp, [b] {
        if (!b) return;
        QAbstractButton* ok = b->buttons().value(0);
        if (ok) ok->click();
      });
    }
  }
  return false;
}

WaitWatch::WaitWatch() { qApp->installEventFilter(this); }
WaitWatch::~WaitWatch() { qApp->removeEventFilter(this); }

// Returns the time of the first window with that exact text, or a default time_point when none was
// seen.
Clock::time_point WaitWatch::at(const QString& text) const {
  for (const auto& [t, when] : shown)
    if (t == text) return when;
  return {};
}

// Every top-level show with a waitText label is appended, repeats included, so the list stays in
// show order.
bool WaitWatch::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Show) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && w->isWindow())
      if (auto* label = w->findChild<QLabel*>("waitText")) shown.emplace_back(label->text(), Clock::now());
  }
  return false;
}

// Polls every 2 ms for a visible, not closing TDialog with this template name, then runs step
// once. The timer is stopped and left to deleteLater, since deleting it inside its own timeout
// would be unsafe; if no such dialog appears, polling never stops.
void onDialog(const std::string& name, std::function<void(TDialog&)> step) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(2);
  QObject::connect(timer, &QTimer::timeout, [timer, name, step = std::move(step)] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = dynamic_cast<TDialog*>(w);
      if (d && d->isVisible() && d->templateName() == name && !d->isClosing()) {
        timer->stop();
        timer->deleteLater();
        step(*d);
        return;
      }
    }
  });
  timer->start();
}

// Radio buttons are clicked 6 px from the left, on the indicator, because the centre of a wide
// radio button can fall beyond its label where a click does not toggle it; an unknown id does
// nothing.
void click(TDialog& d, int id) {
  QWidget* w = d.findItem(id);
  if (!w) return;
  const bool mark = qobject_cast<QRadioButton*>(w) != nullptr;
  QTest::mouseClick(w, Qt::LeftButton, {}, mark ? QPoint(6, w->height() / 2) : w->rect().center());
}

// Keys go in from the start of the existing text, which is not cleared first; the closing Tab
// moves focus out so the dialog sees the field being left.
void typeInto(TDialog& d, int id, const QString& keys) {
  auto* e = qobject_cast<QLineEdit*>(d.findItem(id));
  if (!e) return;
  e->setFocus();
  QTest::keyClick(e, Qt::Key_Home);
  for (QChar ch : keys) QTest::keyClick(e, ch.toLatin1());
  QTest::keyClick(e, Qt::Key_Tab);
}

}  // namespace zol::bench
