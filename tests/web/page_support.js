// What the browser tests share: the native build's headless run to compare the page with, a
// key script made from the keys the page gave the program, and scratch folders.
"use strict";
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const webBuild = path.resolve(process.env.PELUNDO3_WEB_BUILD || "build-web");
// The page as published: the site folder of the web build.
const site = path.join(webBuild, "site");
const nativeBuild = path.resolve(process.env.PELUNDO3_NATIVE_BUILD || "build");

const scratch = () => fs.mkdtempSync(path.join(os.tmpdir(), "pelundo3-web-test-"));

// The native build's headless run with keyScript of our sample picture for mode 13, or of the
// picture file at picturePath.
function nativeRun(keyScript, picturePath = null) {
  const dir = scratch();
  if (picturePath) {
    fs.copyFileSync(picturePath, path.join(dir, "PELUNDO3.BSV"));
  } else {
    execFileSync(path.join(nativeBuild, "tools/pelundo3-sample"), ["--mode", "13", "-o", path.join(dir, "s.png")]);
    execFileSync(path.join(nativeBuild, "tools/pelundo3-import"), [path.join(dir, "s.png"), "--mode", "13", "-o", path.join(dir, "PELUNDO3.BSV")]);
  }
  fs.writeFileSync(path.join(dir, "keys.txt"), keyScript);
  execFileSync(path.join(nativeBuild, "pelundo3"), ["--headless", "--keys", path.join(dir, "keys.txt"),
    "--dir", dir, "--tones", path.join(dir, "tones.txt"), "--wav", path.join(dir, "music.wav"),
    "--midi", path.join(dir, "music.mid")]);
  const result = {
    tones: fs.readFileSync(path.join(dir, "tones.txt"), "utf8"),
    wav: fs.readFileSync(path.join(dir, "music.wav")),
    companion: fs.readFileSync(path.join(dir, "PELUNDO3.ZEL")),
    midi: fs.readFileSync(path.join(dir, "music.mid")),
  };
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

// The key script that types the page's keys ({ bytes, at } from window.pelundo3.keyLog()) as
// the page typed them: each at the machine time it was given, but for the keys given while the
// clock stood (the program waiting at a prompt or a key wait), which are typed one a wait, as
// the user gave them (all at once, they would fill the keyboard buffer). A headless run of it
// is the same run.
function timedKeyScript(keyLog) {
  const names = { 8: "{Backspace}", 13: "{Enter}", 27: "{Esc}", 123: "{{}", 125: "{}}" };
  let last = null;
  return keyLog.map(({ bytes, at }) => {
    if (bytes.length !== 1) throw new Error(`no script name for the key ${bytes}`);
    const name = names[bytes[0]] ?? String.fromCharCode(bytes[0]);
    const timing = at === last ? "{untimed}" : `{at ${at}}`;
    last = at;
    return timing + name;
  }).join("");
}

module.exports = { webBuild, site, nativeBuild, scratch, nativeRun, timedKeyScript };
