#!/usr/bin/env python3
"""Writes the broken binary packets in ../broken/, one defect each, and the
small valid packets of this folder.

Every file starts from a small valid packet built here from the layout in
packet-format.md (independently of the C++ codec), then changes one thing.
Run it from anywhere; it prints each file with the offset of its defect,
which BinaryCodecTest.cpp lists in its table of expected failures.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "broken")


def name(text):
    raw = text.encode("cp1252")
    return bytes([len(raw)]) + raw


def prop(pname, size, type_word, payload):
    return name(pname) + struct.pack("<HH", size, type_word) + payload


def field(fname, size, type_word, attributes=0, props=()):
    return (name(fname) + struct.pack("<HHHH", size, type_word, attributes, len(props)) +
            b"".join(props))


def width(n):
    return prop("WIDTH", 2, 0x0002, struct.pack("<H", n))


def change_log(entries):
    return prop("CHANGE_LOG", 4, 0x0082,
                struct.pack("<I", len(entries)) + b"".join(struct.pack("<I", e) for e in entries))


def packet(fields, params, records, header_words=(1, 24, 3), offset=None):
    meta = b"".join(fields) + struct.pack("<H", len(params)) + b"".join(params)
    if offset is None:
        offset = 24 + len(meta)
    header = (b"\x96\x19\xe0\xbd" + struct.pack("<II", header_words[0], header_words[1]) +
              struct.pack("<HI", len(fields), len(records)) +
              struct.pack("<IH", header_words[2], offset))
    return header + meta + b"".join(records), 24 + len(meta)


def flags(*codes):
    out = bytearray((2 * len(codes) + 7) // 8)
    for i, code in enumerate(codes):
        out[i // 4] |= code << (2 * (i % 4))
    return bytes(out)


# The base packet: Id (int32), Nome (string, WIDTH 20), Valor (float), two
# inserted records; the second has a null Valor.
BASE_FIELDS = [field("Id", 4, 0x0001), field("Nome", 1, 0x0049, props=[width(20)]),
               field("Valor", 8, 0x0004)]
BASE_PARAMS = [change_log([1, 0, 4, 2, 0, 4])]
RECORD1 = b"\x04" + flags(0, 0, 0) + struct.pack("<i", 1) + b"\x03Ana" + struct.pack("<d", 2.5)
RECORD2 = b"\x04" + flags(0, 0, 2) + struct.pack("<i", 2) + b"\x04Jo\xe3o"
BASE, BASE_OFFSET = packet(BASE_FIELDS, BASE_PARAMS, [RECORD1, RECORD2])
REC1_AT = BASE_OFFSET
REC2_AT = BASE_OFFSET + len(RECORD1)

FIXTURES = []


def fixture(defect, data, offset):
    FIXTURES.append((defect, bytes(data), offset))


def patched(data, at, new):
    data = bytearray(data)
    data[at:at + len(new)] = new
    return bytes(data)


fixture("bad-signature", patched(BASE, 0, b"\x96\x19\xe0\xbe"), 0)
fixture("truncated-header", BASE[:20], 0)
fixture("header-word", patched(BASE, 4, struct.pack("<I", 3)), 4)
fixture("metadata-word", patched(BASE, 18, struct.pack("<I", 2)), 18)
# The word that announces metadata past 65,535 bytes, with an offset that is
# not 0, and with metadata that is short.
fixture("long-metadata-offset", patched(BASE, 18, struct.pack("<I", 1)), 22)
fixture("long-metadata-short",
        patched(patched(BASE, 18, struct.pack("<I", 1)), 22, struct.pack("<H", 0)), 18)
fixture("record-offset-inside-header", patched(BASE, 22, struct.pack("<H", 10)), 22)
fixture("record-offset-past-end", patched(BASE, 22, struct.pack("<H", len(BASE) + 1)), 22)
fixture("field-count-past-end", patched(BASE, 12, struct.pack("<H", 60000)), 12)
fixture("record-count-past-end", patched(BASE, 14, struct.pack("<I", 200)), 14)
# Valor's type word becomes 0x0F, a base code the format does not have.
valor_type_at = 24 + len(BASE_FIELDS[0]) + len(BASE_FIELDS[1]) + len(name("Valor")) + 2
fixture("unknown-type-word", patched(BASE, valor_type_at, struct.pack("<H", 0x000F)),
        valor_type_at)
# Nome's WIDTH claims a varying framing with a 3-byte length prefix.
width_size_at = 24 + len(BASE_FIELDS[0]) + len(name("Nome")) + 8 + len(name("WIDTH"))
fixture("property-prefix-size", patched(BASE, width_size_at, struct.pack("<HH", 3, 0x0042)),
        width_size_at)
# The first field's property count claims 5000 properties.
id_props_at = 24 + len(name("Id")) + 6
fixture("property-count-past-end", patched(BASE, id_props_at, struct.pack("<H", 5000)),
        id_props_at)
# CHANGE_LOG claims a million entries.
log_count_at = BASE_OFFSET - 4 * 6 - 4
fixture("array-count-past-end", patched(BASE, log_count_at, struct.pack("<I", 1000000)),
        log_count_at)
# The record offset points one byte after the metadata (a stray byte there).
stray = bytearray(BASE)
stray[BASE_OFFSET:BASE_OFFSET] = b"\x00"
fixture("metadata-short-of-record-offset",
        patched(bytes(stray), 22, struct.pack("<H", BASE_OFFSET + 1)), BASE_OFFSET)
# The record offset points one byte before the end of the metadata.
fixture("metadata-past-record-offset", patched(BASE, 22, struct.pack("<H", BASE_OFFSET - 1)),
        BASE_OFFSET)
fixture("null-flag-3", patched(BASE, REC2_AT + 1, flags(0, 0, 3)), REC2_AT + 1)
fixture("unused-null-flag-bits", patched(BASE, REC2_AT + 1, bytes([flags(0, 0, 2)[0] | 0x40])),
        REC2_AT + 1)
nome2_at = REC2_AT + 2 + 4
fixture("string-length-past-end", patched(BASE, nome2_at, b"\x09"), nome2_at)
# The file ends after the second record's status byte.
fixture("record-past-end", BASE[:REC2_AT + 1], REC2_AT)
# The file ends in the middle of the first record's float.
valor1_at = REC1_AT + 2 + 4 + 4
fixture("value-past-end", patched(BASE, 14, struct.pack("<I", 1))[:valor1_at + 5], valor1_at)
fixture("bytes-after-last-record", BASE + b"\x00", len(BASE))

# A wide string (type 10 | 0x40, size 2) whose value takes 3 bytes.
wide, wide_offset = packet([field("Texto", 2, 0x004A)], [],
                           [b"\x04" + flags(0) + b"\x03\x00A\x00B"])
fixture("odd-wide-string", wide, wide_offset + 2)
# A nested table field (type 14) with a stored value.
nested, nested_offset = packet([field("Id", 4, 0x0001), field("Itens", 0, 0x000E)], [],
                               [b"\x04" + flags(0, 2) + struct.pack("<i", 1),
                                b"\x04" + flags(0, 0) + struct.pack("<i", 2) + b"\x00\x00"])
fixture("nested-field-value", nested, nested_offset + 2 + 4 + 2 + 4)
# An array field (type word 0x030D) and its element with a record: no file
# shows how an array's values are stored.
array, array_offset = packet([field("Lista", 4, 0x030D), field("Lista[0]", 4, 0x0001)], [],
                             [b"\x04" + flags(2, 0) + struct.pack("<i", 7)],
                             header_words=(2, 24, 3))
fixture("array-field-value", array, array_offset)
# A field with the array flag 0x80, seen on properties only.
flagged, _ = packet([field("Lista", 4, 0x0081)], [], [])
fixture("array-flag-on-field", flagged, 24 + len(name("Lista")) + 2)
# A nested record of two parts with one field after it.
short_nested, _ = packet([field("Nome", 2, 0x010C), field("Primeiro", 1, 0x0049)], [], [],
                         header_words=(2, 24, 3))
fixture("nested-record-parts-missing", short_nested, 12)
# A nested record whose own flag says a value is stored.
NESTED_FIELDS = [field("Id", 4, 0x0001), field("Nome", 2, 0x010C),
                 field("Primeiro", 1, 0x0049, props=[width(20)]),
                 field("Ultimo", 1, 0x0049, props=[width(20)])]
own_value, own_value_offset = packet(
    NESTED_FIELDS, [], [b"\x04" + flags(0, 0, 0, 0) + struct.pack("<i", 1) + b"\x01A\x01B"],
    header_words=(2, 24, 3))
fixture("nested-record-own-value", own_value, own_value_offset + 1)


def packed(precision, places, digits, tail=None):
    """A fixed-point value: precision, places, 20 digits in ten bytes, then
    the precision and places again (or `tail`) and four 00 bytes."""
    digits = digits.ljust(20, "0")
    body = bytes(int(digits[i:i + 2], 16) for i in range(0, 20, 2))
    return bytes([precision, places]) + body + (tail or bytes([precision, places])) + bytes(4)


FIXED_FIELDS = [field("Preco", 12, 0x0005, props=[width(19), prop("DECIMALS", 2, 0x0002,
                                                                   struct.pack("<H", 4))])]
# 18.0000 is 0000000000000180000 (19 digits, the last 4 after the point).
fixed_bad, fixed_bad_offset = packet(
    FIXED_FIELDS, [], [b"\x04" + flags(0) + packed(19, 4, "00000000000001A0000")])
fixture("fixed-nibble-not-a-digit", fixed_bad, fixed_bad_offset + 2)
fixed_other, fixed_other_offset = packet(
    FIXED_FIELDS, [], [b"\x04" + flags(0) + packed(18, 4, "0000000000000180000")])
fixture("fixed-other-precision", fixed_other, fixed_other_offset + 2)
# Definitions the packed layout cannot hold, with no value to read: no
# WIDTH, and more places than the precision.
fixed_no_width, _ = packet([field("Preco", 12, 0x0005)], [], [])
fixture("fixed-without-width", fixed_no_width, 24 + len(name("Preco")) + 2)
fixed_places, _ = packet([field("Preco", 12, 0x0005, props=[width(5), prop("DECIMALS", 2, 0x0002,
                                                                           struct.pack("<H", 6))])],
                         [], [])
fixture("fixed-places-over-precision", fixed_places, 24 + len(name("Preco")) + 2)
fixed_tail, fixed_tail_offset = packet(
    FIXED_FIELDS, [], [b"\x04" + flags(0) + packed(19, 4, "0000000000000180000", b"\x13\x05")])
fixture("fixed-unknown-tail", fixed_tail, fixed_tail_offset + 2)
# The last field's name claims 200 bytes.
short_name, _ = packet([field("Id", 4, 0x0001)], [], [])
fixture("field-name-past-end", patched(short_name, 24, b"\xc8"), 24)

# Valid: 8-bit strings around 00 bytes: the empty form (length 1, one 00),
# text after a 00, a trailing 00, and a zero-length string.
STRINGS_WITH_NUL, _ = packet([field("S", 1, 0x0049, props=[width(10)])], [],
                             [b"\x04" + flags(0) + b"\x01\x00",
                              b"\x04" + flags(0) + b"\x05ab\x00cd",
                              b"\x04" + flags(0) + b"\x02x\x00",
                              b"\x04" + flags(0) + b"\x00"])

# Valid: fixed-point values as the engine writes them: 18.0000, 0,
# 123456.7890, and one whose bytes after the digits are 00 (seen once).
FIXED_PACKED, _ = packet(FIXED_FIELDS, [],
                         [b"\x00" + flags(0) + packed(19, 4, "0000000000000180000"),
                          b"\x00" + flags(0) + packed(19, 4, "0000000000000000000"),
                          b"\x00" + flags(0) + packed(19, 4, "0000000001234567890"),
                          b"\x00" + flags(1),
                          b"\x00" + flags(0) + packed(19, 4, "0000000000000025000", b"\x00\x00")])

# Valid: an int32, a nested record Nome of two 8-bit strings and a memo
# (header version 2), with an edit: record 3 replaces record 1, stores the
# row whole but for the memo it did not change (flag 2: unchanged, "nota
# um" from record 1); a null with flag 1 in record 2, and flag 2 on the
# nested record itself, which stores nothing.
NESTED_RECORD, _ = packet(
    NESTED_FIELDS + [field("Nota", 4, 0x004B, props=[prop("SUBTYPE", 2, 0x0049, b"\x05\x00Text\x00")])],
    [change_log([1, 0, 4, 2, 0, 4, 3, 1, 8])],
    [b"\x05" + flags(0, 2, 0, 0, 0) + struct.pack("<i", 1) + b"\x03Ana\x04Lima" +
     struct.pack("<I", 7) + b"nota um",
     b"\x04" + flags(0, 2, 0, 1, 2) + struct.pack("<i", 2) + b"\x03Rui",
     b"\x0c" + flags(0, 2, 0, 0, 2) + struct.pack("<i", 1) + b"\x09Ana Maria\x04Lima"],
    header_words=(2, 24, 3))

if __name__ == "__main__":
    for defect, data, offset in FIXTURES:
        path = os.path.join(OUT, "binary-%s.cds" % defect)
        with open(path, "wb") as f:
            f.write(data)
        print("%-36s %5d bytes, defect at %d" % (os.path.basename(path), len(data), offset))
    with open(os.path.join(HERE, "small-valid.cds"), "wb") as f:
        f.write(BASE)
    print("small-valid.cds %d bytes" % len(BASE))
    for valid_name, data in (("fixed-packed.cds", FIXED_PACKED), ("nested-record.cds", NESTED_RECORD)):
        with open(os.path.join(HERE, valid_name), "wb") as f:
            f.write(data)
        print("%s %d bytes" % (valid_name, len(data)))
    with open(os.path.join(HERE, "strings-with-nul.cds"), "wb") as f:
        f.write(STRINGS_WITH_NUL)
    print("strings-with-nul.cds %d bytes" % len(STRINGS_WITH_NUL))
