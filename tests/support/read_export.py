#!/usr/bin/env python3
"""Reads an exported file back with readers that share no code with the
writers, and prints what it found as one JSON object on stdout.

  read_export.py xls FILE    cells of every sheet (xlrd), plus checks of the
                             compound file and of the BIFF record stream
  read_export.py html FILE   the table of the page (html.parser)
  read_export.py xlsx FILE   cells of every sheet (openpyxl), with their types
                             and formats
  read_export.py web FILE    the page of a web export with its links, pictures
                             and media folder (html.parser)
  read_export.py zip FILE    every entry of a ZIP archive (zipfile) with its
                             size and SHA-256, each checked against its CRC-32

Date cells come back as the text "yyyy-mm-dd hh:mm:ss" they show; each sheet
lists where its date cells are and which number formats they have.

Every problem found goes into the "problems" list; the caller fails on any.
"""
import io
import json
import struct
import sys


def read_xls(path):
    import xlrd
    from xlrd import compdoc

    out = {"problems": []}
    problems = out["problems"]
    with open(path, "rb") as f:
        mem = f.read()

    # The compound file as xlrd's own reader sees it: it follows every chain
    # and complains about sectors claimed twice or sizes that do not match.
    log = io.StringIO()
    try:
        doc = compdoc.CompDoc(mem, logfile=log)
        stream = doc.get_named_stream("Workbook")
    except Exception as e:  # noqa: BLE001 - any failure is a finding
        problems.append("compound document: %r" % (e,))
        return out
    if log.getvalue():
        problems.append("compound document log: " + log.getvalue())
    if stream is None:
        problems.append("no Workbook stream")
        return out
    problems.extend(check_compound(mem))
    problems.extend(check_biff(stream, out))

    log = io.StringIO()
    try:
        # on_demand keeps the string table around for the comparison below.
        book = xlrd.open_workbook(file_contents=mem, formatting_info=True, on_demand=True, logfile=log)
        sheet_list = [book.sheet_by_index(k) for k in range(book.nsheets)]
    except Exception as e:  # noqa: BLE001
        problems.append("xlrd: %r" % (e,))
        return out
    if "WARNING" in log.getvalue() or "ERROR" in log.getvalue():
        problems.append("xlrd log: " + log.getvalue())
    if out.get("sst_strings") is not None and out["sst_strings"] != book._sharedstrings:
        mine, theirs = out["sst_strings"], book._sharedstrings
        diff = next((k for k in range(min(len(mine), len(theirs))) if mine[k] != theirs[k]), None)
        problems.append("SST as parsed here differs from xlrd's: %d and %d strings, first difference at %r: %r / %r"
                        % (len(mine), len(theirs), diff, mine[diff][:40] if diff is not None else None,
                           theirs[diff][:40] if diff is not None else None))
    out.pop("sst_strings", None)

    sheets = []
    for sheet in sheet_list:
        rows = []
        dates = []
        date_formats = set()
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_DATE:
                    when = xlrd.xldate.xldate_as_datetime(cell.value, book.datemode)
                    row.append(when.strftime("%Y-%m-%d %H:%M:%S"))
                    dates.append([r, c])
                    xf = book.xf_list[sheet.cell_xf_index(r, c)]
                    date_formats.add(book.format_map[xf.format_key].format_str)
                else:
                    row.append(cell.value)
            rows.append(row)
        header_bold = []
        data_bold = False
        for c in range(sheet.ncols):
            if sheet.nrows:
                xf = book.xf_list[sheet.cell_xf_index(0, c)]
                header_bold.append(book.font_list[xf.font_index].weight >= 700)
            for r in range(1, min(sheet.nrows, 50)):
                xf = book.xf_list[sheet.cell_xf_index(r, c)]
                data_bold = data_bold or book.font_list[xf.font_index].weight >= 700
        colours = []
        for r in range(1, min(sheet.nrows, 50)):
            row = []
            for c in range(sheet.ncols):
                xf = book.xf_list[sheet.cell_xf_index(r, c)]
                rgb = book.colour_map.get(book.font_list[xf.font_index].colour_index)
                row.append("rgb(%d,%d,%d)" % rgb if rgb else "")
            colours.append(row)
        widths = [sheet.computed_column_width(c) for c in range(sheet.ncols)]
        sheets.append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols, "rows": rows,
                       "header_bold": header_bold, "data_bold": data_bold, "colours": colours,
                       "widths": widths, "dates": dates, "date_formats": sorted(date_formats)})
    out["sheets"] = sheets
    return out


