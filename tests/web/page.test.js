// The page in a real browser (Debian's chromium, headless, through DevTools): loaded from a
// plain static server, our sample picture played with typed answers, a scripted run against
// the native build, the sound the worklet played against the tone log, play again, bad files.
// Needs PELUNDO3_WEB_BUILD (build-web) and PELUNDO3_NATIVE_BUILD (build).
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser } = require("./browser.js");
const { serveFolder } = require("./static_server.js");
const { audibleStretches, soundingStretches } = require("./tone_schedule.js");
const { webBuild, site, nativeBuild, scratch, nativeRun } = require("./page_support.js");
const screensDir = path.join(webBuild, "test-screens");
const answers = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}{Enter}";
// Notes at a quarter of their length from the first tile on, a stop at 6 s; the page's exit
// wait takes one key more than a headless run, which never waits there.
const script = `${answers}{at 0}------{at 6}/{untimed}{Enter}{Enter}{Enter}`;

let server;
let browser;
let page;
const problems = []; // console errors and page errors, over every test

before(async () => {
  fs.mkdirSync(screensDir, { recursive: true });
  server = await serveFolder(site);
  browser = await launchBrowser();
  page = await browser.browser.newPage();
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page: ${error.message}`));
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => window.pelundo3?.firstPromptMs != null);
});

after(async () => {
  await browser?.close();
  server?.server.close();
});

// The canvas's pixels, and a PNG of it in build-web/test-screens/ for a person to look at.
async function canvasPixels(name) {
  const element = await page.$("#screen");
  await element.screenshot({ path: path.join(screensDir, `${name}.png`) });
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, data: Array.from(data) };
  });
}

function distinctColours(pixels) {
  const colours = new Set();
  for (let i = 0; i < pixels.data.length; i += 4)
    colours.add((pixels.data[i] << 16) | (pixels.data[i + 1] << 8) | pixels.data[i + 2]);
  return colours.size;
}

// Waits for the page to show text on the console; a failure tells what it shows instead.
async function transcriptHas(text) {
  try {
    await page.waitForFunction((t) => window.pelundo3.transcript().includes(t), { timeout: 20000 }, text);
  } catch (error) {
    const shown = await page.evaluate(() => window.pelundo3.transcript());
    throw new Error(`the page never showed ${JSON.stringify(text)}; it shows:\n${shown}`);
  }
}

async function typeKeys(...keys) {
  for (const key of keys) {
    if (key.length === 1) await page.keyboard.type(key);
    else await page.keyboard.press(key);
  }
}

test("the page starts at once: title and first question before any click, 4:3 and sharp", async () => {
  const firstPromptMs = await page.evaluate(() => window.pelundo3.firstPromptMs);
  assert.ok(firstPromptMs < 5000, `first prompt after ${firstPromptMs} ms`);
  const title = await canvasPixels("1-title");
  assert.deepEqual([title.width, title.height], [640, 400]);
  assert.ok(distinctColours(title) >= 2, "the title screen shows text");
  const box = await page.$eval("#screen", (canvas) => {
    const style = getComputedStyle(canvas);
    return { width: parseFloat(style.width), height: parseFloat(style.height), rendering: style.imageRendering };
  });
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `canvas ${box.width}x${box.height}`);
  assert.equal(box.rendering, "pixelated");
});

test("our sample picture plays with typed answers; the colours change as it plays", async () => {
  await page.click("#play-sample");
  await page.waitForFunction(() => window.pelundo3.audioState === "running", { timeout: 10000 });
  await transcriptHas("Schermo N");
  await typeKeys("1", "3", "Enter", "Enter");
  await transcriptHas("premi un tasto per continuare");
  await typeKeys("Enter");
  // The picture is on the screen, waiting for the key before its capture.
  await page.waitForFunction(() => document.getElementById("screen").width === 320);
  await typeKeys("Enter");
  await transcriptHas("Colore del SILENZIO");
  for (const answer of ["0", "A", "S", "L", "R", "R", "S"]) await typeKeys(answer, "Enter");
  await transcriptHas("SUONI!");
  await typeKeys("Enter");
  await page.waitForFunction(() => document.getElementById("state").textContent === "waiting for a key");
  const picture = await canvasPixels("2-picture");
  assert.ok(distinctColours(picture) >= 8, "the picture is shown");
  await typeKeys("Enter");
  await page.waitForFunction(() => window.pelundo3.toneLog().split("\n").length > 40);
  const playing = await canvasPixels("3-playing");
  let changed = 0;
  for (let i = 0; i < picture.data.length; i++) if (picture.data[i] !== playing.data[i]) changed++;
  assert.ok(changed > 0, "the scan exchanges colours on the screen");
  const tile = await page.$eval("#tile", (e) => e.textContent);
  assert.match(tile, /^tile \d+ of 1600$/);

  // Every tone so far is the native build's tone for the same answers.
  const pageLines = (await page.evaluate(() => window.pelundo3.toneLog())).trimEnd().split("\n");
  const nativeLines = nativeRun(`${answers}{Enter}{Enter}{Enter}`).tones.trimEnd().split("\n");
  assert.deepEqual(pageLines, nativeLines.slice(0, pageLines.length));

  // "/" ends the scan; the ending waits twice, then the exit empties the keyboard buffer
  // before its own wait.
  await typeKeys("/", "Enter", "Enter");
  await transcriptHas("Premere un tasto");
  await page.waitForFunction(() => document.getElementById("state").textContent === "waiting for a key");
  await typeKeys("Enter");
  await page.waitForFunction(() => !window.pelundo3.running);
  const companion = await page.$eval("#download-companion", (b) => b.disabled);
  assert.equal(companion, false, "the companion file can be downloaded");
});

test("a scripted run gives the native tone log, WAV, MIDI and companion files; the sound follows the tone log; play again gives the same", async () => {
  const native = nativeRun(script);
  await page.evaluate(() => window.pelundo3.setCapture(true));
  const first = await page.evaluate((s) => window.pelundo3.runSample(13, s), script);
  assert.equal(first.status, 0, first.message);
  const tones = await page.evaluate(() => window.pelundo3.toneLog());
  assert.equal(tones, native.tones);
  const wav = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/out/pelundo3.wav")));
  assert.ok(wav.equals(native.wav), "the page's WAV equals the native one");
  const companion = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/run/PELUNDO3.ZEL")));
  assert.ok(companion.equals(native.companion), "the page's companion file equals the native one");
  const midi = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/out/pelundo3.mid")));
  assert.ok(midi.equals(native.midi), "the page's MIDI file equals the native one");

  // What the worklet played: each audible stretch starts and ends where the tone log says,
  // within one render quantum, counted from the first.
  const chunks = await page.evaluate(() => window.pelundo3.capture());
  const samples = Float32Array.from(chunks.flatMap((chunk) => Object.values(chunk)));
  const heard = soundingStretches(samples);
  const expected = audibleStretches(tones);
  assert.equal(heard.length, expected.length, "as many audible stretches as the tone log has");
  const origin = heard[0].start - expected[0].startSeconds * 48000;
  for (let i = 0; i < expected.length; i++) {
    const start = expected[i].startSeconds * 48000 + origin;
    const end = expected[i].endSeconds * 48000 + origin;
    assert.ok(Math.abs(heard[i].start - start) <= 128, `stretch ${i} starts at ${heard[i].start}, not ${start}`);
    assert.ok(Math.abs(heard[i].end - end) <= 128, `stretch ${i} ends at ${heard[i].end}, not ${end}`);
  }
  // And every tone to the sample: aligned at the first edge, what the worklet played is the
  // WAV's samples within two steps of 16 bits. (The WAV starts at machine time 0, on the first
  // edge, so it lacks the few samples of ringing before it that the feed has; they leave the DC
  // blocker a hair apart. The dither before rounding is drawn from the level's own bits, so two
  // levels a hair apart get unrelated dithers, up to a step apart, and round up to two apart.)
  const header = 112;
  const wavSamples = new Int16Array(wav.buffer.slice(wav.byteOffset + header, wav.byteOffset + wav.length));
  const heardSamples = Int16Array.from(samples, (v) => Math.round(v * 32768));
  const firstEdge = (values) => values.findIndex((v) => Math.abs(v) > 1000);
  const fromHeard = firstEdge(heardSamples);
  const fromWav = firstEdge(wavSamples);
  const span = Math.min(heardSamples.length - fromHeard, wavSamples.length - fromWav);
  let worst = 0;
  for (let i = 0; i < span; i++)
    worst = Math.max(worst, Math.abs(heardSamples[fromHeard + i] - wavSamples[fromWav + i]));
  assert.ok(span > 48000 * 5, `${span} samples compared`);
  assert.ok(worst <= 2, `the worklet's samples differ from the WAV's by up to ${worst}`);
  assert.equal(await page.evaluate(() => window.pelundo3.underruns), 0, "no underruns");
  await page.evaluate(() => window.pelundo3.setCapture(false));

  const again = await page.evaluate((s) => window.pelundo3.runSample(13, s), script);
  assert.equal(again.status, 0, again.message);
  assert.equal(await page.evaluate(() => window.pelundo3.toneLog()), native.tones);
});

test("in a hidden tab the sound and the program wait, and go on where they were", async () => {
  const native = nativeRun(script);
  await page.click("#screen"); // the sound starts with a gesture
  await page.waitForFunction(() => window.pelundo3.audioState === "running");
  await page.evaluate((s) => {
    window.hiddenRun = window.pelundo3.runSample(13, s);
  }, script);
  await page.waitForFunction(() => window.pelundo3.toneLog().split("\n").length > 20);
  const setHidden = (hidden) =>
    page.evaluate((h) => {
      Object.defineProperty(document, "hidden", { value: h, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  await setHidden(true);
  await page.waitForFunction(() => window.pelundo3.audioState === "suspended");
  const before = await page.evaluate(() => [window.pelundo3.played, window.pelundo3.toneLog()]);
  // Thirty animation frames later nothing has played and no tone has been asked for.
  await page.evaluate(() => new Promise((resolve) => {
    let frames = 30;
    const tick = () => (--frames > 0 ? requestAnimationFrame(tick) : resolve());
    requestAnimationFrame(tick);
  }));
  const after = await page.evaluate(() => [window.pelundo3.played, window.pelundo3.toneLog()]);
  assert.deepEqual(after, before);
  await setHidden(false);
  const result = await page.evaluate(() => window.hiddenRun);
  assert.equal(result.status, 0, result.message);
  assert.equal(await page.evaluate(() => window.pelundo3.toneLog()), native.tones);
  assert.equal(await page.evaluate(() => window.pelundo3.underruns), 0, "no underruns");
});

// Thirty animation frames of the page.
const thirtyFrames = () => page.evaluate(() => new Promise((resolve) => {
  let frames = 30;
  const tick = () => (--frames > 0 ? requestAnimationFrame(tick) : resolve());
  requestAnimationFrame(tick);
}));

test("paused, nothing moves and the worklet plays silence; the run then goes on as if never paused; the volume scales what is played, never the WAV", async () => {
  const native = nativeRun(script);
  await page.click("#screen");
  await page.waitForFunction(() => window.pelundo3.audioState === "running");
  // Half the volume, from the slider; kept for the next visit.
  await page.$eval("#volume", (slider) => {
    slider.value = "50";
    slider.dispatchEvent(new Event("input"));
  });
  assert.equal(await page.evaluate(() => localStorage.getItem("pelundo3.volume")), "0.5");
  await page.evaluate(() => window.pelundo3.setCapture(true));
  await page.evaluate((s) => { window.pausedRun = window.pelundo3.runSample(13, s); }, script);
  await page.waitForFunction(() => window.pelundo3.toneLog().split("\n").length > 20);
  // The page's own key: it never reaches the program.
  const keysBefore = await page.evaluate(() => window.pelundo3.keyLog().length);
  await page.keyboard.down("Control");
  await page.keyboard.press("F7");
  await page.keyboard.up("Control");
  assert.equal(await page.evaluate(() => window.pelundo3.paused), true);
  await thirtyFrames(); // what was already rendered ahead may still play
  const snapshot = () => page.evaluate(async () =>
    [window.pelundo3.clock(), window.pelundo3.toneLog(), window.pelundo3.played,
      (await window.pelundo3.capture()).length]);
  const before = await snapshot();
  await thirtyFrames();
  const after = await snapshot();
  assert.deepEqual(after.slice(0, 3), before.slice(0, 3), "the clock, the tone log and the sound stand");
  const pausedQuanta = await page.evaluate(async (from) => {
    const chunks = (await window.pelundo3.capture()).slice(from);
    return { count: chunks.length, loud: chunks.filter((c) => Object.values(c).some((v) => v !== 0)).length };
  }, before[3]);
  assert.ok(pausedQuanta.count > 0, "the worklet went on while paused");
  assert.equal(pausedQuanta.loud, 0, "and played silence");
  await page.click("#pause");
  const result = await page.evaluate(() => window.pausedRun);
  assert.equal(result.status, 0, result.message);
  assert.equal(await page.evaluate(() => window.pelundo3.keyLog().length), keysBefore,
    "Ctrl+F7 never reached the program");
  assert.equal(await page.evaluate(() => window.pelundo3.toneLog()), native.tones);
  const wav = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/out/pelundo3.wav")));
  assert.ok(wav.equals(native.wav), "the WAV is the native one, at full volume");
  // The loudest sample played is half the WAV's.
  const loudest = await page.evaluate(async () => {
    let peak = 0;
    for (const chunk of await window.pelundo3.capture())
      for (const v of Object.values(chunk)) peak = Math.max(peak, Math.abs(v));
    return peak;
  });
  let wavPeak = 0;
  for (let at = 112; at + 1 < wav.length; at += 2) wavPeak = Math.max(wavPeak, Math.abs(wav.readInt16LE(at)));
  const ratio = loudest / (wavPeak / 32768);
  assert.ok(Math.abs(ratio - 0.5) < 0.02, `played at ${ratio} of the WAV's level`);
  assert.equal(await page.evaluate(() => window.pelundo3.underruns), 0, "no underruns");
  await page.evaluate(() => window.pelundo3.setCapture(false));
  await page.$eval("#volume", (slider) => {
    slider.value = "100";
    slider.dispatchEvent(new Event("input"));
  });
});

