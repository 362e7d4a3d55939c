// Audio underruns over a long playback in headless chromium: our sample picture played again
// and again (mode 11, its longest) until SECONDS of sound have played (default 600), in real
// time. An underrun is a render quantum for which the worklet had no samples while a run was on.
// Target: none.
// usage: PELUNDO3_BENCH_SECONDS=600 node bench/web/underrun_bench.js [BUILD_WEB_DIR]
"use strict";
const path = require("node:path");
const { openSoundingPage } = require("./sounding_page.js");

const answers = "{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}{Enter}";

async function main() {
  const folder = path.resolve(process.argv[2] || "build-web/site");
  const seconds = Number(process.env.PELUNDO3_BENCH_SECONDS || 600);
  const { page, close } = await openSoundingPage(folder);
  let playedSeconds = 0;
  let underruns = 0;
  let runs = 0;
  let tones = 0;
  const started = Date.now();
  while (playedSeconds < seconds) {
    const left = seconds - playedSeconds;
    // A stop when enough has played; the exit's keys after it.
    const script = `11${answers}{at ${left.toFixed(3)}}/{untimed}{Enter}{Enter}{Enter}`;
    // The run lasts minutes: started here, its end awaited by polling.
    await page.evaluate((s) => {
      window.benchRun = window.pelundo3.runSample(11, s).then((r) => (window.benchResult = r));
    }, script);
    while (!(await page.evaluate(() => window.benchResult !== undefined)))
      await new Promise((resolve) => setTimeout(resolve, 1000));
    const result = await page.evaluate(() => {
      const r = window.benchResult;
      window.benchResult = undefined;
      return r;
    });
    if (result.status !== 0) throw new Error(`run failed: ${result.message}`);
    const run = await page.evaluate(() => ({
      played: window.pelundo3.played,
      underruns: window.pelundo3.underruns,
      tones: window.pelundo3.toneLog().split("\n").length - 1,
    }));
    playedSeconds += run.played / 48000;
    underruns += run.underruns;
    tones += run.tones;
    runs++;
  }
  const problems = await page.evaluate(() => window.pelundo3.errors);
  await close();
  console.log(`played ${playedSeconds.toFixed(1)} s of sound (${tones} tones, ${runs} runs) in ` +
    `${((Date.now() - started) / 1000).toFixed(1)} s: ${underruns} underruns (target 0)`);
  if (problems.length) console.log(`page errors: ${problems.join("; ")}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
