#!/usr/bin/python3
"""The four stock listings worked out on their own from the article master.

Reads maeart.dbf with python3-dbfread (numbers as exact decimals, deleted
records left out), puts the articles in the listing's order and computes every
row, valued amount and total. Then, by subcommand:

  sheet  LISTING DBF XLS   reads the sheet the listing wrote with python3-xlrd
                           and compares every cell; lists the differences and
                           exits 1 when there are any
  report LISTING DBF       prints the report's expected cells as JSON: the
                           column titles, one row of cell texts per article
                           and the running totals after each article
  csv    LISTING DBF CSV   checks a few cells of LibreOffice's CSV export
                           (UTF-8, cells as shown) of the listing's sheet

LISTING is 0411, 0412, 0415 or 0417. Today's date is the machine's.
"""
import csv
import datetime
import json
import math
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP, ROUND_HALF_DOWN

from dbfread import DBF
from dbfread.field_parser import FieldParser

NAME_WIDTH = 40
MASK_WIDTH = 9  # "999999.99"
CENT = Decimal("0.01")

LISTINGS = {
    "0411": dict(order="name", layout="prices", title="LISTADO DE ARTICULOS (POR NOMBRE)"),
    "0412": dict(order="code", layout="prices", title="LISTADO DE ARTICULOS (POR CODIGO)"),
    "0415": dict(order="name", layout="public", title="LISTADO DE ARTICULOS"),
    "0417": dict(order="name", layout="valued", title="LISTADO DE STOCK VALORIZADO"),
}


# ---------------------------------------------------------------- the master

class ExactFields(FieldParser):
    """Numbers as the decimals written in the file; memos not read."""

    def parseN(self, field, data):
        text = data.strip().strip(b"\0").decode("ascii")
        return Decimal(text) if text else Decimal(0)

    def parseM(self, field, data):
        return None


def deletion_flags(path):
    """The first byte of every record, in file order."""
    with open(path, "rb") as f:
        head = f.read(32)
        count = struct.unpack("<I", head[4:8])[0]
        header_len, record_len = struct.unpack("<HH", head[8:12])
        flags = []
        for i in range(count):
            f.seek(header_len + i * record_len)
            flags.append(f.read(1))
    return flags


def read_master(path):
    """Live articles with their record numbers, in record order."""
    table = DBF(path, encoding="cp1252", parserclass=ExactFields, load=True, char_decode_errors="strict")
    flags = deletion_flags(path)
    live = [i + 1 for i, flag in enumerate(flags) if flag != b"*"]
    if len(live) != len(table.records) or len(flags) - len(live) != len(table.deleted):
        raise SystemExit("record counts disagree: %d flags, %d live, %d deleted"
                         % (len(flags), len(table.records), len(table.deleted)))
    articles = []
    for recno, r in zip(live, table.records):
        name = r["NOMBRE"]
        raw = name.encode("cp1252")
        if len(raw) > NAME_WIDTH:
            raise SystemExit("name longer than its field: %r" % name)
        articles.append(dict(recno=recno, code=int(r["ARTICULO"]), raw=raw.ljust(NAME_WIDTH, b" "),
                             name=name, cost=r["PRECIO"], sale=r["PRECIOV"], stock=r["STOCK"]))
    return articles


def in_order(articles, order):
    """The listing's order: the name tag compares the name's bytes, the code
    tag the code; equal keys keep record order."""
    if order == "name":
        return sorted(articles, key=lambda a: (a["raw"], a["recno"]))
    return sorted(articles, key=lambda a: (a["code"], a["recno"]))


# ---------------------------------------------------------------- formatting

def plain(value, decimals):
    """A number as an unmasked report cell prints it: its field's decimals."""
    return format(value.quantize(Decimal(1).scaleb(-decimals), ROUND_HALF_UP), "f")


def masked(value, rounding=ROUND_HALF_UP):
    """A number under "999999.99", trimmed. One that does not fit the mask's
    nine places shows as mantissa and exponent filling those nine places:
    1234567.89 -> 1.23457E6, -1499998.5 -> -1.5000E6."""
    text = format(value.quantize(CENT, rounding), "f")
    if len(text) <= MASK_WIDTH:
        return text
    sign = "-" if value < 0 else ""
    a = abs(value)
    e = a.adjusted()
    while True:
        places = MASK_WIDTH - len(sign) - 2 - len("E%d" % e)
        m = a.scaleb(-e).quantize(Decimal(1).scaleb(-places), rounding)
        if m < 10:
            return "%s%sE%d" % (sign, format(m, "f"), e)
        e += 1  # the mantissa rounded up to 10: the next power