test("a bad picture, a wrong kind of file and a picture too large are told, and the page stays usable; a JPEG plays", async () => {
  const dir = scratch();
  execFileSync(path.join(nativeBuild, "tools/pelundo3-sample"), ["--mode", "13", "-o", path.join(dir, "good.png")]);
  const good = fs.readFileSync(path.join(dir, "good.png"));
  fs.writeFileSync(path.join(dir, "damaged.png"), good.subarray(0, 200));
  execFileSync("convert", [path.join(dir, "good.png"), path.join(dir, "good.jpg")]);
  fs.writeFileSync(path.join(dir, "damaged.jpg"), fs.readFileSync(path.join(dir, "good.jpg")).subarray(0, 300));
  fs.writeFileSync(path.join(dir, "notes.txt"), "not a picture\n");
  // Cut short at nine tenths, each kind: the browser would show the part it has.
  for (const kind of ["jpg", "gif", "webp"]) {
    const whole = path.join(dir, `good.${kind}`);
    if (!fs.existsSync(whole)) execFileSync("convert", [path.join(dir, "good.png"), whole]);
    const bytes = fs.readFileSync(whole);
    fs.writeFileSync(path.join(dir, `truncated.${kind}`), bytes.subarray(0, Math.floor(bytes.length * 0.9)));
  }
  // A PNG header that claims 30000 x 30000 pixels.
  const huge = Buffer.from(good.subarray(0, 33));
  huge.writeUInt32BE(30000, 16);
  huge.writeUInt32BE(30000, 20);
  fs.writeFileSync(path.join(dir, "huge.png"), Buffer.concat([huge, good.subarray(33)]));
  // Each told with its exact line, which says what to do.
  const damaged = "This picture cannot be read: it may be damaged or truncated. Open it in a " +
    "picture viewer and save it again, or choose another picture.";
  const cases = [
    ["damaged.png", damaged],
    ["damaged.jpg", damaged],
    ["truncated.jpg", damaged],
    ["truncated.gif", damaged],
    ["truncated.webp", damaged],
    ["notes.txt", "This is not a picture that pelundo3 reads: choose a PNG, JPEG, GIF or BMP " +
      "picture (or another kind the browser shows), or a screen file."],
    ["huge.png", "This picture is too large (30000 x 30000 pixels): the page takes at most 36 " +
      "million pixels. Scale it down in a picture editor and choose it again."],
  ];
  const input = await page.$("#picture");
  for (const [name, message] of cases) {
    await page.evaluate(() => { document.getElementById("message").textContent = ""; });
    await input.uploadFile(path.join(dir, name));
    await page.waitForFunction(() => document.getElementById("message").textContent !== "");
    const shown = await page.$eval("#message", (e) => (e.hidden ? "" : e.textContent));
    assert.equal(shown, message, name);
  }
  // Still usable: our own picture runs, as a PNG and as a JPEG (decoded by the browser).
  for (const name of ["good.png", "good.jpg"]) {
    await page.evaluate(() => window.pelundo3.stop());
    await input.uploadFile(path.join(dir, name));
    await page.waitForFunction(() => window.pelundo3.running && window.pelundo3.transcript().includes("Schermo N"));
    assert.equal(await page.$eval("#message", (e) => e.hidden), true, name);
    const picture = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/run/PELUNDO3.BSV")));
    assert.equal(picture.length, 64007, `${name} made a mode 13 picture file`);
  }
  await page.evaluate(() => window.pelundo3.stop());
  fs.rmSync(dir, { recursive: true, force: true });
});

