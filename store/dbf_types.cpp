/*
 * Turns the table engine's failures into error events and maps the header's language driver byte
 * to a code page. Each general code has a standard description. The general raiser fills in the
 * event and returns the handler's answer. The corruption raiser always returns false, so a caller
 * can return its result directly. The code page lookup and its printable text back the tools that
 * report what a table declares.
 */
#include "dbf_types.h"

#include "store/data_lock.h"

namespace zol {

// Any code not listed here, whatever subsystem it comes from, gets the plain description "Error".
const char* dbErrorText(int genCode) {
  switch (genCode) {
    case ErrGen::Create: return "Create error";
    case ErrGen::Open: return "Open error";
    case ErrGen::Read: return "Read error";
    case ErrGen::Write: return "Write error";
    case ErrGen::Corruption: return "Corruption detected";
    case ErrGen::DataType: return "Data type error";
    case ErrGen::DataWidth: return "Data width error";
    case ErrGen::NoOrder: return "Workarea not indexed";
    case ErrGen::ExclusiveRequired: return "Exclusive required";
    case ErrGen::Readonly: return "Write not allowed";
    case ErrGen::NotInUse: return "Work area not in use";
    case ErrGen::NoField: return "Field does not exist";
    default: return "Error";
  }
}

bool raiseDbError(int genCode, int subCode, const std::string& description, const std::string& file,
                  int osCode, bool canRetry, bool canDefault) {
  // A write that did not land may leave index pages that disagree with the
  // table: the next start rebuilds them.
  if (genCode == ErrGen::Write) markIndexesSuspect();
  // Severity is always Error here; canRetry and canDefault pass through as given, so the handler
  // knows which answers it may give.
  ErrorEvent e;
  e.genCode = genCode;
  e.severity = Severity::Error;
  e.subsystem = kDriverName;
  e.subCode = subCode;
  e.description = description;
  e.fileName = file;
  e.osCode = osCode;
  e.canRetry = canRetry;
  e.canDefault = canDefault;
  // The handler's answer comes back unchanged: true asks the caller to retry the operation.
  return raiseError(e);
}

// Unlike raiseDbError, this never offers a retry and never marks indexes suspect. The damaged part
// travels in args, not in the description.
bool raiseCorruption(const std::string& file, const std::string& what) {
  ErrorEvent e;
  e.genCode = ErrGen::Corruption;
  e.subsystem = kDriverName;
  e.subCode = DbErr::Corrupt;
  e.description = dbErrorText(ErrGen::Corruption);
  e.fileName = file;
  e.args.push_back(what);
  // The handler's answer is ignored: corruption has nothing to retry, so the function always
  // returns false.
  e.canDefault = true;
  raiseError(e);
  return false;
}

int declaredCodePage(unsigned char ld) {
  struct Entry {
    unsigned char id;
    int page;
  };
  static const Entry known[] = {
      {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
      {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},   {0x10, 850},  {0x11, 437},  {0x12, 850},
      {0x13, 932},  {0x14, 850},  {0x15, 437},  {0x16, 850},   {0x17, 865},  {0x18, 437},  {0x19, 437},
      {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},   {0x1F, 852},  {0x22, 852},  {0x23, 852},
      {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},   {0x40, 852},  {0x4D, 936},  {0x4E, 949},
      {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252},  {0x59, 1252}, {0x64, 852},  {0x65, 866},
      {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},  {0x78, 950},  {0x79, 949},
      {0x7A, 936},  {0x7B, 932},  {0x7C, 874},  {0x7D, 1255},  {0x7E, 1256}, {0x96, 10007}, {0x97, 10029},
      {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
  };
  // Zero means the header declares no code page and is answered before the search; any byte
  // missing from the table gives -1 instead.
  if (ld == 0) return 0;
  // Linear search over the table; the first entry with a matching id wins.
  for (const Entry& e : known)
    if (e.id == ld) return e.page;
  return -1;
}

std::string codePageText(unsigned char ld) {
  const int page = declaredCodePage(ld);
  if (page == 0) return "no code page";
  if (page > 0) return "code page " + std::to_string(page);
  // An unknown byte is printed as two lowercase hex digits, e.g. 0x5a: ld >> 4 = 5 gives '5', ld &
  // 15 = 10 gives 'a'.
  static const char hex[] = "0123456789abcdef";
  return std::string("unknown code page (language driver 0x") + hex[ld >> 4] + hex[ld & 15] + ")";
}

}  // namespace zol
