#!/usr/bin/env python3
"""Writes the demo product's help file, Dimension.hlp, a WinHelp 3.1 file.

    python3 make_help.py OUTPUT.hlp

One topic of headed paragraphs, uncompressed, in two fonts: the least a help
viewer needs to show it. The output depends on nothing but this file.
Standard library only.
"""
import struct
import sys

TITLE = "Dimension Viewer Help"

# (heading, paragraphs)
SECTIONS = [
    ("Dimension Viewer", [
        "Dimension Viewer shows solid shapes turning in space. Start it from the "
        "Programs menu; the setup program also lets it start with Windows.",
    ]),
    ("Turning the view", [
        "The cube turns on its own. Close the window to stop it.",
    ]),
    ("Shapes", [
        "Shapes are plain text files that list corners and faces. The samples in "
        "the Samples folder show the format: one \"corner x y z\" line per corner, "
        "then one \"face a b c d\" line per face, corners counted from 0.",
    ]),
    ("Removing Dimension Viewer", [
        "Choose \"Uninstall Dimension\" in the program's Programs menu folder.",
    ]),
    ("Contact", [
        "Velmora Software, support@velmora.example",
    ]),
]

BODY_FONT, HEADING_FONT, TITLE_FONT = 0, 1, 2
TOPIC_BLOCK_SIZE = 4096
TOPIC_BLOCK_HEADER = 12
TOPICLINK_HEADER = 21


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def compressed_ushort(v):
    return bytes([v * 2]) if v < 128 else bytes([(v & 0x7F) * 2 + 1, v >> 7])


def compressed_long(v):
    return u16(v * 2) if v < 32768 else u32(v * 2 + 1)


def internal_file(content, flags=0):
    """An internal file: its header (reserved and used size, flags) and its bytes."""
    return u32(len(content) + 9) + u32(len(content)) + bytes([flags]) + content


def btree(structure, entries, page_size, flags):
    """A B+ tree of one leaf page holding all entries (each already encoded)."""
    page = u16(0) + u16(len(entries)) + u16(0xFFFF) + u16(0xFFFF) + b"".join(entries)
    assert len(page) <= page_size
    page = page[:0] + u16(page_size - len(page)) + page[2:]
    page += bytes(page_size - len(page))
    header = (u16(0x293B) + u16(flags) + u16(page_size) +
              structure.encode().ljust(16, b"\0") + u16(0) + u16(0) + u16(0) + u16(0xFFFF) +
              u16(1) + u16(1) + u32(len(entries)))
    return header + page


def system_file():
    title = TITLE.encode("cp1252") + b"\0"
    # Version 1.21 (Windows 3.1), not compressed, 4 KiB topic blocks.
    header = u16(0x036C) + u16(21) + u16(1) + u32(0) + u16(0)
    return header + u16(1) + u16(len(title)) + title


def font_file():
    face_size = 20
    faces = b"Arial".ljust(face_size, b"\0")
    # Attributes (bit 0 bold), half points, family (3 swiss), face index, colour, background.
    def descriptor(bold, half_points, rgb):
        return bytes([1 if bold else 0, half_points, 3]) + u16(0) + bytes(rgb) + bytes(3)
    descriptors = (descriptor(False, 20, (0, 0, 0)) +
                   descriptor(True, 24, (0x0B, 0x1F, 0x44)) +
                   descriptor(True, 32, (0x56, 0x80, 0xAA)))
    return u16(1) + u16(3) + u16(8) + u16(8 + face_size) + faces + descriptors


def text_record():
    """LinkData1 and LinkData2 of one display record holding every paragraph."""
    commands, strings = bytearray(), []

    def paragraph(font, text):
        strings.append(b"")
        commands.extend(b"\x80" + u16(font))
        strings.append(text.encode("cp1252"))
        commands.append(0x82)

    paragraph(TITLE_FONT, TITLE)
    for heading, paragraphs in SECTIONS:
        paragraph(BODY_FONT, "")
        paragraph(HEADING_FONT, heading)
        for text in paragraphs:
            paragraph(BODY_FONT, text)
    strings.append(b"")
    commands.append(0xFF)
    data2 = b"\0".join(strings) + b"\0"
    # Paragraph info: two unknown bytes, an id, no optional fields.
    info = bytes([0, 0x80]) + u16(0) + u16(0)
    data1 = compressed_long(len(data2)) + compressed_ushort(len(data2)) + info + bytes(commands)
    return data1, data2


def topic_file():
    """One topic block: the topic header record, then the display record."""
    first = TOPIC_BLOCK_HEADER                    # TOPICPOS of the first link
    title = TITLE.encode("cp1252") + b"\0"
    header_size = TOPICLINK_HEADER + 28 + len(title)
    data1, data2 = text_record()
    text_size = TOPICLINK_HEADER + len(data1) + len(data2)
    second = first + header_size

    def link(record_type, data1, data2, previous, following):
        return (u32(TOPICLINK_HEADER + len(data1) + len(data2)) + u32(len(data2)) +
                u32(previous) + u32(following) + u32(TOPICLINK_HEADER + len(data1)) +
                bytes([record_type]) + data1 + data2)

    topic_header = (u32(header_size + text_size) + u32(-1) + u32(-1) + u32(0) +
                    u32(-1) + u32(second) + u32(-1))
    block = (u32(-1) + u32(first) + u32(first) +
             link(0x02, topic_header, title, -1, second) +
             link(0x20, data1, data2, first, -1))
    assert len(block) <= TOPIC_BLOCK_SIZE
    return block


def context_hash(name):
    value = 0
    for ch in name.encode():
        c = ch
        # Letters fold to upper case, digits and '.' and '_' keep their order.
        if 0x61 <= c <= 0x7A:
            c -= 0x20
        if 0x30 <= c <= 0x39:
            code = c - 0x30 if c > 0x30 else 0x0A
        elif 0x41 <= c <= 0x5A:
            code = c - 0x41 + 0x11
        elif c == 0x2E:
            code = 0x0C
        elif c == 0x5F:
            code = 0x0D
        else:
            code = 0
        value = (value * 43 + code) & 0xFFFFFFFF
    return value if name else 1


def help_file():
    files = {
        "|CONTEXT": internal_file(btree("L4", [u32(context_hash("contents")) + u32(0)],
                                        2048, 0x0002)),
        "|FONT": internal_file(font_file()),
        "|SYSTEM": internal_file(system_file()),
        "|TOPIC": internal_file(topic_file()),
    }
    out = bytearray(16)
    offsets = {}
    for name in sorted(files):
        offsets[name] = len(out)
        out += files[name]
    directory_at = len(out)
    entries = [name.encode() + b"\0" + u32(offsets[name]) for name in sorted(files)]
    out += internal_file(btree("z4", entries, 1024, 0x0402), flags=4)
    out[0:16] = u32(0x00035F3F) + u32(directory_at) + u32(-1) + u32(len(out))
    return bytes(out)


def main():
    usage = "usage: make_help.py OUTPUT.hlp\n"
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        sys.stdout.write(usage)
        return 0
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.stderr.write(usage)
        return 2
    with open(sys.argv[1], "wb") as f:
        f.write(help_file())
    return 0


if __name__ == "__main__":
    sys.exit(main())
