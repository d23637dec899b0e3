#!/usr/bin/python3
"""The three movement listings worked out on their own from the tables.

Reads maeart.dbf and entradas.dbf or salidas.dbf with python3-dbfread
(numbers as exact decimals, deleted records left out), picks the movements of
the date range, puts them in the listing's order and works out every line,
total and ranking. Then, by subcommand:

  sheet  LISTING DATA FROM TO XLS    reads the sheet the listing wrote with
                                     python3-xlrd and compares every cell, the
                                     column widths and the headings' alignment
  report LISTING DATA FROM TO DRAWN  compares the texts the report drew, as
                                     dumped by the test (one line per text:
                                     page, line, left x, right x, text; line -1
                                     when the text is off the line grid)

LISTING is 1360 (entries detail), 1362 (exits detail) or 1366 (articles with
greatest exits); DATA is the data folder; FROM and TO are dd/mm/yyyy as typed
in the dialog. Lists the differences and exits 1 when there are any. The
sheet check also prints "past the limit: N", the number of rows the sheet
format cannot hold (they are expected to be missing). Today's date is the
machine's.
"""
import datetime
import math
import os
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP

from dbfread import DBF
from dbfread.field_parser import FieldParser

NAME_WIDTH = 40
CENT = Decimal("0.01")
MAX_ROWS = 16384  # rows the sheet format holds
DETAIL_PER_PAGE = 55  # report lines 8..62
GREATEST_PER_PAGE = 56  # report lines 7..62

LISTINGS = {
    "1360": dict(table="entradas", kind="detail", code="ZOL1360",
                 title="DETALLE MERCADERIA INGRESADA AL STOCK", head_align="centre"),
    "1362": dict(table="salidas", kind="detail", code="ZOL1362",
                 title="DETALLE MERCADERIA SALIDA DEL STOCK", head_align="general"),
    "1366": dict(table="salidas", kind="greatest", code="ZOL1366",
                 title="ARTICULOS QUE TUVIERON MAYORES SALIDAS", head_align=None),
}


# ---------------------------------------------------------------- the tables

class ExactFields(FieldParser):
    """Numbers as the decimals written in the file; memos not read."""

    def parseN(self, field, data):
        text = data.strip().strip(b"\0").decode("ascii")
        return Decimal(text) if text else Decimal(0)

    def parseM(self, field, data):
        return None


