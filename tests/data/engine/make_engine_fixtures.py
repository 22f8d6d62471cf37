#!/usr/bin/env python3
"""Writes the packets of this folder: small files in the very shapes the
dataset engine writes, built here from the layout in packet-format.md
(independently of the C++ codec).

  change-log.cds     merged rows, then inserts, modifications and deletions:
                     the rows shown and their order differ from the stored ones
  text-1252.cds      Windows-1252 text in values and in a field name; empty
                     non-null strings (01 00) beside nulls
  dates-money.cds    auto-increment, date, date-time and money fields
  no-records.cds     definitions only: no records, no dataset properties
  plain-1252.xml     the plain XML variant: no encoding declaration, raw
                     Windows-1252 bytes, character references, a text memo,
                     RowState and a change log
  utf8-japanese.xml  the UTF-8 XML variant: a non-ASCII field name, Japanese
                     text, inserted rows

Run it from anywhere; it rewrites every file and prints its size.
EngineFixturesTest.cpp and PacketToolFixturesTest.cpp state what each file
holds, value by value.
"""
import datetime
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The five bytes Windows-1252 leaves unassigned travel as U+0081 ... U+009D.
UNASSIGNED = "\x81\x8d\x8f\x90\x9d"


def cp1252(text):
    out = bytearray()
    for ch in text:
        out += bytes([ord(ch)]) if ch in UNASSIGNED else ch.encode("cp1252")
    return bytes(out)


# --- Binary form ------------------------------------------------------------

def name(text):
    raw = cp1252(text)
    assert len(raw) <= 255
    return bytes([len(raw)]) + raw


def prop(pname, size, type_word, payload):
    return name(pname) + struct.pack("<HH", size, type_word) + payload


def width(n):
    return prop("WIDTH", 2, 0x0002, struct.pack("<H", n))


def subtype(text):
    # Stored with a trailing 00, which the length counts.
    raw = cp1252(text) + b"\x00"
    return prop("SUBTYPE", 2, 0x0049, struct.pack("<H", len(raw)) + raw)


def change_log(entries):
    return prop("CHANGE_LOG", 4, 0x0082,
                struct.pack("<I", len(entries)) + b"".join(struct.pack("<I", e) for e in entries))


def autoinc_value(n):
    return prop("AUTOINCVALUE", 4, 0x0001, struct.pack("<i", n))


def field(fname, size, type_word, attributes=0, props=()):
    return (name(fname) + struct.pack("<HHHH", size, type_word, attributes, len(props)) +
            b"".join(props))


READ_ONLY = 0x0002


def int32_field(fname):
    return ("i4", field(fname, 4, 0x0001))


def autoinc_field(fname):
    return ("i4", field(fname, 4, 0x0001, READ_ONLY, [subtype("Autoinc")]))


def string_field(fname, chars):
    return ("string", field(fname, 1, 0x0049, props=[width(chars)]))


def date_field(fname):
    return ("date", field(fname, 4, 0x0006))


def datetime_field(fname):
    return ("dateTime", field(fname, 8, 0x0008))


def money_field(fname):
    return ("money", field(fname, 8, 0x0004, props=[subtype("Money")]))


def day_number(year, month, day):
    # Python's ordinal is the same count: day 1 is 0001-01-01, proleptic Gregorian.
    return datetime.date(year, month, day).toordinal()


def value_bytes(kind, value):
    if kind == "i4":
        return struct.pack("<i", value)
    if kind == "string":
        # The engine stores an empty string as length 1 and one 00 byte.
        raw = cp1252(value) if value else b"\x00"
        assert len(raw) <= 255
        return bytes([len(raw)]) + raw
    if kind == "date":
        return struct.pack("<i", day_number(*value))
    if kind == "dateTime":
        (year, month, day), (hh, mm, ss, ms) = value
        milliseconds = ((hh * 60 + mm) * 60 + ss) * 1000 + ms
        return struct.pack("<d", float(day_number(year, month, day) * 86400000 + milliseconds))
    if kind == "money":
        return struct.pack("<d", value)
    raise ValueError(kind)