def masked_cell(value):
    """The acceptable texts of a masked cell: an amount exactly half-way
    between two printed values may be taken either way when its binary
    product or sum lands just below the half (the report then shows the
    lower one; the strict check of that is a test of its own)."""
    first = masked(value)
    other = masked(value, ROUND_HALF_DOWN)
    return [first] if other == first else [first, other]


# ---------------------------------------------------------------- the listings

def today_text():
    return datetime.date.today().strftime("%d/%m/%Y")


def sheet_cells(listing, articles):
    """Expected cells: (row, col) -> ("T", text) or ("N", number, format)."""
    layout = LISTINGS[listing]["layout"]
    title = LISTINGS[listing]["title"]
    money = "#,##0.00"
    cells = {}
    if layout == "prices":
        heads, date_col, title_col, first = ["NRO.", "ARTICULO", "PRE.COSTO", "PRE.VENTA", "STOCK"], 5, 1, 7
    elif layout == "public":
        heads, date_col, title_col, first = ["NRO.", "ARTICULO", "PRE.VENTA"], 3, 1, 7
    else:
        heads, date_col, title_col, first = ["NRO.", "ARTICULO", "STOCK", "PRE.COSTO", "PRE.COSTO",
                                             "PRE.VENTA", "PRE.VENTA"], 7, 2, 8
    if articles:
        cells[(1, 1)] = ("T", "")
        cells[(1, date_col)] = ("T", today_text())
        cells[(3, title_col)] = ("T", title)
        for c, h in enumerate(heads, 1):
            cells[(5, c)] = ("T", h)
        if layout == "valued":
            for c, h in enumerate(["(UNITARIO)", "(VALORIZADO)", "(UNITARIO)", "(VALORIZADO)"], 4):
                cells[(6, c)] = ("T", h)
    cost_total = sale_total = Decimal(0)
    row = first
    for a in articles:
        cells[(row, 1)] = ("N", Decimal(a["code"]), "General")
        cells[(row, 2)] = ("T", a["name"].ljust(NAME_WIDTH))
        if layout == "prices":
            values = [a["cost"], a["sale"], a["stock"]]
        elif layout == "public":
            values = [a["sale"]]
        else:
            cost_value, sale_value = a["cost"] * a["stock"], a["sale"] * a["stock"]
            values = [a["stock"], a["cost"], cost_value, a["sale"], sale_value]
            cost_total += cost_value
            sale_total += sale_value
        for c, v in enumerate(values, 3):
            cells[(row, c)] = ("N", v, money)
        row += 1
    if layout == "valued":
        # One row left empty after the articles (an empty master: row 2).
        total_row = row + 1 if articles else 2
        cells[(total_row, 5)] = ("N", cost_total, money)
        cells[(total_row, 7)] = ("N", sale_total, money)
    return cells


def report_expectation(listing, articles):
    layout = LISTINGS[listing]["layout"]
    if layout == "prices":
        titles = [["Número"], ["Nombre"], ["Precio Costo"], ["Precio Venta"], ["Stock"]]
    elif layout == "public":
        titles = [["Número"], ["Nombre"], ["Precio Venta"]]
    else:
        titles = [["Número", ""], ["Nombre", ""], ["Stock", ""], ["Precio Costo", "(Unitario)"],
                  ["Precio Costo", "(Valorizado)"], ["Precio Venta", "(Unitario)"],
                  ["Precio Venta", "(Valorizado)"]]
    rows, running = [], []
    cost_total = sale_total = Decimal(0)
    for a in articles:
        code = [plain(Decimal(a["code"]), 0)]
        if layout == "valued":
            # The name's first 30 bytes, trailing blanks dropped.
            name = [a["raw"][:30].decode("cp1252").rstrip(" ")]
        else:
            name = [a["raw"].decode("cp1252").rstrip(" ")]
        if layout == "prices":
            rows.append([code, name, [plain(a["cost"], 2)], [plain(a["sale"], 2)], [plain(a["stock"], 2)]])
        elif layout == "public":
            rows.append([code, name, [plain(a["sale"], 2)]])
        else:
            cost_value, sale_value = a["cost"] * a["stock"], a["sale"] * a["stock"]
            cost_total += cost_value
            sale_total += sale_value
            rows.append([code, name, [plain(a["stock"], 2)], [plain(a["cost"], 2)], masked_cell(cost_value),
                         [plain(a["sale"], 2)], masked_cell(sale_value)])
            running.append([masked_cell(cost_total), masked_cell(sale_total)])
    out = dict(title=LISTINGS[listing]["title"], titles=titles, rows=rows)
    if layout == "valued":
        out["totalColumns"] = [4, 6]
        out["running"] = running
        out["zero"] = [masked_cell(Decimal(0)), masked_cell(Decimal(0))]
    return out


