#!/usr/bin/env python3
"""Generates talcore/src/image/jpeg_huffman_tables.h: the decoder's four Huffman lookup trees.

Usage: scripts/gen-jpeg-huffman-tables.py > talcore/src/image/jpeg_huffman_tables.h

The trees decode the typical tables of baseline JPEG (luminance and chrominance, DC and AC).
Each tree is made of 16-way nodes indexed by successive 4-bit groups of the bit stream; an
entry either continues at another node (next != 0) or is a leaf that consumes `length` bits.
A leaf may be longer than the bits its node has looked at when every continuation decodes to
the same symbol, which keeps the trees small. The one bit pattern of each table that is no
code (all ones at the longest length) decodes as DC category 11 of that length, or as an AC
end-of-block that consumes no bits."""
import sys

TABLES = [
    # name, counts of codes of length 1..16, symbols, is_dc
    ("kHuffmanLuminanceDc", [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)), True),
    ("kHuffmanLuminanceAc", [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], [
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
        0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52,
        0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25,
        0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45,
        0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64,
        0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
        0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
        0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3,
        0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
        0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA], False),
    ("kHuffmanChrominanceDc", [0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)), True),
    ("kHuffmanChrominanceAc", [0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], [
        0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
        0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33,
        0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18,
        0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44,
        0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63,
        0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
        0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
        0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4,
        0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
        0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
        0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA], False),
]

EXPECTED_SIZES = {"kHuffmanLuminanceDc": 32, "kHuffmanLuminanceAc": 272,
                  "kHuffmanChrominanceDc": 48, "kHuffmanChrominanceAc": 304}
MAX_BITS = 16


def canonical_codes(counts, symbols):
    """(length, code, symbol) for every symbol, in the canonical order of the standard."""
    codes, code, k = [], 0, 0
    for length in range(1, MAX_BITS + 1):
        for _ in range(counts[length - 1]):
            codes.append((length, code, symbols[k]))
            code += 1
            k += 1
        code <<= 1
    assert k == len(symbols)
    return codes


def make_decoder(counts, symbols, is_dc):
    """decode(16-bit window) -> (length, run, size) as the decoder must see it."""
    codes = canonical_codes(counts, symbols)
    longest = max(length for length, _, _ in codes)

    by_code = {(length, code): symbol for length, code, symbol in codes}

    def decode(window):
        for length in range(1, longest + 1):
            symbol = by_code.get((length, window >> (MAX_BITS - length)))
            if symbol is not None:
                return (length, symbol, 0) if is_dc else (length, symbol >> 4, symbol & 15)
        assert window >> (MAX_BITS - longest) == (1 << longest) - 1, "only all ones is no code"
        return (longest, 11, 0) if is_dc else (0, 0, 0)

    return decode


def build_tree(decode):
    """Entries [next, length, run, size], nodes laid out breadth first from the root."""
    entries = []
    queue = [(0, 0)]  # (prefix bits, depth in bits) of each node, in layout order
    while queue:
        prefix, depth = queue.pop(0)
        for nibble in range(16):
            bits = depth + 4
            head = (prefix << 4 | nibble) << (MAX_BITS - bits)
            results = {decode(head | tail) for tail in range(1 << (MAX_BITS - bits))}
            if len(results) == 1:
                length, run, size = results.pop()
                entries.append([0, length, run, size])
            else:
                # The child node's slot is filled in once its place is known.
                entries.append(None)
                queue.append((prefix << 4 | nibble, bits))
    # Second pass: give each continuing entry the index of its child node.
    node = 1
    for i, entry in enumerate(entries):
        if entry is None:
            entries[i] = [16 * node, 0, 0, 0]
            node += 1
    assert len(entries) == 16 * node
    return entries


def main():
    lines = [
        "// The decoder's four Huffman lookup trees for the typical baseline tables (generated by",
        "// scripts/gen-jpeg-huffman-tables.py; edit the script, not this file).",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace talcore {",
        "",
        "// One entry of a 16-way node: Next != 0 continues at entry Next + the following 4 bits;",
        "// Next == 0 is a leaf that consumes Length bits. DC leaves hold the size category in Run.",
        "struct JpegHuffmanEntry {",
        "  int32_t Next;",
        "  uint8_t Length;",
        "  uint8_t Run;",
        "  uint8_t Size;",
        "};",
        "",
        "// Four entries a line, four lines a node.",
        "// clang-format off",
    ]
    for name, counts, symbols, is_dc in TABLES:
        entries = build_tree(make_decoder(counts, symbols, is_dc))
        assert len(entries) == EXPECTED_SIZES[name], (name, len(entries))
        lines.append(f"inline constexpr JpegHuffmanEntry {name}[{len(entries)}] = {{")
        for row in range(0, len(entries), 4):
            cells = ", ".join("{%d, %d, %d, %d}" % tuple(e) for e in entries[row:row + 4])
            lines.append(f"    {cells},")
        lines += ["};", ""]
    lines += ["// clang-format on", "", "}  // namespace talcore", ""]
    sys.stdout.write("\n".join(lines))


if __name__ == "__main__":
    main()
