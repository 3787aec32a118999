#!/usr/bin/env python3
"""Renames one entry of a setup program's archive directory, so that the program
looks for an entry that is not there: drop_entry.py SETUP NAME NEW_NAME.

The directory is the file's last records, enciphered as one run with the key
"KNOT"; the last record's first byte holds the record count."""
import struct
import sys

RECORD = 40
MAGIC_AT = 36


class Cipher:
    def __init__(self, name):
        raw = name.encode()
        self.key = bytearray(14)
        self.key[:len(raw)] = raw[:14]
        self.carry = 0
        self.sum = 0

    def step(self):
        m = a = 0
        d = self.sum
        for i in range(5):
            w = self.key[2 * i] << 8 | self.key[2 * i + 1]
            a ^= w
            d = (d + i) & 0xFFFF
            p = (a * 977) & 0xFFFF
            d = (self.carry + d * 0x5516 + p) & 0xFFFF
            self.carry = p
            a = (a * 0x5516 + 1) & 0xFFFF
            m ^= a ^ d
        self.sum = d
        return m

    def apply(self, data, encipher):
        out = bytearray()
        for b in data:
            m = self.step()
            k = (m & 0xFF) ^ (m >> 8)
            if not encipher:
                b ^= k
            for i in range(10):
                self.key[i] ^= b
            if encipher:
                b ^= k
            out.append(b)
        return out


def main():
    path, name, new_name = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
    data = bytearray(open(path, 'rb').read())
    for count in range(1, 256):
        run = Cipher('KNOT').apply(data[-count * RECORD:], False)
        if run[-RECORD] == count and all(run[i * RECORD + 35] == RECORD for i in range(count)):
            break
    else:
        sys.exit('no directory found')
    for i in range(count):
        field = run[i * RECORD + 3:i * RECORD + 19]
        if bytes(field).rstrip(b'\0') == name:
            run[i * RECORD + 3:i * RECORD + 19] = new_name.ljust(16, b'\0')
            data[-count * RECORD:] = Cipher('KNOT').apply(run, True)
            open(path, 'wb').write(data)
            return
    sys.exit('no entry ' + sys.argv[2])


if __name__ == '__main__':
    main()