test("the music halftone makes the import tool's picture file (--music)", async () => {
  const dir = scratch();
  execFileSync(path.join(nativeBuild, "tools/pelundo3-sample"), ["--mode", "13", "-o", path.join(dir, "s.png")]);
  execFileSync(path.join(nativeBuild, "tools/pelundo3-import"), [path.join(dir, "s.png"), "--mode", "13",
    "--music", "-o", path.join(dir, "PELUNDO3.BSV")]);
  await page.evaluate(() => window.pelundo3.stop());
  await page.evaluate(() => { window.musicRun = window.pelundo3.runSample(13, "", true); });
  await page.waitForFunction(() => window.pelundo3.running);
  const picture = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/run/PELUNDO3.BSV")));
  assert.ok(picture.equals(fs.readFileSync(path.join(dir, "PELUNDO3.BSV"))));
  await page.evaluate(() => window.pelundo3.stop());
  fs.rmSync(dir, { recursive: true, force: true });
});

// A Standard MIDI File of one track: the notes (MIDI numbers), each an eighth at 120 beats a
// minute.
function melodyFile(notes) {
  const events = [0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20];
  for (const note of notes) events.push(0x00, 0x90, note, 100, 0x81, 0x70, 0x80, note, 0);
  events.push(0x00, 0xff, 0x2f, 0x00);
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(events.length);
  return Buffer.concat([header, Buffer.from("MTrk"), length, Buffer.from(events)]);
}

