/*
 * Gives each numbered work area a cursor over one open table: a buffer holding the current record,
 * its index tags, and relations that move child areas with it. Edits change only the buffer and
 * set dirty_; flushRecord writes it and updates the index keys, and every movement calls it before
 * leaving a record. Replaced memo runs pass through freshNotes_, replacedNotes_ and releasable_ so
 * that a run is freed only when no record on disk can still point to it. A parent's movement only
 * marks its children; each child seeks its matching record on its next access through
 * resolveRelation. WorkAreas creates areas on first use and finds them by number or alias.
 */
#include "work_area.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/numtext.h"
#include "store/data_lock.h"
#include "store/field_codec.h"

namespace zol {

namespace {
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
}  // namespace

// ---------------------------------------------------------------- WorkArea

WorkArea::~WorkArea() { close(); }

// Whether records are hidden is one setting shared by every area of the same WorkAreas.
bool WorkArea::hideDeleted() const { return owner_.hideDeleted; }

// Raises a NotInUse error naming the operation when no table is open; callers return at once on
// false.
bool WorkArea::requireOpen(const char* operation) {
  if (table_) return true;
  ErrorEvent e;
  e.genCode = ErrGen::NotInUse;
  e.subsystem = kDriverName;
  e.subCode = DbErr::NotInUse;
  e.description = dbErrorText(ErrGen::NotInUse);
  e.operation = operation;
  e.canDefault = true;
  raiseError(e);
  return false;
}

// Closes any table already open first. With no alias given, the alias is the upper-cased file
// stem.
bool WorkArea::open(const std::string& path, const std::string& alias, bool shared, bool readOnly,
                    bool ownIndex) {
  close();
  std::string p = WorkAreas::tablePath(path);
  table_ = DbfFile::open(owner_.fs(), p, shared, readOnly);
  if (!table_) return false;
  // Stored upper-cased; findAlias also compares without regard to case.
  alias_ = alias.empty() ? upper(pathStem(p)) : upper(alias);
  rec_.assign(static_cast<size_t>(table_->recordLength()), ' ');
  order_ = 0;
  damageReported_ = false;
  if (ownIndex) openOwnIndex();
  goTop();
  return true;
}

void WorkArea::close() {
  if (!table_) return;
  // A pending edit reaches the file before anything is torn down.
  flushRecord();
  // The table before its index pages: a key never reaches the file ahead of
  // its record.
  table_->flush(true);
  cursor_.reset();
  tags_.clear();
  indexFiles_.clear();  // each flushes its pages
  table_.reset();
  alias_.clear();
  relations_.clear();
  rec_.clear();
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = false;
  order_ = 0;
  pendingParent_ = nullptr;
  freshNotes_.clear();
  replacedNotes_.clear();
  releasable_.clear();
}

bool WorkArea::commit() {
  if (!table_) return true;
  bool ok = true;
  MemoFile* memo = table_->memo();
  // New note texts reach the disk before the record that points to them.
  if (dirty_ && memo && !memo->sync()) ok = false;
  if (!flushRecord(false)) ok = false;
  if (!table_->flush(false) || !table_->sync()) ok = false;
  // Only now may the runs of replaced notes be reused.
  releaseReplacedNotes();
  for (auto& f : indexFiles_)
    if (!f->flush() || !f->sync()) ok = false;
  // The memo file is flushed again after the release above, which can change its free space.
  if (memo && (!memo->flush() || !memo->sync())) ok = false;
  return ok;
}

// Drops all tags but leaves the table open, in natural order.
bool WorkArea::closeIndexes() {
  if (!table_) return true;
  flushRecord();
  bool ok = table_->flush(false);
  for (auto& f : indexFiles_)
    if (!f->flush() || !f->sync()) ok = false;
  cursor_.reset();
  tags_.clear();
  indexFiles_.clear();
  order_ = 0;
  cursorSynced_ = false;
  return ok;
}

bool WorkArea::flushRecord(bool releaseNow) {
  if (!dirty_ || !table_) return true;
  // dirty_ is cleared first, so a failed write is not retried by the next flush.
  dirty_ = false;
  // A Phantom record position (0 or past the end) has nothing on disk to write.
  if (recno_ == 0 || recno_ > table_->recCount()) return true;
  // Keys are updated before the record is written; a key failure still lets the record go out, but
  // makes the result false.
  bool ok = tags_.empty() || updateKeys();
  appended_ = false;
  bool written = table_->writeRecord(recno_, rec_.data());
  freshNotes_.clear();
  // A record that did not reach the file may still point to the old runs:
  // they stay allocated (unused space, never a lost note).
  if (written) releasable_.insert(releasable_.end(), replacedNotes_.begin(), replacedNotes_.end());
  replacedNotes_.clear();
  if (releaseNow) releaseReplacedNotes();
  return written && ok;
}

void WorkArea::releaseReplacedNotes() {
  if (releasable_.empty()) return;
  if (MemoFile* memo = table_ ? table_->memo() : nullptr)
    for (uint32_t b : releasable_) memo->release(b);
  releasable_.clear();
}

// Returns 0 for a record number the table does not have, -1 when the read failed and the Phantom
// record was loaded, and 1 otherwise. The damage is reported once per open table.
int WorkArea::loadKeyed(uint32_t recno) {
  if (recno == 0 || recno > table_->recCount()) {
    if (!damageReported_) {
      damageReported_ = true;
      markIndexesSuspect();
      std::string index = order_ ? tags_[static_cast<size_t>(order_ - 1)].tag->file().path() : table_->path();
      raiseCorruption(index, "key for record " + std::to_string(recno) + " past the end of the table (" +
                                 std::to_string(table_->recCount()) + " records)");
    }
    return 0;
  }
  load(recno);
  return eof_ ? -1 : 1;
}

// The Phantom record is a blank buffer one past the last record, with eof_ set.
void WorkArea::loadPhantom() {
  recno_ = table_->recCount() + 1;
  rec_.assign(static_cast<size_t>(table_->recordLength()), ' ');
  eof_ = true;
}

void WorkArea::load(uint32_t recno) {
  recno_ = recno;
  eof_ = false;
  // A record that cannot be read is shown as the Phantom record instead.
  if (!table_->readRecord(recno, rec_.data())) loadPhantom();
}

// Only marks the children; the seek itself waits until a child is used.
void WorkArea::moved() {
  for (const Relation& r : relations_) {
    WorkArea& child = owner_.area(r.child);
    child.pendingParent_ = this;
  }
}

// The mark is cleared before seeking, so the seek does not start another one.
void WorkArea::resolveRelation() {
  if (!pendingParent_) return;
  WorkArea* parent = pendingParent_;
  pendingParent_ = nullptr;
  if (!table_ || !parent->table_) return;
  for (const Relation& r : parent->relations_) {
    if (r.child != number_) continue;
    seek(r.key(*parent), false);
    return;
  }
}

// These scans read each record into rec_ so visible() can test it, leaving the buffer holding the
// record found; they return 0 when none is visible or a read fails.
uint32_t WorkArea::firstVisible() {
  uint32_t n = table_->recCount();
  for (uint32_t r = 1; r <= n; ++r) {
    if (!table_->readRecord(r, rec_.data())) return 0;
    if (visible()) return r;
  }
  return 0;
}

uint32_t WorkArea::lastVisible() {
  for (uint32_t r = table_->recCount(); r >= 1; --r) {
    if (!table_->readRecord(r, rec_.data())) return 0;
    if (visible()) return r;
  }
  return 0;
}

uint32_t WorkArea::nextVisible(uint32_t from) {
  uint32_t n = table_->recCount();
  for (uint32_t r = from + 1; r <= n; ++r) {
    if (!table_->readRecord(r, rec_.data())) return 0;
    if (visible()) return r;
  }
  return 0;
}

uint32_t WorkArea::prevVisible(uint32_t from) {
  // r is unsigned: stepping below 1 wraps it to the largest value, and `r < from` ends the loop
  // there. With from = 0 the loop never runs.
  for (uint32_t r = from - 1; r >= 1 && r < from; --r) {
    if (!table_->readRecord(r, rec_.data())) return 0;
    if (visible()) return r;
  }
  return 0;
}

void WorkArea::goTop() { goEdge(false); }
void WorkArea::goBottom() { goEdge(true); }

// In natural order an empty or wholly hidden table leaves the Phantom record with both BOF and EOF
// set.
void WorkArea::goEdge(bool last) {
  if (!requireOpen(last ? "GOBOTTOM" : "GOTOP")) return;
  resolveRelation();
  flushRecord();
  found_ = false;
  if (order_) {
    orderedEdge(last);
  } else if (uint32_t r = last ? lastVisible() : firstVisible()) {
    recno_ = r;
    eof_ = bof_ = false;
  } else {
    loadPhantom();
    bof_ = true;
  }
  moved();
}

void WorkArea::goTo(uint32_t recno) {
  if (!requireOpen("GOTO")) return;
  resolveRelation();
  flushRecord();
  found_ = false;
  bof_ = false;
  eof_ = false;
  // A record number out of range gives the Phantom record, with BOF set only when the table is
  // empty.
  if (recno == 0 || recno > table_->recCount()) {
    loadPhantom();
    bof_ = table_->recCount() == 0;
  } else {
    load(recno);
  }
  cursorSynced_ = false;
  moved();
}

void WorkArea::skip(int count) {
  if (!requireOpen("SKIP")) return;
  resolveRelation();
  flushRecord();
  // skip(0) reloads the current record from the file, dropping nothing since the edit was just
  // flushed.
  if (count == 0) {
    if (!eof_) load(recno_);
    moved();
    return;
  }
  bof_ = false;
  if (order_) {
    for (; count > 0 && !eof_; --count) orderedStep(true, false);
    for (; count < 0 && !bof_; ++count) orderedStep(false, false);
    moved();
    return;
  }
  for (; count > 0; --count) {
    if (eof_) break;
    // Running past the last visible record leaves the Phantom record with EOF set.
    uint32_t r = nextVisible(recno_);
    if (r == 0) {
      loadPhantom();
      break;
    }
    recno_ = r;
  }
  for (; count < 0; ++count) {
    // From EOF a step back lands on the last visible record.
    uint32_t r = eof_ ? lastVisible() : prevVisible(recno_);
    if (r == 0) {
      // Before the first visible record: stay where we were, BOF set.
      bof_ = true;
      // The scan overwrote rec_, so the record we stay on is loaded again.
      if (eof_)
        loadPhantom();
      else
        load(recno_);
      break;
    }
    recno_ = r;
    eof_ = false;
  }
  moved();
}

bool WorkArea::deleted() {
  resolveRelation();
  return table_ && !eof_ && rec_[0] == '*';
}

// Field positions are 1-based; a missing name yields 0 because fieldIndex gives -1.
int WorkArea::fieldPos(std::string_view name) const {
  return table_ ? table_->fieldIndex(name) + 1 : 0;
}

const FieldDesc* WorkArea::fieldDesc(int pos) const {
  if (!table_ || pos < 1 || pos > fieldCount()) return nullptr;
  return &table_->fields()[static_cast<size_t>(pos - 1)];
}

Value WorkArea::get(int pos) {
  if (!requireOpen("FIELDGET")) return Value();
  resolveRelation();
  const FieldDesc* f = fieldDesc(pos);
  if (!f) {
    raiseDbError(ErrGen::NoField, DbErr::NoField, dbErrorText(ErrGen::NoField), table_->path());
    return Value();
  }
  return decodeField(*f, rec_.data(), table_->memo(), table_->path());
}

Value WorkArea::get(std::string_view name) {
  if (!requireOpen("FIELDGET")) return Value();
  int pos = fieldPos(name);
  if (pos == 0) {
    raiseDbError(ErrGen::NoField, DbErr::NoField, dbErrorText(ErrGen::NoField) + std::string(": ") + std::string(name),
                 table_->path());
    return Value();
  }
  return get(pos);
}

double WorkArea::getNumber(int pos) {
  if (!table_) return get(pos).number();
  resolveRelation();
  const FieldDesc* f = fieldDesc(pos);
  if (!f || (f->type != FieldType::Numeric && f->type != FieldType::Float)) return get(pos).number();
  double v = 0;
  // Numeric and Float fields are parsed straight from the buffer; other kinds go through get.
  parseNumber(std::string_view(rec_.data() + f->offset, static_cast<size_t>(f->width)), v);
  return v;
}

std::string WorkArea::getString(int pos) { return get(pos).text(); }
Date WorkArea::getDate(int pos) { return get(pos).date(); }

bool WorkArea::put(int pos, const Value& v) {
  if (!requireOpen("FIELDPUT")) return false;
  resolveRelation();
  const FieldDesc* f = fieldDesc(pos);
  if (!f) {
    raiseDbError(ErrGen::NoField, DbErr::NoField, dbErrorText(ErrGen::NoField), table_->path());
    return false;
  }
  if (table_->readOnly()) {
    raiseDb(ErrGen::Readonly, DbErr::Readonly, table_->path());
    return false;
  }
  // Field checks and read-only checks still raise errors first.
  if (eof_) return false;  // the Phantom record takes no values
  uint32_t replaced = 0;
  const bool memo = f->type == FieldType::Memo;
  bool ok = encodeField(*f, rec_.data(), v, table_->memo(), table_->path(), memo ? &replaced : nullptr);
  // Example: two memo writes before a flush first store block 50 (fresh); the second replaces 50,
  // which is freed at once, and block 70 becomes fresh. A replaced run that predates the buffer
  // waits in replacedNotes_ until the record is written.
  if (memo && ok) {
    // A run written for this buffer and replaced before the record went out
    // is nobody's: free it now. Any other may be what the file still shows.
    auto fresh = std::find(freshNotes_.begin(), freshNotes_.end(), replaced);
    if (replaced && fresh != freshNotes_.end()) {
      freshNotes_.erase(fresh);
      table_->memo()->release(replaced);
    } else if (replaced) {
      replacedNotes_.push_back(replaced);
    }
    uint32_t now = 0;
    if (memoBlock(*f, rec_.data(), now) && now) freshNotes_.push_back(now);
  }
  // A too-wide number still lands (as asterisks); a wrong kind leaves the field alone.
  dirty_ = true;
  return ok;
}

bool WorkArea::put(std::string_view name, const Value& v) {
  if (!requireOpen("FIELDPUT")) return false;
  int pos = fieldPos(name);
  if (pos == 0) {
    raiseDbError(ErrGen::NoField, DbErr::NoField, dbErrorText(ErrGen::NoField) + std::string(": ") + std::string(name),
                 table_->path());
    return false;
  }
  return put(pos, v);
}

bool WorkArea::appendBlank() {
  if (!requireOpen("APPEND")) return false;
  resolveRelation();
  flushRecord();
  std::string blank(static_cast<size_t>(table_->recordLength()), ' ');
  // A failed append leaves the Phantom record.
  uint32_t r = table_->appendRecord(blank.data());
  if (r == 0) {
    goTo(0);
    return false;
  }
  rec_ = blank;
  recno_ = r;
  eof_ = bof_ = found_ = false;
  // Marking the new record dirty makes its index keys go in when it is written.
  dirty_ = true;  // the record's index keys go in when it is written
  appended_ = true;
  cursorSynced_ = false;
  moved();
  return true;
}

void WorkArea::deleteRecord() {
  if (!requireOpen("DELETE")) return;
  resolveRelation();
  if (eof_) return;
  // Deleting only marks byte 0 of the buffer; the record is written on the next flush.
  rec_[0] = '*';
  dirty_ = true;
}

void WorkArea::recall() {
  if (!requireOpen("RECALL")) return;
  resolveRelation();
  if (eof_) return;
  rec_[0] = ' ';
  dirty_ = true;
}

bool WorkArea::pack() {
  if (!requireOpen("PACK")) return false;
  flushRecord();
  bool ok = table_->pack();
  // Record numbers moved: open tags are rebuilt rather than left pointing
  // at the wrong records.
  if (!tags_.empty() && !rebuildTags()) ok = false;
  // Pack moves records, so the area goes back to record 1.
  goTo(1);
  return ok;
}

bool WorkArea::zap() {
  if (!requireOpen("ZAP")) return false;
  flushRecord();
  bool ok = table_->zap();
  if (!tags_.empty() && !rebuildTags()) ok = false;
  goTop();
  return ok;
}

bool WorkArea::appendFrom(const std::string& sourcePath) {
  if (!requireOpen("APPEND FROM")) return false;
  resolveRelation();
  flushRecord();
  auto src = DbfFile::open(owner_.fs(), WorkAreas::tablePath(sourcePath), true, true);
  if (!src) return false;
  // Pairs target and source fields by name; fields missing from either table are not copied.
  struct Pair { int target; int source; };
  std::vector<Pair> pairs;
  for (int i = 1; i <= fieldCount(); ++i) {
    int j = src->fieldIndex(fieldDesc(i)->name);
    if (j >= 0) pairs.push_back({i, j});
  }
  std::string buf(static_cast<size_t>(src->recordLength()), ' ');
  bool ok = true;
  for (uint32_t r = 1; r <= src->recCount(); ++r) {
    if (!src->readRecord(r, buf.data())) {
      ok = false;
      break;
    }
    // Deleted source records are not copied.
    if (buf[0] == '*') continue;
    if (!appendBlank()) {
      ok = false;
      break;
    }
    for (const Pair& p : pairs) {
      const FieldDesc& sf = src->fields()[static_cast<size_t>(p.source)];
      Value v = decodeField(sf, buf.data(), src->memo(), src->path());
      const FieldDesc* tf = fieldDesc(p.target);
      // Fields of a different kind keep their blank value rather than failing the copy.
      bool textual = tf->type == FieldType::Character || tf->type == FieldType::Memo;
      // A value is copied only into a field of its own kind: text into Character or Memo, numbers
      // into Numeric or Float, dates into Date, logicals into Logical.
      if (textual != v.isText() && !(v.isNumber() && (tf->type == FieldType::Numeric || tf->type == FieldType::Float)) &&
          !(v.isDate() && tf->type == FieldType::Date) && !(v.isLogical() && tf->type == FieldType::Logical))
        continue;
      // An empty text for a memo field stays blank rather than storing an empty note.
      if (textual && v.text().empty() && tf->type == FieldType::Memo) continue;
      put(p.target, v);
    }
  }
  // appendBlank flushes each earlier record; this writes the last one.
  flushRecord();
  return ok;
}

bool WorkArea::copyTo(const std::string& targetPath) {
  if (!requireOpen("COPY TO")) return false;
  resolveRelation();
  flushRecord();
  Structure st;
  // The target gets the same fields in the same order, so every field has the same offset and
  // width in both tables.
  for (const FieldDesc& f : table_->fields()) st.push_back({f.name, f.type, f.width, f.decimals});
  std::string target = WorkAreas::tablePath(targetPath);
  if (!DbfFile::create(owner_.fs(), target, st)) return false;
  auto dst = DbfFile::open(owner_.fs(), target, false, false);
  if (!dst) return false;
  uint32_t saved = recno_;
  bool ok = true;
  std::string out(static_cast<size_t>(dst->recordLength()), ' ');
  // Walks visible records in the current order, so the copy follows the active tag and hides what
  // the area hides.
  for (goTop(); !eof_; skip(1)) {
    out[0] = ' ';
    const auto& sf = table_->fields();
    const auto& df = dst->fields();
    for (size_t i = 0; i < sf.size(); ++i) {
      // Memo fields are written again into the target's own memo file; all other bytes are copied
      // as they stand.
      if (sf[i].type == FieldType::Memo) {
        Value v = decodeField(sf[i], rec_.data(), table_->memo(), table_->path());
        std::memset(&out[static_cast<size_t>(df[i].offset)], ' ', static_cast<size_t>(df[i].width));
        if (!v.text().empty() && !encodeField(df[i], out.data(), v, dst->memo(), dst->path())) ok = false;
      } else {
        std::memcpy(&out[static_cast<size_t>(df[i].offset)], &rec_[static_cast<size_t>(sf[i].offset)],
                    static_cast<size_t>(sf[i].width));
      }
    }
    if (dst->appendRecord(out.data()) == 0) {
      ok = false;
      break;
    }
  }
  if (!dst->flush(true)) ok = false;
  dst.reset();
  // The walk moved the cursor and any related children; the former record is restored with goTo.
  goTo(saved);
  return ok;
}

void WorkArea::setRelation(int childArea, std::function<Value(WorkArea&)> key, std::string keyText) {
  relations_.push_back({childArea, std::move(key), std::move(keyText)});
  // The new child is marked at once so it follows the current record.
  moved();
}

void WorkArea::clearRelations() {
  // Children still owe the move of the parent's last record change.
  for (const Relation& r : relations_) owner_.area(r.child).resolveRelation();
  relations_.clear();
}

// ---------------------------------------------------------------- WorkAreas

WorkArea& WorkAreas::area(int number) {
  // Areas are created on first use, by number, and live until the WorkAreas does.
  auto& slot = areas_[number];
  if (!slot) slot = std::make_unique<WorkArea>(*this, number);
  return *slot;
}

void WorkAreas::select(int number) {
  current_ = number;
  area(number);
}

int WorkAreas::findAlias(std::string_view alias) const {
  for (const auto& [n, a] : areas_)
    if (a->isOpen() && a->alias().size() == alias.size() &&
        strncasecmp(a->alias().data(), alias.data(), alias.size()) == 0)
      return n;
  // 0 means no open area has that alias.
  return 0;
}

bool WorkAreas::create(const std::string& path, const Structure& structure) {
  return DbfFile::create(fs_, tablePath(path), structure);
}

void WorkAreas::closeAll() {
  for (auto& [n, a] : areas_) {
    a->pendingParent_ = nullptr;
    a->close();
  }
  current_ = 1;
}

bool WorkAreas::commitAll() {
  bool ok = true;
  for (auto& [n, a] : areas_)
    if (!a->commit()) ok = false;
  return ok;
}

bool WorkAreas::exists(const std::string& path) { return fs_.exists(tablePath(path)); }

void WorkAreas::dropTable(const std::string& path) {
  std::string p = tablePath(path);
  std::string dir, file;
  splitPath(p, dir, file);
  std::string base = pathStem(p);
  fs_.remove(p);
  // Memo and index files with the table's stem are removed along with it, when present.
  for (const char* ext : {".fpt", ".cdx"}) {
    std::string q = resolveInDir(dir, base + ext);
    if (fs_.exists(q)) fs_.remove(q);
  }
}

std::string WorkAreas::tablePath(const std::string& path) {
  std::string dir, file;
  splitPath(path, dir, file);
  // Adds .dbf only when the file name has no dot: "data/cust" becomes "data/cust.dbf", while
  // "cust.old" stays as it is.
  if (file.find('.') == std::string::npos) file += ".dbf";
  return resolveInDir(dir, file);
}

}  // namespace zol