def record(fields, state, values):
    flags = bytearray((2 * len(fields) + 7) // 8)
    body = b""
    for i, ((kind, _), value) in enumerate(zip(fields, values)):
        if value is None:
            flags[i // 4] |= 2 << (2 * (i % 4))
        else:
            body += value_bytes(kind, value)
    return bytes([state]) + bytes(flags) + body


def states_from_log(count, log):
    """The state every stored record carries after the change log's triplets."""
    state = [0] * (count + 1)
    for t in range(0, len(log), 3):
        r, p, kind = log[t:t + 3]
        if kind == 8:
            state[r] |= 8 | (state[p] & 4)
            state[p] |= 1
        else:
            state[r] |= kind
    return state[1:]


def binary_packet(fields, rows, log=None, params_after_log=()):
    """rows: value lists in stored order. Rows before the first record the log
    names are merged rows (state 0)."""
    params = []
    states = [0] * len(rows)
    if log is not None:
        params.append(change_log(log))
        states = states_from_log(len(rows), log)
    params += params_after_log
    records = [record(fields, s, v) for s, v in zip(states, rows)]
    meta = b"".join(f for _, f in fields) + struct.pack("<H", len(params)) + b"".join(params)
    offset = 24 + len(meta)
    assert offset <= 0xFFFF
    header = (b"\x96\x19\xe0\xbd" + struct.pack("<II", 1, 24) +
              struct.pack("<HI", len(fields), len(records)) + struct.pack("<IH", 3, offset))
    return header + meta + b"".join(records)


def inserts(count):
    log = []
    for r in range(1, count + 1):
        log += [r, 0, 4]
    return log


# Three merged rows, then a session of edits:
#   insert 4; edit row 1 (5 replaces 1); insert 6; delete row 2;
#   edit row 4 (7 replaces 4); insert 9; edit row 4 again (8 replaces 7);
#   delete the new row 9.
CLIENTES_FIELDS = [autoinc_field("Codigo"), string_field("Nome", 30),
                   string_field("Cidade", 20)]
CHANGE_LOG = binary_packet(
    CLIENTES_FIELDS,
    [[1, "Ana", "Recife"],
     [2, "Bruno", "Natal"],
     [3, "Carla", "Bel\u00e9m"],
     [4, "Davi", "Olinda"],
     [1, "Ana Maria", "Recife"],
     [5, "Elisa", None],
     [4, "Davi", "Caruaru"],
     [4, "Davi Lucas", "Caruaru"],
     [6, "F\u00e1bio", "Natal"]],
    log=[4, 0, 4, 5, 1, 8, 6, 0, 4, 2, 0, 2, 7, 4, 8, 9, 0, 4, 8, 7, 8, 9, 0, 2],
    params_after_log=[autoinc_value(7)])

TEXT_FIELDS = [string_field("Descri\u00e7\u00e3o", 40), string_field("Obs", 10)]
TEXT_1252 = binary_packet(
    TEXT_FIELDS,
    [["Ma\u00e7\u00e3", ""],
     ["P\u00e3o de l\u00f3", None],
     ["Caf\u00e9 \u20ac 5", "\x81"],
     [None, ""],
     ["", None]],
    log=inserts(5))

VENDAS_FIELDS = [autoinc_field("Numero"), date_field("Dia"), datetime_field("Registro"),
                 money_field("Total")]
DATES_MONEY = binary_packet(
    VENDAS_FIELDS,
    [[1, (2001, 6, 21), ((2001, 6, 21), (13, 45, 7, 123)), 45.0],
     [2, (1999, 12, 31), ((2000, 2, 29), (0, 0, 0, 0)), 1234.56],
     [3, (1, 1, 1), None, -0.01],
     [4, None, ((9999, 12, 31), (23, 59, 59, 999)), None]],
    log=inserts(4),
    params_after_log=[autoinc_value(5)])

NO_RECORDS = binary_packet(
    [int32_field("Codigo"), string_field("Nome", 60), datetime_field("Cadastro")], [])


# --- XML form ---------------------------------------------------------------

def xml_packet(prolog, fields, params, rows):
    return (prolog + "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + "".join(fields) +
            "</FIELDS>" + params + "</METADATA><ROWDATA>" + "".join(rows) +
            "</ROWDATA></DATAPACKET>")


def row(state, attributes):
    # RowState first when not 0, then one attribute per non-null value.
    text = "<ROW"
    if state:
        text += " RowState=\"%d\"" % state
    for attr, value in attributes:
        if value is not None:
            text += " %s=\"%s\"" % (attr, value)
    return text + "/>"


def xml_rows(names, rows, log):
    states = states_from_log(len(rows), log)
    return [row(s, zip(names, values)) for s, values in zip(states, rows)]


# The plain variant, as the engine writes it: CR, LF, TAB and the backslash as
# character references, the markup characters as entities, every other byte
# raw Windows-1252 (the file is not valid UTF-8).
PLAIN_LOG = [1, 0, 4, 2, 0, 4, 3, 0, 4, 4, 1, 8, 2, 0, 2, 5, 0, 4]
PLAIN_1252 = cp1252(xml_packet(
    "<?xml version=\"1.0\" standalone=\"yes\"?>",
    ["<FIELD attrname=\"Id\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>",
     "<FIELD attrname=\"Titulo\" fieldtype=\"string\" WIDTH=\"30\"/>",
     "<FIELD attrname=\"Texto\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"],
    "<PARAMS CHANGE_LOG=\"%s\" AUTOINCVALUE=\"5\"/>" % " ".join(map(str, PLAIN_LOG)),
    xml_rows(["Id", "Titulo", "Texto"],
             [["1", "Ra\u00e7\u00e3o", "linha 1&#013;&#010;linha 2"],
              ["2", "Ol\u00e1", None],
              ["3", "C:&#092;jogo&#092;mapas",
               "&#009;se (a &lt; b &amp;&amp; c &gt; d) &quot;ok&quot;"],
              ["1", "Ra\u00e7\u00e3o nova", "\u201caspas\u201d \u20ac \x81&#013;&#010;fim"],
              ["4", "", None]],
             PLAIN_LOG)))

UTF8_LOG = inserts(3)
UTF8_JAPANESE = xml_packet(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
    ["<FIELD attrname=\"\u756a\u53f7\" fieldtype=\"i4\"/>",
     "<FIELD attrname=\"\u540d\u524d\" fieldtype=\"string\" WIDTH=\"20\"/>",
     "<FIELD attrname=\"Nota\" fieldtype=\"string\" WIDTH=\"30\"/>"],
    "<PARAMS CHANGE_LOG=\"%s\"/>" % " ".join(map(str, UTF8_LOG)),
    xml_rows(["\u756a\u53f7", "\u540d\u524d", "Nota"],
             [["1", "\u5c71\u7530\u592a\u90ce", "\u30c6\u30b9\u30c8\uff11"],
              ["2", "\u9234\u6728\u82b1\u5b50", None],
              ["3", "\u4f50\u85e4", "\u30de\u30c3\u30d7 \u6771\u4eac"]],
             UTF8_LOG)).encode("utf-8")

FILES = [
    ("change-log.cds", CHANGE_LOG),
    ("text-1252.cds", TEXT_1252),
    ("dates-money.cds", DATES_MONEY),
    ("no-records.cds", NO_RECORDS),
    ("plain-1252.xml", PLAIN_1252),
    ("utf8-japanese.xml", UTF8_JAPANESE),
]

if __name__ == "__main__":
    for file_name, data in FILES:
        with open(os.path.join(HERE, file_name), "wb") as f:
            f.write(data)
        print("%-18s %5d bytes" % (file_name, len(data)))
