// The page without a keyboard and without a mouse, in headless chromium: on a phone (390x844,
// touch) the on-screen keypad alone plays our whole sample picture, the English guide and the
// keypad following every question, and the tone log is the one of the same keys typed; and a
// keyboard-only user leaves the screen with Tab, reaches every control and works them.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser } = require("./browser.js");
const { serveFolder } = require("./static_server.js");
const fs = require("node:fs");
const path = require("node:path");
const { webBuild, site, nativeRun, timedKeyScript } = require("./page_support.js");

const screensDir = path.join(webBuild, "test-screens");

let server;
let browser;
const problems = [];

async function openPage(viewport) {
  const page = await browser.browser.newPage();
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page: ${error.message}`));
  await page.setViewport(viewport);
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => window.pelundo3?.firstPromptMs != null);
  return page;
}

before(async () => {
  fs.mkdirSync(screensDir, { recursive: true });
  server = await serveFolder(site);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.server.close();
});

const guide = (page) => page.evaluate(() => window.pelundo3.guide);
const keyCount = (page) => page.evaluate(() => window.pelundo3.keyLog().length);

// Taps a key of the keypad once it shows it, and waits until the program has been given it.
async function tap(page, key) {
  const selector = `#keypad button[data-key="${key}"]`;
  await page.waitForSelector(selector, { visible: true, timeout: 20000 });
  const given = await keyCount(page);
  await page.tap(selector);
  await page.waitForFunction((n) => window.pelundo3.keyLog().length > n, { timeout: 20000 }, given);
}

