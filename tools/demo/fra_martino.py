#!/usr/bin/env python3
# Writes tools/demo/fra-martino.mid, the traditional round "Fra Martino" (public domain) in F
# at 120 beats a minute, typed in here note by note: a Standard MIDI File of format 1, a tempo
# track and one track of the tune, each note sounding nine tenths of its length.
#   python3 tools/demo/fra_martino.py tools/demo/fra-martino.mid
import struct
import sys

F, G, A, Bb, C, D, LOW_C = 65, 67, 69, 70, 72, 74, 60
TUNE = ([(F, 1), (G, 1), (A, 1), (F, 1)] * 2 + [(A, 1), (Bb, 1), (C, 2)] * 2 +
        [(C, .5), (D, .5), (C, .5), (Bb, .5), (A, 1), (F, 1)] * 2 + [(F, 1), (LOW_C, 1), (F, 2)] * 2)
TICKS_PER_BEAT = 480


def number(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def chunk(kind, body):
    return kind + struct.pack('>I', len(body)) + body


tempo = number(0) + b'\xff\x51\x03' + struct.pack('>I', 500000)[1:] + number(0) + b'\xff\x2f\x00'
track, gap = b'', 0
for pitch, beats in TUNE:
    sounding = int(beats * TICKS_PER_BEAT * 0.9)
    track += number(gap) + bytes([0x90, pitch, 80]) + number(sounding) + bytes([0x80, pitch, 0])
    gap = int(beats * TICKS_PER_BEAT) - sounding
track += number(0) + b'\xff\x2f\x00'
with open(sys.argv[1], 'wb') as out:
    out.write(chunk(b'MThd', struct.pack('>HHH', 1, 2, TICKS_PER_BEAT)) + chunk(b'MTrk', tempo) +
              chunk(b'MTrk', track))