def check_compound(mem):
    """Checks of the container that go beyond what xlrd needs to read it."""
    problems = []
    sec = 512
    (minor, major, order, shift, mshift) = struct.unpack_from("<HHHHH", mem, 24)
    if (major, order, shift, mshift) != (3, 0xFFFE, 9, 6):
        problems.append("header: version %d, order %x, shifts %d/%d" % (major, order, shift, mshift))
    (ndir, nfat, first_dir, _tx, cutoff, first_mini, nmini, first_difat, ndifat) = \
        struct.unpack_from("<IIIIIIIII", mem, 40)
    if ndir != 0 or cutoff != 4096:
        problems.append("header: directory sectors %d, cutoff %d" % (ndir, cutoff))
    if (len(mem) - 512) % sec:
        problems.append("file is not a whole number of sectors")
    nsec = (len(mem) - 512) // sec

    def sector(i):
        return mem[512 + i * sec:512 + (i + 1) * sec]

    fat_ids = [x for x in struct.unpack_from("<109I", mem, 76)]
    listed_in_header = [x for x in fat_ids if x != 0xFFFFFFFF]
    difat_chain = []
    sid = first_difat
    while sid not in (0xFFFFFFFE, 0xFFFFFFFF) and len(difat_chain) <= nsec:
        difat_chain.append(sid)
        ids = struct.unpack("<128I", sector(sid))
        fat_ids.extend(ids[:127])
        sid = ids[127]
    if len(difat_chain) != ndifat:
        problems.append("DIFAT chain has %d sectors, header says %d" % (len(difat_chain), ndifat))
    if nfat > 109 and ndifat == 0:
        problems.append("FAT of %d sectors without DIFAT" % nfat)
    fat_sectors = [x for x in fat_ids if x != 0xFFFFFFFF]
    if len(fat_sectors) != nfat or fat_ids[:len(fat_sectors)] != fat_sectors:
        problems.append("FAT sectors listed %d (holes or count mismatch), header says %d" % (len(fat_sectors), nfat))
    if len(listed_in_header) != min(nfat, 109):
        problems.append("header lists %d FAT sectors" % len(listed_in_header))
    fat = []
    for s in fat_sectors:
        fat.extend(struct.unpack("<128I", sector(s)))
    if len(fat) < nsec:
        problems.append("FAT covers %d of %d sectors" % (len(fat), nsec))
        return problems
    for s in fat_sectors:
        if fat[s] != 0xFFFFFFFD:
            problems.append("FAT sector %d not marked as such" % s)
    for s in difat_chain:
        if fat[s] != 0xFFFFFFFC:
            problems.append("DIFAT sector %d not marked as such" % s)
    for i in range(nsec, len(fat)):
        if fat[i] != 0xFFFFFFFF:
            problems.append("FAT entry %d beyond the file is in use" % i)
            break
    # Every sector of the file belongs to exactly one thing.
    owner = [None] * nsec
    for s in fat_sectors:
        owner[s] = "fat"
    for s in difat_chain:
        owner[s] = "difat"

    def walk(start, what):
        chain = []
        s = start
        while s < 0xFFFFFFFA:
            if s >= nsec or owner[s] is not None:
                problems.append("%s chain hits sector %d twice or beyond the file" % (what, s))
                return chain
            owner[s] = what
            chain.append(s)
            s = fat[s]
        if s != 0xFFFFFFFE:
            problems.append("%s chain ends in %x" % (what, s))
        return chain

    dir_chain = walk(first_dir, "directory")
    entries = b"".join(sector(s) for s in dir_chain)
    for k in range(0, len(entries), 128):
        e = entries[k:k + 128]
        etype = e[66]
        start, size = struct.unpack_from("<II", e, 116)
        if etype == 2:
            if size < cutoff:
                problems.append("stream of %d bytes outside the mini stream" % size)
            chain = walk(start, "stream %d" % (k // 128))
            if len(chain) != (size + sec - 1) // sec:
                problems.append("stream %d: %d sectors for %d bytes" % (k // 128, len(chain), size))
    if first_mini != 0xFFFFFFFE or nmini != 0:
        walk(first_mini, "minifat")
    for i in range(nsec):
        if owner[i] is None and fat[i] != 0xFFFFFFFF:
            problems.append("sector %d is in use but belongs to nothing" % i)
            break
    return problems


def check_biff(stream, out):
    """Walks the records of the Workbook stream: sizes, the shared string table
    with its continuations and index, and each sheet's dimensions."""
    problems = []
    records = []  # (position, type, size); the body follows the 4-byte header
    pos = 0
    end = len(stream)
    unpack_from = struct.unpack_from
    while pos + 4 <= end:
        rtype, size = unpack_from("<HH", stream, pos)
        if rtype == 0 and size == 0 and not stream[pos:].strip(b"\0"):
            break  # padding after the last record
        if size > 8224:
            problems.append("record %04x at %d has %d bytes" % (rtype, pos, size))
        records.append((pos, rtype, size))
        pos += 4 + size

    def body(rec):
        return stream[rec[0] + 4:rec[0] + 4 + rec[2]]

    # The globals run from the first BOF to its EOF.
    sst_total = sst_unique = None
    sst_parts = []
    extsst = None
    sheet_offsets = []
    i = 0
    while i < len(records):
        p, t, _ = records[i]
        if t == 0x000A:
            break
        if t == 0x0085:
            sheet_offsets.append(unpack_from("<I", stream, p + 4)[0])
        if t == 0x00FC:
            sst_total, sst_unique = unpack_from("<II", stream, p + 4)
            sst_parts.append((p, body(records[i])))
            while i + 1 < len(records) and records[i + 1][1] == 0x003C:
                i += 1
                sst_parts.append((records[i][0], body(records[i])))
        if t == 0x00FF:
            extsst = body(records[i])
        i += 1

    strings, starts = parse_sst(sst_parts, sst_unique or 0, problems)
    out["sst_strings"] = strings
    # The table is of unique strings: each text once, however many cells show it.
    if len(set(strings)) != len(strings):
        problems.append("SST holds %d strings twice or more" % (len(strings) - len(set(strings))))
    if extsst is not None and sst_unique:
        dsst = unpack_from("<H", extsst)[0]
        buckets = (sst_unique + dsst - 1) // dsst
        n = (len(extsst) - 2) // 8
        if dsst < 8 or n != buckets or n > 128:
            problems.append("EXTSST: %d strings per bucket, %d entries for %d strings" % (dsst, n, sst_unique))
        for k in range(min(n, buckets)):
            ib, cb = unpack_from("<IH", extsst, 2 + 8 * k)
            if k * dsst < len(starts) and starts[k * dsst] != (ib, cb):
                problems.append("EXTSST entry %d is %r, string starts at %r" % (k, (ib, cb), starts[k * dsst]))
                break

    index_of = {p: j for j, (p, t, _) in enumerate(records) if t == 0x0809}
    labels = 0
    for off in sheet_offsets:
        if off not in index_of:
            problems.append("BOUNDSHEET offset %d is no BOF" % off)
            continue
        k = index_of[off]
        max_row = -1
        max_col = -1
        dims = None
        while k < len(records):
            p, t, _ = records[k]
            if t == 0x00FD or t == 0x0201 or t == 0x0203:
                r, c = unpack_from("<HH", stream, p + 4)
                if r > max_row:
                    max_row = r
                if c > max_col:
                    max_col = c
                if t == 0x00FD:
                    labels += 1
                    if unpack_from("<I", stream, p + 10)[0] >= (sst_unique or 0):
                        problems.append("LABELSST points past the string table")
            elif t == 0x0200:
                dims = unpack_from("<IIHH", stream, p + 4)
            elif t == 0x000A:
                break
            k += 1
        if dims is None or dims[1] != max_row + 1 or dims[3] != max_col + 1:
            problems.append("DIMENSIONS %r for cells up to row %d, column %d" % (dims, max_row, max_col))
    if sst_total is not None and sst_total != labels:
        problems.append("SST counts %d references, the sheets hold %d" % (sst_total, labels))
    return problems


def parse_sst(parts, unique, problems):
    """The string table by hand, noting where each string starts as (stream
    position, offset in its record counting the record header)."""
    strings = []
    starts = []
    if not parts:
        return strings, starts
    k = 0
    rec_pos, data = parts[0]
    pos = 8
    for _ in range(unique):
        if pos >= len(data):
            k += 1
            if k >= len(parts):
                problems.append("SST ends early")
                return strings, starts
            rec_pos, data = parts[k]
            pos = 0
        if pos + 3 > len(data):
            problems.append("string header split across records")
            return strings, starts
        starts.append((rec_pos + 4 + pos, 4 + pos))
        nchars, flags = struct.unpack_from("<HB", data, pos)
        pos += 3
        if flags & ~1:
            problems.append("unexpected string options %x" % flags)
        pieces = []
        got = 0
        while True:
            width = 2 if flags & 1 else 1
            avail = min((len(data) - pos) // width, nchars - got)
            chunk = data[pos:pos + avail * width]
            pieces.append(chunk.decode("utf-16-le", errors="surrogatepass") if width == 2 else chunk.decode("latin-1"))
            pos += avail * width
            got += avail
            if got == nchars:
                break
            k += 1
            if k >= len(parts):
                problems.append("SST string runs past the last record")
                return strings, starts
            rec_pos, data = parts[k]
            flags = data[0]
            pos = 1
        # Joined as UTF-16 units, so that halves of a pair kept in two records
        # would still make one character here (xlrd refuses them; see there).
        text = pieces[0] if len(pieces) == 1 else \
            "".join(pieces).encode("utf-16-le", errors="surrogatepass").decode("utf-16-le", errors="surrogatepass")
        strings.append(text)
    return strings, starts


def read_html(path):
    from html.parser import HTMLParser

    out = {"problems": []}
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        out["problems"].append("not UTF-8: %s" % e)
        text = raw.decode("utf-8", errors="replace")

    class Table(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.charset = None
            self.tags = {}
            self.header = []
            self.rows = []
            self.colours = []
            self.cell = None
            self.in_header = False

        def handle_starttag(self, tag, attrs):
            a = dict(attrs)
            self.tags[tag] = self.tags.get(tag, 0) + 1
            if tag == "meta" and "charset" in a:
                self.charset = a["charset"]
            elif tag == "thead":
                self.in_header = True
            elif tag == "tbody":
                self.in_header = False
            elif tag == "tr" and not self.in_header:
                self.rows.append([])
                self.colours.append([])
            elif tag in ("td", "th"):
                self.cell = []
                style = a.get("style") or ""
                colour = ""
                for part in style.split(";"):
                    name, _, value = part.partition(":")
                    if name.strip() == "color":
                        colour = value.strip()
                if tag == "td":
                    self.colours[-1].append(colour)
            elif tag == "br" and self.cell is not None:
                self.cell.append("\n")

        def handle_endtag(self, tag):
            if tag in ("td", "th") and self.cell is not None:
                text = "".join(self.cell)
                if tag == "th":
                    self.header.append(text)
                else:
                    self.rows[-1].append(text)
                self.cell = None

        def handle_data(self, data):
            if self.cell is not None:
                self.cell.append(data)

    parser = Table()
    parser.feed(text)
    parser.close()
    out.update({"charset": parser.charset, "tags": parser.tags, "header": parser.header,
                "rows": parser.rows, "colours": parser.colours})
    return out


def read_xlsx(path):
    import datetime
    import openpyxl

    out = {"problems": []}
    # The package itself first: every part's CRC-32 and sizes.
    out["problems"] += read_zip(path)["problems"]
    try:
        book = openpyxl.load_workbook(path)
    except Exception as e:  # noqa: BLE001
        out["problems"].append("openpyxl: %r" % (e,))
        return out
    sheets = []
    for ws in book.worksheets:
        rows = []
        dates = []
        date_formats = set()
        wrapped_columns = set()
        bold_header = True
        colours = []
        for r, row in enumerate(ws.iter_rows()):
            texts = []
            row_colours = []
            for c, cell in enumerate(row):
                value = cell.value
                if isinstance(value, datetime.datetime):
                    texts.append(value.strftime("%Y-%m-%d %H:%M:%S"))
                    dates.append([r, c])
                    date_formats.add(cell.number_format)
                elif value is None:
                    texts.append("")
                else:
                    texts.append(str(value))
                if r == 0:
                    bold_header = bold_header and bool(cell.font and cell.font.b)
                elif cell.alignment is not None and cell.alignment.wrap_text:
                    wrapped_columns.add(c)
                if 0 < r < 50:
                    rgb = cell.font.color.rgb if cell.font and cell.font.color is not None else None
                    row_colours.append(rgb[-6:].lower() if isinstance(rgb, str) else "")
            rows.append(texts)
            if 0 < r < 50:
                colours.append(row_colours)
        sheets.append({"name": ws.title, "rows": rows, "dates": dates, "date_formats": sorted(date_formats),
                       "wrapped_columns": sorted(wrapped_columns), "header_bold": bold_header,
                       "freeze": ws.freeze_panes, "colours": colours,
                       "fixed_heights": [k for k, d in ws.row_dimensions.items() if d.customHeight]})
    out["sheets"] = sheets
    return out


def read_zip(path):
    import hashlib
    import zipfile

    out = {"problems": [], "entries": []}
    try:
        with zipfile.ZipFile(path) as archive:
            bad = archive.testzip()
            if bad is not None:
                out["problems"].append("zip: bad CRC-32 or size in %r" % bad)
            for info in archive.infolist():
                data = archive.read(info)
                out["entries"].append({"name": info.filename, "size": len(data),
                                       "sha256": hashlib.sha256(data).hexdigest()})
    except Exception as e:  # noqa: BLE001 - any failure is a finding
        out["problems"].append("zip: %r" % (e,))
    return out


def read_web(path):
    """The page of a web export: its messages, every link and picture it
    holds, and what its media folder holds."""
    import os
    from html.parser import HTMLParser
    from urllib.parse import unquote, urlsplit

    out = {"problems": []}
    problems = out["problems"]
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append("not UTF-8: %s" % e)
        text = raw.decode("utf-8", errors="replace")

    class Page(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.tags = {}
            self.heading = []
            self.in_heading = False
            self.rows = []
            self.cell = None
            self.in_body = False
            self.links = []
            self.images = []
            self.row_links = None
            self.row_images = None
            self.event_attributes = []

        def handle_starttag(self, tag, attrs):
            a = dict(attrs)
            self.tags[tag] = self.tags.get(tag, 0) + 1
            for name, _ in attrs:
                if name.lower().startswith("on"):
                    self.event_attributes.append(name)
            if tag == "header":
                self.in_heading = True
            elif tag == "tbody":
                self.in_body = True
            elif tag == "tr" and self.in_body:
                self.rows.append([])
                self.row_links = []
                self.row_images = []
            elif tag == "td" and self.in_body:
                self.cell = []
            elif tag == "br" and self.cell is not None:
                self.cell.append("\n")
            if tag == "a" and "href" in a:
                self.links.append(a["href"])
                if self.row_links is not None and self.cell is not None:
                    self.row_links.append(a["href"])
            if tag == "img":
                self.images.append({"src": a.get("src"), "loading": a.get("loading")})
                if self.row_images is not None and self.cell is not None:
                    self.row_images.append(a.get("src"))
            for name in ("src", "action", "formaction", "srcset", "poster", "data"):
                if name in a and tag != "img":
                    problems.append("%s carries %s=%r" % (tag, name, a[name]))

        def handle_endtag(self, tag):
            if tag == "header":
                self.in_heading = False
            elif tag == "tbody":
                self.in_body = False
            elif tag == "td" and self.cell is not None:
                self.rows[-1].append("".join(self.cell).strip())
                self.cell = None
            elif tag == "tr" and self.in_body and self.rows:
                self.rows[-1].append({"links": self.row_links, "images": self.row_images})

        def handle_data(self, data):
            if self.in_heading:
                self.heading.append(data)
            if self.cell is not None:
                self.cell.append(data)

    page = Page()
    page.feed(text)
    page.close()

    folder = os.path.dirname(os.path.abspath(path))
    base = os.path.splitext(os.path.basename(path))[0]
    media = os.path.join(folder, base + "_files")
    real_folder = os.path.realpath(folder)
    files = []
    if os.path.isdir(media):
        for root, dirs, names in os.walk(media):
            for n in names:
                full = os.path.join(root, n)
                if os.path.islink(full):
                    problems.append("link in the media folder: %s" % full)
                files.append(os.path.relpath(full, media))
    local_targets = []
    for href in page.links + [i["src"] for i in page.images if i["src"]]:
        parts = urlsplit(href)
        if parts.scheme in ("http", "https"):
            continue
        if parts.scheme or parts.netloc:
            problems.append("address outside http/https: %r" % href)
            continue
        target = os.path.realpath(os.path.join(folder, unquote(parts.path)))
        if not target.startswith(real_folder + os.sep):
            problems.append("address leaves the export's folder: %r" % href)
        local_targets.append(os.path.relpath(target, real_folder))
    rows = []
    for row in page.rows:
        extra = row[-1] if row and isinstance(row[-1], dict) else {"links": [], "images": []}
        cells = [c for c in row if not isinstance(c, dict)]
        rows.append({"cells": cells, "links": extra["links"], "images": extra["images"]})
    out.update({"tags": page.tags, "heading": " ".join(" ".join(page.heading).split()), "rows": rows,
                "links": page.links, "images": page.images, "files": sorted(files),
                "local_targets": local_targets, "event_attributes": page.event_attributes})
    return out


def main():
    kind, path = sys.argv[1], sys.argv[2]
    readers = {"xls": read_xls, "html": read_html, "xlsx": read_xlsx, "web": read_web, "zip": read_zip}
    result = readers[kind](path)
    sys.stdout.buffer.write(json.dumps(result, ensure_ascii=False).encode("utf-8"))


if __name__ == "__main__":
    main()
