// The page's key-to-sound latency in headless chromium: our sample picture (mode 13) answered
// key by key on the keyboard, then octave digits pressed at random moments while it plays,
// ROUNDS times. For each key: from the key event to the moment a speaker change made at the
// machine time the program was given the key is heard: the context frame where that feed
// sample played, in the AudioContext's time, plus the context's baseLatency and outputLatency
// as the browser reports them. Parts: the page's thread (event to the program taking the key),
// the feed (what was queued ahead of the worklet), the browser's base and output latency.
// The key that starts the music (the clock standing before it) and the keys during playback
// are counted apart; the other answers make no sound. Each round's tone log is checked against
// the native headless run of the same keys.
// usage: node bench/web/key_to_sound_bench.js [BUILD_WEB_DIR] [ROUNDS] [PRESSES]
"use strict";
const path = require("node:path");
const { openSoundingPage } = require("./sounding_page.js");
const { nativeRun, timedKeyScript } = require("../../tests/web/page_support.js");

// Each question's answer, by the English guide's step; every other step before the music is a
// key wait, met with Enter.
const answers = { mode: "13", silence: "0", vertical: "A", horizontal: "S", tiles: "L", order: "R", band: "R", rhythm: "S" };

// A small seeded generator, so that every run of the benchmark presses at the same moments.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function press(page, key) {
  const given = await page.evaluate(() => window.pelundo3.keyLog().length);
  await page.keyboard.press(key);
  await page.waitForFunction((n) => window.pelundo3.keyLog().length > n, { timeout: 30000 }, given);
}

// Answers every question and meets every key wait, until the music plays; returns the number of
// keys pressed.
async function answerUntilPlaying(page) {
  let pressed = 0;
  const left = { ...answers };
  for (;;) {
    const step = await page.evaluate(() => window.pelundo3.guide);
    if (step.id === "playing") return pressed;
    if (left[step.id]) {
      for (const key of [...left[step.id], "Enter"]) await press(page, key);
      pressed += left[step.id].length + 1;
      delete left[step.id];
      await page.waitForFunction((id) => window.pelundo3.guide.id !== id, { timeout: 30000 }, step.id);
    } else {
      await page.waitForFunction(() => window.pelundo3.waitingForKey || window.pelundo3.guide.id === "playing",
        { timeout: 30000 });
      if (await page.evaluate(() => window.pelundo3.waitingForKey)) {
        await press(page, "Enter");
        pressed++;
      }
    }
  }
}

// The keys from the first octave digit to the "/" are pressed while it plays; the others at a
// question or a key wait.
async function oneRound(page, presses, next) {
  await page.evaluate(() => {
    window.keyEvents = [];
    window.benchResult = undefined;
    window.benchRun = window.pelundo3.runSample(13, "").then((r) => (window.benchResult = r));
  });
  await page.waitForFunction(() => window.pelundo3.guide.id === "mode", { timeout: 30000 });
  await page.focus("#screen");
  const answered = await answerUntilPlaying(page);
  await page.evaluate(() => window.pelundo3.resetQueueLow());
  let octave = 5;
  for (let i = 0; i < presses; i++) {
    await sleep(60 + next() * 240);
    octave = octave === 4 ? 6 : 4;
    await press(page, String(octave));
  }
  const queueLow = await page.evaluate(() => window.pelundo3.queueLow);
  // Not at the machine time of the last digit: the native run's key script would type it as
  // a key given while the clock stood.
  await sleep(100);
  await press(page, "/");
  while (!(await page.evaluate(() => window.benchResult !== undefined))) {
    if (await page.evaluate(() => window.pelundo3.waitingForKey)) await press(page, "Enter");
    else await sleep(20);
  }
  const result = await page.evaluate(() => window.benchResult);
  if (result.status !== 0) throw new Error(`run failed: ${result.message}`);
  // What is queued plays out; the key that ends the program has no sound after it (its sample
  // is never rendered), and is left out below.
  await sleep(500);
  return page.evaluate((low, answered) => ({
    answered,
    events: window.keyEvents,
    keys: window.pelundo3.keyLog(),
    tones: window.pelundo3.toneLog(),
    underruns: window.pelundo3.underruns,
    queueLow: low,
  }), queueLow, answered);
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  return { mean, median: sorted[Math.floor(sorted.length / 2)], worst: sorted[sorted.length - 1], count: values.length };
};
const ms = (value) => `${value.toFixed(1)} ms`;