def table_file(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name + ".dbf":
            return os.path.join(folder, entry)
    raise SystemExit("no %s.dbf in %s" % (name, folder))


def live_records(path):
    """(record number, record) of every record not marked deleted."""
    with open(path, "rb") as f:
        head = f.read(32)
        count = struct.unpack("<I", head[4:8])[0]
        header_len, record_len = struct.unpack("<HH", head[8:12])
        flags = []
        for i in range(count):
            f.seek(header_len + i * record_len)
            flags.append(f.read(1))
    table = DBF(path, encoding="cp1252", parserclass=ExactFields, load=True, char_decode_errors="strict")
    live = [i + 1 for i, flag in enumerate(flags) if flag != b"*"]
    if len(live) != len(table.records) or len(flags) - len(live) != len(table.deleted):
        raise SystemExit("%s: record counts disagree: %d flags, %d live, %d deleted"
                         % (path, len(flags), len(table.records), len(table.deleted)))
    return list(zip(live, table.records))


def article_names(folder):
    """code -> the 40-byte name of the first live article with that code."""
    names = {}
    for _, r in live_records(table_file(folder, "maeart")):
        raw = r["NOMBRE"].encode("cp1252")
        if len(raw) > NAME_WIDTH:
            raise SystemExit("name longer than its field: %r" % r["NOMBRE"])
        names.setdefault(int(r["ARTICULO"]), raw.ljust(NAME_WIDTH, b" ").decode("cp1252"))
    return names


def parse_date(text):
    return datetime.datetime.strptime(text, "%d/%m/%Y").date()


def date_text(d):
    return d.strftime("%d/%m/%Y")


def movements(folder, table, first, last):
    """The live movements dated first..last, both included, in the order of
    the tag dtos(fecha)+str(articulo,6): equal keys in record order."""
    out = []
    for recno, r in live_records(table_file(folder, table)):
        d = r["FECHA"]
        if d is None or not first <= d <= last:
            continue
        code = int(r["ARTICULO"])
        out.append(dict(recno=recno, date=d, code=code, quantity=r["CANTIDAD"], price=r["PRE_UNI"],
                        amount=r["IMPORTE"], key=d.strftime("%Y%m%d") + str(code).rjust(6)))
    out.sort(key=lambda m: (m["key"], m["recno"]))
    return out


# ---------------------------------------------------------------- the listings

def number_text(value, width=10):
    """Right-aligned with two decimals, rounded half away from zero; asterisks
    when it does not fit."""
    text = format(value.quantize(CENT, ROUND_HALF_UP), "f")
    if text == "-0.00":
        text = "0.00"
    return "*" * width if len(text) > width else text.rjust(width)


def code_and_name(code, name):
    return "%06d - %s" % (code, name)


def greatest(moves, names):
    """One entry per article met, in the listing's order: by the text of the
    total quantity, descending, byte by byte (so -5.00 comes after 10.00 and
    before 3.00, and "**********" before every text starting with a blank);
    equal texts in the order the articles were first met. An exit of
    quantity 0 lists its article and adds nothing, not even its amount. A
    code the master lacks has a name of blanks."""
    totals = {}
    for m in moves:
        t = totals.setdefault(m["code"], dict(code=m["code"], name=names.get(m["code"], " " * NAME_WIDTH),
                                              quantity=Decimal(0), amount=Decimal(0)))
        if m["quantity"] != 0:
            t["quantity"] += m["quantity"]
            t["amount"] += m["amount"]
    ranked = list(totals.values())  # first met first
    # A stable sort: reverse=True keeps equal keys in their order.
    ranked.sort(key=lambda t: number_text(t["quantity"]).encode("cp1252"), reverse=True)
    return ranked


def work_out(listing, folder, first, last):
    info = LISTINGS[listing]
    moves = movements(folder, info["table"], first, last)
    names = article_names(folder)
    if info["kind"] == "detail":
        return moves, names
    return greatest(moves, names), names


def period_text(first_text, last_text):
    return "PERIODO: %s AL %s" % (first_text, last_text)


def today_text():
    return date_text(datetime.date.today())


# ---------------------------------------------------------------- the report

def expected_pages(listing, items, period):
    """page -> line -> the texts of that line, left to right: the head's
    lines 1 to 3, the movements or articles, and for the detail listings the
    total. Lines not given must be empty (5 and 6, the column headings, are
    checked apart)."""
    info = LISTINGS[listing]
    detail = info["kind"] == "detail"
    per_page, first_line = (DETAIL_PER_PAGE, 8) if detail else (GREATEST_PER_PAGE, 7)
    rows, names = items if detail else (items, None)
    pages = {}
    n_pages = max(1, -(-len(rows) // per_page))
    for p in range(1, n_pages + 1):
        pages[p] = {1: ["", info["code"]], 2: [info["title"], today_text()],
                    3: [period, "Hoja %3d" % p]}
    total = Decimal(0)
    for i, it in enumerate(rows):
        page, line = i // per_page + 1, first_line + i % per_page
        if detail:
            total += it["amount"]
            pages[page][line] = [code_and_name(it["code"], names.get(it["code"], "")), date_text(it["date"]),
                                 number_text(it["quantity"]), number_text(it["price"]), number_text(it["amount"])]
        else:
            pages[page][line] = [code_and_name(it["code"], it["name"]), number_text(it["quantity"]),
                                 number_text(it["amount"])]
    if detail:
        on_last = len(rows) - (n_pages - 1) * per_page
        pages[n_pages][first_line + on_last + 1] = ["*** TOTAL ***", number_text(total)]
    return pages


def read_drawn(path):
    """page -> line -> [(left, right, text)] left to right."""
    drawn = {}
    with open(path, encoding="utf-8", newline="\n") as f:
        for row in f:
            page, line, left, right, text = row.rstrip("\n").split("\t", 4)
            drawn.setdefault(int(page), {}).setdefault(int(line), []).append((int(left), int(right), text))
    for lines in drawn.values():
        for texts in lines.values():
            texts.sort()
    return drawn


def check_report(listing, folder, first_text, last_text, drawn_path):
    first, last = parse_date(first_text), parse_date(last_text)
    items = work_out(listing, folder, first, last)
    detail = LISTINGS[listing]["kind"] == "detail"
    expected = expected_pages(listing, items if detail else items[0], period_text(first_text, last_text))
    drawn = read_drawn(drawn_path)
    problems = []
    if sorted(drawn) != list(range(1, len(drawn) + 1)):
        problems.append("pages drawn: %s" % sorted(drawn))
    if len(drawn) != len(expected):
        problems.append("%d pages drawn, expected %d" % (len(drawn), len(expected)))
    headings = None
    # The anchor of every column (left edge of left-aligned texts, right edge
    # of right-aligned ones) is the same on every line of every page.
    right_aligned = [False, False, True, True, True] if detail else [False, True, True]
    anchors = {}
    for p in sorted(set(drawn) | set(expected)):
        seen, want = drawn.get(p, {}), expected.get(p, {})
        if -1 in seen:
            problems.append("page %d: texts off the line grid: %r" % (p, [t for _, _, t in seen[-1]][:5]))
        # Lines 5 and 6 carry the column headings, the same on every page.
        page_headings = [[t for _, _, t in seen.get(n, [])] for n in (5, 6)]
        if not page_headings[0]:
            problems.append("page %d: no column headings on line 5" % p)
        if headings is None:
            headings = page_headings
        elif page_headings != headings:
            problems.append("page %d: headings %r, page 1 has %r" % (p, page_headings, headings))
        for n in sorted((set(seen) | set(want)) - {-1, 5, 6}):
            texts = [t for _, _, t in seen.get(n, [])]
            if texts != want.get(n, []):
                problems.append("page %d line %d: drew %r, expected %r" % (p, n, texts, want.get(n, [])))
                continue
            if n < 7 or len(texts) < 2:
                continue
            if texts[0] == "*** TOTAL ***":  # its amount under the amounts
                layout = [(("total", 0), False), (("column", len(right_aligned) - 1), True)]
            else:
                layout = [(("column", c), right_aligned[c]) for c in range(len(texts))]
            for (key, right), (left_x, right_x, text) in zip(layout, seen[n]):
                anchor = right_x if right else left_x
                ref = anchors.setdefault(key, (anchor, p, n))
                if abs(anchor - ref[0]) > 2:
                    problems.append("page %d line %d: %r %s at x %d, page %d line %d at %d"
                                    % (p, n, text, "ends" if right else "starts", anchor, ref[1], ref[2], ref[0]))
    for q in problems[:60]:
        print(q)
    if len(problems) > 60:
        print("... and %d more" % (len(problems) - 60))
    count = len(items[0])
    print("report %s %s-%s: %d %s, %d pages, %d differences"
          % (listing, first_text, last_text, count, "movements" if detail else "articles", len(expected),
             len(problems)))
    return 1 if problems else 0


# ---------------------------------------------------------------- the sheet

def sheet_cells(listing, items, period):
    """Expected cells: (row, col) -> ("T", text) or ("N", number, format);
    and the rows of the headings."""
    info = LISTINGS[listing]
    money = "#,##0.00"
    cells = {}
    detail = info["kind"] == "detail"
    rows = items[0]
    if detail:
        names = items[1]
        heads, date_col, first = ["NRO.", "ARTICULO", "FECHA", "CANTIDAD", "PRECIO", "TOTAL"], 6, 8
    else:
        heads, date_col, first = ["NRO.", "ARTICULO", "CANTIDAD", "IMPORTE"], 4, 7
    if rows:
        cells[(1, 1)] = ("T", "")
        cells[(1, date_col)] = ("T", today_text())
        cells[(2, 1)] = ("T", info["title"])
        cells[(3, 1)] = ("T", period)
        for c, h in enumerate(heads, 1):
            cells[(5, c)] = ("T", h)
        if detail:
            cells[(6, 5)] = ("T", "UNIDAD")
    total = Decimal(0)
    row = first
    for it in rows:
        cells[(row, 1)] = ("N", Decimal(it["code"]), "General")
        if detail:
            cells[(row, 2)] = ("T", names.get(it["code"], ""))
            cells[(row, 3)] = ("T", date_text(it["date"]))
            for c, field in enumerate(("quantity", "price", "amount"), 4):
                cells[(row, c)] = ("N", it[field], money)
            total += it["amount"]
        else:
            cells[(row, 2)] = ("T", it["name"])
            cells[(row, 3)] = ("N", it["quantity"], money)
            cells[(row, 4)] = ("N", it["amount"], money)
        row += 1
    if detail:
        # One row left empty after the movements; with none, row 2.
        total_row = row + 1 if rows else 2
        cells[(total_row, 2)] = ("T", "***  TOTAL  ***")
        cells[(total_row, 6)] = ("N", total, money)
    return cells


def check_sheet(listing, folder, first_text, last_text, xls_path):
    import xlrd
    first, last = parse_date(first_text), parse_date(last_text)
    items = work_out(listing, folder, first, last)
    if LISTINGS[listing]["kind"] == "greatest":
        items = (items[0], None)
    expected = sheet_cells(listing, items, period_text(first_text, last_text))
    past = {pos for pos in expected if pos[0] > MAX_ROWS}
    rows_past = len({r for r, _ in past})
    for pos in past:
        del expected[pos]

    book = xlrd.open_workbook(xls_path, formatting_info=True, encoding_override="cp1252")
    problems = []
    if book.nsheets != 1:
        problems.append("%d sheets" % book.nsheets)
    sheet = book.sheet_by_index(0)

    def xf_of(cell):
        return book.xf_list[cell.xf_index]

    def fmt_of(cell):
        return book.format_map[xf_of(cell).format_key].format_str

    seen = set()
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            pos = (r + 1, c + 1)
            want = expected.get(pos)
            if want is None:
                problems.append("cell %s: unexpected %r" % (pos, cell.value))
                continue
            seen.add(pos)
            if want[0] == "T":
                if cell.ctype != xlrd.XL_CELL_TEXT or cell.value != want[1]:
                    problems.append("cell %s: %r (type %d), expected text %r" % (pos, cell.value, cell.ctype, want[1]))
            else:
                exact = want[1]
                if cell.ctype != xlrd.XL_CELL_NUMBER:
                    problems.append("cell %s: %r (type %d), expected number %s" % (pos, cell.value, cell.ctype, exact))
                elif not math.isclose(cell.value, float(exact), rel_tol=1e-12, abs_tol=1e-9):
                    problems.append("cell %s: %r, expected %s" % (pos, cell.value, exact))
                elif fmt_of(cell) != want[2]:
                    problems.append("cell %s: format %r, expected %r" % (pos, fmt_of(cell), want[2]))
    for pos in sorted(set(expected) - seen):
        problems.append("cell %s: missing, expected %r" % (pos, expected[pos][1]))

    align = LISTINGS[listing]["head_align"]
    if align is not None:
        codes = {"general": 0, "centre": 2}
        for pos in sorted(p for p in seen if p[0] in (5, 6)):
            got = xf_of(sheet.cell(pos[0] - 1, pos[1] - 1)).alignment.hor_align
            if got != codes[align]:
                problems.append("heading %s: horizontal alignment %d, expected %s" % (pos, got, align))

    widths = [7, 45, 10, 12, 12, 12] if LISTINGS[listing]["kind"] == "detail" else [7, 45, 12, 12]
    for c, w in enumerate(widths):
        # Stored as 1/256 of a character with the cell margins (0.72) added.
        info = sheet.colinfo_map.get(c)
        if info is None or abs(info.width / 256 - (w + 0.72)) > 1 / 256:
            problems.append("column %d: width %s, expected %d characters"
                            % (c + 1, None if info is None else info.width / 256 - 0.72, w))

    for p in problems[:60]:
        print(p)
    if len(problems) > 60:
        print("... and %d more" % (len(problems) - 60))
    print("past the limit: %d" % rows_past)
    print("sheet %s %s-%s: %d rows of data, %d cells, %d differences"
          % (listing, first_text, last_text, len(items[0]), len(expected), len(problems)))
    return 1 if problems else 0


def main(argv):
    if len(argv) != 6 or argv[0] not in ("sheet", "report") or argv[1] not in LISTINGS:
        raise SystemExit(__doc__)
    sys.stdout.reconfigure(encoding="utf-8")
    command, listing, folder, first, last, path = argv
    if command == "report":
        return check_report(listing, folder, first, last, path)
    return check_sheet(listing, folder, first, last, path)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