test("Compose: a melody and a picture make the composer tool's picture file, the page shows the answers, and the composed tune's tone log is the native one", async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, "tune.mid"), melodyFile([60, 62, 64, 60, 60, 62, 64, 60, 64, 65, 67]));
  execFileSync(path.join(nativeBuild, "tools/pelundo3-sample"), ["--mode", "13", "-o", path.join(dir, "photo.png")]);
  execFileSync(path.join(nativeBuild, "tools/pelundo3-compose"), ["--melody", path.join(dir, "tune.mid"),
    "--picture", path.join(dir, "photo.png"), "--mode", "13", "--once", "--scale", "minor", "--key", "D",
    "--tempo", "100", "-o", path.join(dir, "PELUNDO3.BSV"), "--keys-out", path.join(dir, "keys.txt")]);
  fs.writeFileSync(path.join(dir, "damaged.mid"), melodyFile([60, 62, 64]).subarray(0, 30));
  await page.evaluate(() => window.pelundo3.stop());
  await page.select("#mode", "13");
  await page.click("#compose-open");
  // A damaged melody is told, with what to do.
  await (await page.$("#compose-melody")).uploadFile(path.join(dir, "damaged.mid"));
  await page.evaluate(() => { document.getElementById("message").textContent = ""; });
  await page.click("#compose");
  await page.waitForFunction(() => document.getElementById("message").textContent !== "");
  assert.match(await page.$eval("#message", (e) => e.textContent),
    /^The composer could not use this: .+\. Choose another melody or picture\.$/);
  await (await page.$("#compose-melody")).uploadFile(path.join(dir, "tune.mid"));
  await (await page.$("#compose-picture")).uploadFile(path.join(dir, "photo.png"));
  await page.select("#compose-scale", "minor");
  await page.select("#compose-key", "D");
  await page.type("#compose-tempo", "100");
  await page.click("#compose");
  await page.waitForFunction(() => window.pelundo3.running && window.pelundo3.guide.id === "mode");
  const picture = Buffer.from(await page.evaluate(() => window.pelundo3.readFile("/run/PELUNDO3.BSV")));
  assert.ok(picture.equals(fs.readFileSync(path.join(dir, "PELUNDO3.BSV"))), "the composer tool's picture file");
  const composed = await page.evaluate(() => window.pelundo3.composed);
  assert.equal(composed.keyScript, fs.readFileSync(path.join(dir, "keys.txt"), "utf8"));
  assert.match(await page.$eval("#hint", (e) => e.textContent), /answers 13, 0, A S L R R S/);
  assert.equal(await page.$eval("#guide-answer", (e) => e.textContent), "The tune was composed for the answer 13.");
  assert.equal(await page.$eval("#compose-report", (e) => e.hidden), false);

  // Played with the answers it was made for, stopped a while after the melody.
  const answered = composed.keyScript.split("\n").slice(0, 5).join("");
  const keys = `${answered}{at 5}/{untimed}{Enter}{Enter}{Enter}`;
  const result = await page.evaluate((s) => window.pelundo3.run(window.pelundo3.choice, s), keys);
  assert.equal(result.status, 0, result.message);
  const tones = await page.evaluate(() => window.pelundo3.toneLog());
  assert.equal(tones, nativeRun(keys, path.join(dir, "PELUNDO3.BSV")).tones);
  assert.ok(tones.split("\n").length > 15, "the melody played");
  fs.rmSync(dir, { recursive: true, force: true });
});