# ---------------------------------------------------------------- commands

def check_sheet(listing, articles, xls_path):
    import xlrd
    book = xlrd.open_workbook(xls_path, formatting_info=True, encoding_override="cp1252")
    problems = []
    if book.nsheets != 1:
        problems.append("%d sheets" % book.nsheets)
    sheet = book.sheet_by_index(0)
    expected = sheet_cells(listing, articles)

    def fmt_of(cell):
        return book.format_map[book.xf_list[cell.xf_index].format_key].format_str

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

    widths = {"prices": [7, 45, 12, 12, 12], "public": [7, 45, 12], "valued": [7, 45, 12, 12, 13, 12, 13]}
    for c, w in enumerate(widths[LISTINGS[listing]["layout"]]):
        # Stored as 1/256 of a character with the cell margins (0.72) added.
        info = sheet.colinfo_map.get(c)
        if info is None or abs(info.width / 256 - (w + 0.72)) > 1 / 256:
            problems.append("column %d: width %s, expected %d characters"
                            % (c + 1, None if info is None else info.width / 256 - 0.72, w))

    for p in problems[:60]:
        print(p)
    if len(problems) > 60:
        print("... and %d more" % (len(problems) - 60))
    print("sheet %s: %d articles, %d cells, %d differences" % (listing, len(articles), len(expected), len(problems)))
    return 1 if problems else 0


def check_csv(listing, articles, csv_path):
    """A few cells of LibreOffice's reading of the sheet (a CSV export of the
    raw values): the heading cells, the first and last article and the one
    with the largest sale value, and for the valued listing both totals."""
    with open(csv_path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    expected = sheet_cells(listing, articles)
    first = 8 if LISTINGS[listing]["layout"] == "valued" else 7
    picks = {pos for pos in expected if pos[0] < first or pos[0] >= first + len(articles)}
    if articles:
        big = max(range(len(articles)), key=lambda i: abs(articles[i]["sale"] * articles[i]["stock"]))
        picks |= {pos for pos in expected if pos[0] - first in (0, big, len(articles) - 1)}
    problems = []
    for pos in sorted(picks):
        want = expected[pos]
        r, c = pos
        got = rows[r - 1][c - 1] if r <= len(rows) and c <= len(rows[r - 1]) else None
        if want[0] == "T":
            if got != want[1]:
                problems.append("cell %s: %r, expected %r" % (pos, got, want[1]))
            continue
        try:
            ok = math.isclose(float(got), float(want[1]), rel_tol=1e-12, abs_tol=1e-9)
        except (TypeError, ValueError):
            ok = False
        if not ok:
            problems.append("cell %s: %r, expected %s" % (pos, got, want[1]))
    for p in problems:
        print(p)
    print("csv %s: %d cells checked, %d differences" % (listing, len(picks), len(problems)))
    return 1 if problems else 0


def main(argv):
    if len(argv) < 3 or argv[1] not in LISTINGS or argv[0] not in ("sheet", "report", "csv"):
        raise SystemExit(__doc__)
    sys.stdout.reconfigure(encoding="utf-8")
    command, listing, dbf = argv[0], argv[1], argv[2]
    articles = in_order(read_master(dbf), LISTINGS[listing]["order"])
    if command == "report":
        json.dump(report_expectation(listing, articles), sys.stdout, ensure_ascii=False)
        return 0
    if command == "sheet":
        return check_sheet(listing, articles, argv[3])
    return check_csv(listing, articles, argv[3])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