async function main() {
  const folder = path.resolve(process.argv[2] || "build-web/site");
  const rounds = Number(process.argv[3] || 5);
  const presses = Number(process.argv[4] || 40);
  const next = random(20);
  const { page, close } = await openSoundingPage(folder);
  // Every key event as the page receives it, before the page's own handler: its time, and the
  // audio context's time then.
  await page.evaluate(() => {
    document.addEventListener("keydown", (event) => {
      window.keyEvents?.push({ timeStamp: event.timeStamp, timing: window.pelundo3.audioTiming() });
    }, { capture: true });
  });

  const parts = { start: [], playing: [] };
  let underruns = 0;
  let queueLow = Infinity;
  let changeDelays = [];
  let timing = null;
  for (let round = 0; round < rounds; round++) {
    const r = await oneRound(page, presses, next);
    underruns += r.underruns;
    queueLow = Math.min(queueLow, r.queueLow);
    if (r.events.length !== r.keys.length)
      throw new Error(`${r.events.length} key events but ${r.keys.length} keys given`);
    const native = nativeRun(timedKeyScript(r.keys));
    if (native.tones !== r.tones) {
      if (process.env.PELUNDO3_BENCH_DUMP) {
        const fs = require("node:fs");
        fs.writeFileSync(`${process.env.PELUNDO3_BENCH_DUMP}/page-tones.txt`, r.tones);
        fs.writeFileSync(`${process.env.PELUNDO3_BENCH_DUMP}/native-tones.txt`, native.tones);
        fs.writeFileSync(`${process.env.PELUNDO3_BENCH_DUMP}/keys.txt`, timedKeyScript(r.keys));
      }
      throw new Error(`round ${round + 1}: the tone log differs from the native run's`);
    }
    const toneTimes = r.tones.trimEnd().split("\n").map((line) => Number(line.split(" ")[0]));
    r.keys.forEach((key, i) => {
      if (key.frame === null) return;
      const { timeStamp, timing: t } = r.events[i];
      timing = t;
      const rate = t.sampleRate;
      // The key event in the context's time: its current time when the handler ran, less the
      // time since the event.
      const keyContext = t.currentTime - (t.now - timeStamp) / 1000;
      const thread = key.takenMs - timeStamp;
      const feed = (key.frame / rate - keyContext) * 1000 - thread;
      const browser = (t.baseLatency + t.outputLatency) * 1000;
      // Cross-check: the browser's own mapping of context time to the moment of output.
      const byOutputTimestamp = (key.frame / rate - t.contextTime) * 1000 - (timeStamp - t.performanceTime);
      const playing = i >= r.answered && i <= r.answered + presses;
      // The other keys at a question or key wait make no sound: a change at their time would
      // be heard as the start key's is, but none is made.
      if (!playing && i !== r.answered - 1) return;
      parts[playing ? "playing" : "start"].push({ thread, feed, browser, total: thread + feed + browser, byOutputTimestamp });
      if (playing && i < r.answered + presses) {
        // The octave's change is heard with the next tile's tone: the program's own wait for
        // its tile, as natively, comes on top.
        const change = toneTimes.find((time) => time >= key.at);
        if (change !== undefined) changeDelays.push((change - key.at) * 1000);
      }
    });
  }
  await close();

  console.log(`audio context: sample rate ${timing.sampleRate} Hz, baseLatency ${ms(timing.baseLatency * 1000)}, ` +
    `outputLatency ${ms(timing.outputLatency * 1000)} (the browser's)`);
  for (const [name, list] of Object.entries(parts)) {
    if (list.length === 0) continue;
    const line = (what, pick) => {
      const s = stats(list.map(pick));
      return `  ${what.padEnd(34)} mean ${ms(s.mean).padStart(9)}  median ${ms(s.median).padStart(9)}  worst ${ms(s.worst).padStart(9)}`;
    };
    console.log(`${name === "start" ? "the key that starts the music (the clock standing before it)" : "octave keys during playback"}: ${list.length} keys`);
    console.log(line("key to sound", (p) => p.total));
    console.log(line("  the page's thread (to the program)", (p) => p.thread));
    console.log(line("  the feed (queued ahead)", (p) => p.feed));
    console.log(line("  the browser (base + output)", (p) => p.browser));
    console.log(line("  ours (thread + feed)", (p) => p.thread + p.feed));
    console.log(line("key to sound by output timestamp", (p) => p.byOutputTimestamp));
  }
  if (changeDelays.length) {
    const s = stats(changeDelays);
    console.log(`the program's own wait for the next tile's tone (as natively): mean ${ms(s.mean)}, worst ${ms(s.worst)}`);
  }
  console.log(`fewest samples queued during playback: ${queueLow}; underruns: ${underruns} (target 0); ` +
    `tone logs equal to the native runs: ${rounds} of ${rounds}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