test("a run that ends on a failure report is told in English, with what to do", async () => {
  // Mode 9 on the VGA that plays the mode 13 picture: the program's failure report 5.
  await page.evaluate(() => window.pelundo3.stop());
  await page.click("#screen"); // the sound, and with it the clock of the exit's pause
  await page.waitForFunction(() => window.pelundo3.audioState === "running");
  const result = await page.evaluate(() => window.pelundo3.runSample(13, "9{Enter}{Enter}{Enter}{Enter}{Enter}"));
  assert.notEqual(result.status, -1, result.message);
  assert.equal(await page.$eval("#message", (e) => e.textContent),
    "The program ended on failure report 5, illegal function call (Chiamata di funzione non " +
    "lecita), at line 0. The picture is made for mode 13: choose Play again and answer 13 to " +
    "the first question, or choose another picture.");
});

test("Ctrl+C at a prompt interrupts the program, as on the PC", async () => {
  await page.click("#play-sample");
  await transcriptHas("Schermo N");
  await page.keyboard.down("Control");
  await page.keyboard.press("c");
  await page.keyboard.up("Control");
  await transcriptHas("Interruzione");
  await page.evaluate(() => window.pelundo3.stop());
});

test("the page logged no error", () => {
  assert.deepEqual(problems, []);
});
