// The videos of a native headless run (--video) in a real browser (Debian's chromium,
// headless, through DevTools), served by a plain static server: a video element loads each,
// reports the WAV's length, and a frame drawn from its middle shows the picture.
// The page's "Record video": the canvas and the sound of a run, as a WebM file when it ends.
// Needs PELUNDO3_NATIVE_BUILD (build) and PELUNDO3_WEB_BUILD (build-web).
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser } = require("./browser.js");
const { serveFolder } = require("./static_server.js");
const { nativeBuild, site, scratch } = require("./page_support.js");

// Our sample picture in mode 13: notes at a quarter of their length, a stop at 6 s.
const answers = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}{Enter}";
const script = `${answers}{at 0}------{at 6}/{untimed}{Enter}{Enter}{Enter}`;

let dir;
let server;
let browser;
let wavSeconds;

before(async () => {
  dir = scratch();
  execFileSync(path.join(nativeBuild, "tools/pelundo3-sample"), ["--mode", "13", "-o", path.join(dir, "s.png")]);
  execFileSync(path.join(nativeBuild, "tools/pelundo3-import"), [path.join(dir, "s.png"), "--mode", "13", "-o", path.join(dir, "PELUNDO3.BSV")]);
  fs.writeFileSync(path.join(dir, "keys.txt"), script);
  for (const name of ["run.mp4", "run.webm"]) {
    execFileSync(path.join(nativeBuild, "pelundo3"), ["--keys", path.join(dir, "keys.txt"), "--dir", dir,
      "--wav", path.join(dir, "music.wav"), "--video", path.join(dir, name), "--video-scale", "2"]);
  }
  const wav = fs.readFileSync(path.join(dir, "music.wav"));
  wavSeconds = (wav.length - 44) / 2 / 48000;
  fs.writeFileSync(path.join(dir, "index.html"), "<!doctype html><title>videos</title>");
  server = await serveFolder(dir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.server.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// Loads the video in a page, seeks to its middle and draws that frame: its duration, its
// size, and the colours of a grid of points across the frame.
async function play(name) {
  const page = await browser.browser.newPage();
  try {
    await page.goto(server.url, { waitUntil: "load" });
    return await page.evaluate(async (src) => {
      // Fetched whole, so that the video can seek whatever ranges the server offers.
      const file = URL.createObjectURL(await (await fetch(src)).blob());
      const video = document.createElement("video");
      video.muted = true;
      video.preload = "auto";
      document.body.append(video);
      await new Promise((resolve, reject) => {
        video.onloadedmetadata = resolve;
        video.onerror = () => reject(new Error(`the video does not load: error ${video.error?.code}`));
        video.src = file;
      });
      const duration = video.duration;
      await new Promise((resolve) => {
        video.onseeked = resolve;
        video.currentTime = duration / 2;
      });
      const canvas = document.createElement("canvas");
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const context = canvas.getContext("2d");
      // The frame at the middle, once the browser has it to draw (a seek may show the frame a
      // moment after it is reported done).
      const sample = () => {
        context.drawImage(video, 0, 0);
        const colours = new Set();
        for (let y = 1; y < 16; ++y)
          for (let x = 1; x < 16; ++x) {
            const [r, g, b] = context.getImageData((x * canvas.width) / 16, (y * canvas.height) / 16, 1, 1).data;
            colours.add(`${r >> 4},${g >> 4},${b >> 4}`);
          }
        return colours;
      };
      let colours = sample();
      for (let tries = 0; colours.size < 6 && tries < 100; ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        colours = sample();
      }
      return { duration, width: video.videoWidth, height: video.videoHeight, colours: colours.size, seen: [...colours].join(" "), at: video.currentTime };
    }, server.url + name);
  } finally {
    await page.close();
  }
}

for (const name of ["run.mp4", "run.webm"]) {
  test(`${name} plays: the WAV's length, the picture at its middle`, async () => {
    const shown = await play(name);
    assert.ok(Math.abs(shown.duration - wavSeconds) <= 1 / 30, `${shown.duration} s against the WAV's ${wavSeconds} s`);
    assert.equal(shown.width, 640);
    assert.equal(shown.height, 480);
    // The sample landscape has sky, buildings, water and grass: many colours, never one.
    assert.ok(shown.colours >= 6, `${shown.colours} colours in the middle frame: ${shown.seen} at ${shown.at} of ${shown.duration}`);
  });
}

test("the page's Record video gives a WebM of the run's screen and sound when it ends", async () => {
  const siteServer = await serveFolder(site);
  const page = await browser.browser.newPage();
  try {
    await page.goto(siteServer.url, { waitUntil: "load" });
    await page.waitForFunction(() => window.pelundo3?.firstPromptMs != null);
    await page.click("#screen"); // the sound starts with a gesture
    await page.waitForFunction(() => window.pelundo3.audioState === "running");
    assert.equal(await page.$eval("#download-video", (b) => b.disabled), true);
    await page.click("#record-video");
    const result = await page.evaluate((s) => window.pelundo3.runSample(13, s), script);
    assert.equal(result.status, 0, result.message);
    assert.equal(await page.$eval("#download-video", (b) => b.disabled), false);
    const file = await page.evaluate(() => window.pelundo3.videoFile());
    assert.match(file.type, /^video\/webm/);
    const recorded = path.join(dir, "page.webm");
    fs.writeFileSync(recorded, Buffer.from(file.bytes));
    // A WebM with the picture and the sound (the browser writes no duration into it; ffprobe
    // reads what is there).
    const kinds = execFileSync("/usr/bin/ffprobe", ["-v", "error", "-show_entries", "stream=codec_type",
      "-of", "csv=p=0", recorded], { encoding: "utf8" }).trim().split("\n").sort();
    assert.deepEqual(kinds, ["audio", "video"]);
  } finally {
    await page.close();
    siteServer.server.close();
  }
});
