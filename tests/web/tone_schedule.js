// When each tone of a tone log sounds, as the speaker schedules it: a request waits for the
// tone before it and starts when that one ends (or at once when nothing is queued); a
// duration of 0 stops the sound. Fundamentals of 20 kHz and above play as silence.
"use strict";

const timerPeriodSeconds = 2048 / 1193180;
const highestAudibleHz = 20000;

function roundHalfEven(value) {
  const floor = Math.floor(value);
  const fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  return floor % 2 === 0 ? floor : floor + 1;
}

// The length of a tone of durationTicks (a single-precision value), in seconds.
function toneLengthSeconds(durationTicks) {
  const count = roundHalfEven(22 * Math.fround(durationTicks));
  if (count <= 0) return 0;
  return (count + Math.floor(count / 2)) * timerPeriodSeconds;
}

// The audible stretches of a tone log's text: [{startSeconds, endSeconds}], merged where one
// audible tone follows another without a gap.
function audibleStretches(toneLogText) {
  const stretches = [];
  let queueEnd = 0;
  for (const line of toneLogText.split("\n")) {
    if (!line) continue;
    const [time, frequency, duration, error] = line.split(" ");
    if (error) continue;
    const t = Number(time);
    const length = toneLengthSeconds(Number(duration));
    if (Number(duration) === 0) {
      queueEnd = t;
      const last = stretches[stretches.length - 1];
      if (last && last.endSeconds > t) last.endSeconds = Math.max(last.startSeconds, t);
      continue;
    }
    if (length === 0) continue;
    const start = Math.max(t, queueEnd);
    queueEnd = start + length;
    const frequencyHz = Number(frequency);
    if (frequencyHz <= 0 || frequencyHz >= highestAudibleHz) continue;
    const last = stretches[stretches.length - 1];
    if (last && Math.abs(last.endSeconds - start) < 1e-9) last.endSeconds = queueEnd;
    else stretches.push({ startSeconds: start, endSeconds: queueEnd });
  }
  return stretches;
}

// The stretches of samples that hold a square wave's edges: a quantum of 128 samples sounds
// when two neighbouring samples differ by more than threshold. [{start, end}] in samples.
function soundingStretches(samples, quantum = 128, threshold = 0.02, gapQuanta = 2) {
  const stretches = [];
  for (let at = 0; at < samples.length; at += quantum) {
    let edge = -1;
    let lastEdge = -1;
    const stop = Math.min(samples.length, at + quantum);
    for (let i = Math.max(1, at); i < stop; i++) {
      if (Math.abs(samples[i] - samples[i - 1]) > threshold) {
        if (edge < 0) edge = i;
        lastEdge = i;
      }
    }
    if (edge < 0) continue;
    const last = stretches[stretches.length - 1];
    if (last && edge - last.end <= gapQuanta * quantum) last.end = lastEdge;
    else stretches.push({ start: edge, end: lastEdge });
  }
  return stretches;
}

module.exports = { audibleStretches, soundingStretches, toneLengthSeconds };
