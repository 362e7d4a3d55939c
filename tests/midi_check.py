#!/usr/bin/python3
"""Reads a MIDI file with mido (an independent reader) and checks it against the tone queue's
timeline: midi_check.py FILE.mid EXPECTED.txt RECORDING_SECONDS TRACK_NAME

EXPECTED.txt holds one line per tone that really sounded: start and end in seconds and the
frequency in Hz. A tone is a note when its nearest note is 0..127, else a rest. Prints every
fault and exits 1 when there is one."""

import math
import sys

import mido


def main():
    path, expected_path, recording_seconds, track_name = sys.argv[1:5]
    recording_seconds = float(recording_seconds)
    faults = []
    midi = mido.MidiFile(path)
    tick_seconds = None
    names = []
    programs = []
    rpn = {}
    bend_range = None
    bend = 0
    sounding = None  # (note, start tick, pitch)
    notes = []
    track_ends = []
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == 'set_tempo':
                if tick_seconds is not None:
                    faults.append('more than one tempo')
                tick_seconds = message.tempo / 1e6 / midi.ticks_per_beat
            elif message.type == 'track_name':
                names.append(message.name)
            elif message.type == 'end_of_track':
                track_ends.append(tick)
            elif message.type == 'program_change':
                programs.append(message.program)
            elif message.type == 'control_change':
                if message.control in (101, 100):
                    rpn[message.control] = message.value
                elif message.control == 6 and rpn.get(101) == 0 and rpn.get(100) == 0:
                    bend_range = message.value
            elif message.type == 'pitchwheel':
                if sounding is not None:
                    faults.append('pitch bend at tick %d while a note sounds' % tick)
                bend = message.pitch
            elif message.type == 'note_on' and message.velocity > 0:
                if sounding is not None:
                    faults.append('note at tick %d overlaps the one before' % tick)
                if bend_range is None:
                    faults.append('a note before the bend range is set')
                    bend_range = 2
                pitch = message.note + bend / 8192.0 * bend_range
                sounding = (message.note, tick, pitch)
            elif message.type in ('note_off', 'note_on'):
                if sounding is None or sounding[0] != message.note:
                    faults.append('note off at tick %d without its note' % tick)
                    continue
                notes.append((sounding[1], tick, sounding[2]))
                sounding = None
    if sounding is not None:
        faults.append('a note never ends')
    if tick_seconds is None:
        faults.append('no tempo')
        tick_seconds = 0.5 / midi.ticks_per_beat
    if 80 not in programs:
        faults.append('no square lead (program 80): %s' % programs)
    if track_name not in names:
        faults.append('no track named %r: %s' % (track_name, names))

    expected = []
    with open(expected_path) as lines:
        for line in lines:
            start, end, hz = (float(field) for field in line.split())
            exact = 69 + 12 * math.log2(hz / 440.0)
            if round(exact) > 127 or round(exact) < 0:
                continue  # a rest
            if round(end / tick_seconds) <= round(start / tick_seconds):
                continue  # shorter than the file's resolution
            expected.append((start, end, exact))
    if len(notes) != len(expected):
        faults.append('%d notes, expected %d' % (len(notes), len(expected)))
    for index, (note, tone) in enumerate(zip(notes, expected)):
        start, end = note[0] * tick_seconds, note[1] * tick_seconds
        if abs(start - tone[0]) > tick_seconds or abs(end - tone[1]) > tick_seconds:
            faults.append('note %d at %.6f-%.6f s, the tone at %.6f-%.6f s' %
                          (index, start, end, tone[0], tone[1]))
        cents = (note[2] - tone[2]) * 100
        if abs(cents) > 1:
            faults.append('note %d is %.3f cents off' % (index, cents))
        if len(faults) > 20:
            break
    for a, b in zip(notes, notes[1:]):
        if b[0] < a[1]:
            faults.append('notes out of order or overlapping at tick %d' % b[0])
            break
    end_seconds = max(track_ends) * tick_seconds if track_ends else 0
    if abs(end_seconds - recording_seconds) > tick_seconds:
        faults.append('the file ends at %.6f s, the recording at %.6f s' %
                      (end_seconds, recording_seconds))
    for fault in faults:
        print(fault)
    print('%d notes, %d expected, tick %.6f s, end %.3f s' %
          (len(notes), len(expected), tick_seconds, end_seconds))
    sys.exit(1 if faults else 0)


main()