test("on a phone the keypad alone plays the whole sample picture, with the tone log of the same keys typed", async () => {
  const page = await openPage({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  // The keypad is there unasked, under the screen, both in view.
  await page.waitForSelector("#keypad", { visible: true });
  const boxes = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return { screen: box("screen"), keypad: box("keypad"), width: innerWidth, height: innerHeight };
  });
  assert.ok(boxes.screen.right <= boxes.width + 0.5, `the screen is ${boxes.screen.width} px wide`);
  assert.ok(boxes.screen.bottom <= boxes.keypad.top, "the screen is above the keypad");
  assert.ok(boxes.keypad.bottom <= boxes.height, "the keypad is in view");

  // Each question's answer, by the guide's step; every key wait is met with "Continue".
  const answers = {
    mode: ["1", "3"], silence: ["0"], vertical: ["A"], horizontal: ["S"], tiles: ["A"],
    order: ["R"], band: ["R"], rhythm: ["S"],
  };
  const seen = new Map();
  let playing = false;
  while (await page.evaluate(() => window.pelundo3.running)) {
    const step = await guide(page);
    seen.set(step.id, { english: step.english, keys: await page.$$eval("#keypad button", (b) => b.map((e) => e.dataset.key)) });
    if (answers[step.id]) {
      // A screenshot of the phone's page, for a person to look at.
      if (step.id === "vertical") await page.screenshot({ path: path.join(screensDir, "phone-question.png") });
      for (const key of answers[step.id]) await tap(page, key);
      delete answers[step.id];
      await tap(page, "Enter");
      await page.waitForFunction((id) => window.pelundo3.guide.id !== id, { timeout: 20000 }, step.id);
    } else if (step.id === "playing" && !playing) {
      // The octave up, then the notes shortened to nothing: the rest of the picture plays at once.
      playing = true;
      for (const key of ["7", "-", "-", "-", "-", "-", "-", "-", "-"]) await tap(page, key);
      await page.waitForFunction(() => window.pelundo3.guide.id !== "playing", { timeout: 60000 });
    } else if (step.id !== "playing") {
      await page.waitForFunction(() => window.pelundo3.waitingForKey || !window.pelundo3.running,
        { timeout: 20000 });
      if (await page.evaluate(() => window.pelundo3.running)) await tap(page, "Enter");
    }
  }
  assert.deepEqual(answers, {}, "every question was asked");
  assert.match(seen.get("mode").english, /^Screen No\. \(1\.\.2, 7\.\.11, 13\)/);
  assert.deepEqual(seen.get("vertical").keys, ["B", "A", "Backspace", "Enter"]);
  assert.match(seen.get("vertical").english, /bottom \(B\) or from the top \(A\)/);
  assert.deepEqual(seen.get("silence").keys, ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", ".", "Backspace", "Enter"]);
  assert.deepEqual(seen.get("playing").keys, ["+", "-", "*", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "/"]);
  for (const id of ["notice", "picture", "keys", "restored", "ending", "exit"])
    assert.deepEqual(seen.get(id)?.keys, ["Enter"], id);

  const tones = await page.evaluate(() => window.pelundo3.toneLog());
  assert.match(tones.trimEnd().split("\n").at(-1), /^\d+\.\d+ 32767 0$/, "the scan reached its last strip");
  const keyScript = timedKeyScript(await page.evaluate(() => window.pelundo3.keyLog()));
  const native = nativeRun(keyScript);
  assert.equal(tones, native.tones);
  await page.close();
});

test("by keyboard alone: Tab leaves the screen and reaches every control, Shift+Tab comes back, and the controls work; the volume is kept", async () => {
  const page = await openPage({ width: 1280, height: 800 });
  const active = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  assert.match(await page.$eval("#keys-help", (e) => e.textContent), /Tab\s+moves on to the controls/);
  assert.equal(await page.$eval("#keypad", (e) => e.hidden), true, "no keypad beside a keyboard");

  // From the page's start, Tab comes to the screen first; a key there goes to the program.
  await page.keyboard.press("Tab");
  assert.equal(await active(), "screen");
  await page.keyboard.type("1");
  await page.waitForFunction(() => window.pelundo3.keyLog().length === 1);
  const reached = [];
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press("Tab");
    const id = await active();
    if (id === "screen") break;
    reached.push(id);
  }
  for (const id of ["play-sample", "mode", "music-halftone", "picture", "pause", "mute", "volume",
    "keypad-toggle", "play-again", "another", "fullscreen", "compose-open"])
    assert.ok(reached.includes(id), `${id} is reached by Tab (reached: ${reached.join(", ")})`);
  assert.equal(await keyCount(page), 1, "no Tab reached the program");
  await page.focus("#screen");
  await page.keyboard.press("Tab");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  assert.equal(await active(), "screen");

  // Each control works from the keyboard.
  await page.focus("#keypad-toggle");
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#keypad", (e) => e.hidden), false, "Enter shows the keypad");
  await page.focus("#pause");
  await page.keyboard.press("Space");
  assert.equal(await page.evaluate(() => window.pelundo3.paused), true, "Space pauses");
  await page.keyboard.press("Space");
  assert.equal(await page.evaluate(() => window.pelundo3.paused), false);
  await page.focus("#volume");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.evaluate(() => window.pelundo3.volume), 0.99, "an arrow turns the volume down");
  await page.focus("#screen");
  await page.keyboard.down("Control");
  await page.keyboard.press("F10");
  await page.keyboard.up("Control");
  assert.equal(await page.evaluate(() => window.pelundo3.volume), 0, "Ctrl+F10 mutes");
  assert.equal(await keyCount(page), 1, "the page's keys never reached the program");
  // The volume and the mute are kept for the next visit.
  await page.reload({ waitUntil: "load" });
  await page.waitForFunction(() => window.pelundo3?.firstPromptMs != null);
  assert.equal(await page.$eval("#volume", (e) => e.value), "99");
  assert.equal(await page.$eval("#mute", (e) => e.getAttribute("aria-pressed")), "true");
  await page.click("#mute");
  await page.$eval("#volume", (slider) => {
    slider.value = "100";
    slider.dispatchEvent(new Event("input"));
  });
  await page.close();
});

test("the pages logged no error", () => {
  assert.deepEqual(problems, []);
});
