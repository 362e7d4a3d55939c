// The node build's file writes as the disk sees them. Its runtime runs on node's file functions,
// so a module preloaded into every thread (node -r) can watch them and make them fail:
// - every file saved whole (the companion file, the WAV) is flushed before it is renamed into
//   place, and its folder after, so a crash never leaves a renamed file with missing bytes;
// - the WAV's large writes are made by the main thread while the program goes on: a write
//   that fails there fails the WAV with the disk's own error, whether it is followed by more
//   writes or is the last one, and the run goes on without it, as natively.
// Needs PELUNDO3_WEB_BUILD (build-web).
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const program = path.join(process.env.PELUNDO3_WEB_BUILD, "pelundo3-node.js");

// A mode-13 picture of random bytes and answers that play it for a minute of machine time
// (about 10 MB of WAV, so ten large writes) and stop.
const answers =
  "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}{Enter}{Enter}";
function picture() {
  const bytes = Buffer.alloc(7 + 800);
  bytes.writeUInt8(0xfd, 0);
  bytes.writeUInt16LE(0xa000, 1);
  bytes.writeUInt16LE(0, 3);
  bytes.writeUInt16LE(800, 5);
  let seed = 1;
  for (let i = 7; i < bytes.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    bytes[i] = seed >>> 24;
  }
  return bytes;
}

// Logs the flushes and renames of every thread; with FAIL_WAV_AT, the write of the WAV's
// temporary file that covers that position fails with ENOSPC, as on a full disk, whether it is
// made at once or handed to node's own threads.
const watcher = `
const fs = require("fs");
const log = process.env.WATCH_LOG, failAt = Number(process.env.FAIL_WAV_AT || Infinity);
const { resolve } = require("path");
const nameOf = (fd) => {
  try {
    return fs.readlinkSync("/proc/self/fd/" + fd);
  } catch (e) {
    return "?";
  }
};
const fsync = fs.fsyncSync, rename = fs.renameSync, write = fs.writeSync, writeLater = fs.write;
const failing = (fd, position, length) =>
  typeof position === "number" && position <= failAt && failAt < position + length &&
  /\\.wav\\.[0-9a-f]+\\.part$/.test(nameOf(fd));
const full = () => Object.assign(new Error("ENOSPC: no space left on device"), { code: "ENOSPC" });
fs.fsyncSync = function (fd) {
  fs.appendFileSync(log, "fsync " + nameOf(fd) + "\\n");
  return fsync.apply(fs, arguments);
};
fs.renameSync = function (from, to) {
  fs.appendFileSync(log, "rename " + resolve(from) + " " + resolve(to) + "\\n");
  return rename.apply(fs, arguments);
};
fs.writeSync = function (fd, buffer, offset, length, position) {
  if (failing(fd, position, length)) throw full();
  return write.apply(fs, arguments);
};
fs.write = function (fd, buffer, offset, length, position, done) {
  if (failing(fd, position, length)) return void process.nextTick(done, full());
  return writeLater.apply(fs, arguments);
};
`;

function run(failAt) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pelundo3-node-files-"));
  fs.writeFileSync(path.join(dir, "PELUNDO3.BSV"), picture());
  fs.writeFileSync(path.join(dir, "keys"), answers + "{at 60}/{untimed}{Enter}{Enter}");
  fs.writeFileSync(path.join(dir, "watcher.js"), watcher);
  const log = path.join(dir, "log");
  fs.writeFileSync(log, "");
  const env = { ...process.env, WATCH_LOG: log };
  if (failAt !== undefined) env.FAIL_WAV_AT = String(failAt);
  const result = spawnSync(
    "node",
    ["-r", path.join(dir, "watcher.js"), program, "--headless", "--keys", path.join(dir, "keys"),
      "--dir", dir, "--wav", path.join(dir, "out.wav")],
    { env, encoding: "utf8", maxBuffer: 1 << 26 },
  );
  const events = fs.readFileSync(log, "utf8").split("\n").filter(Boolean);
  const listing = fs.readdirSync(dir).sort();
  const wav = path.join(dir, "out.wav");
  const wavBytes = fs.existsSync(wav) ? fs.statSync(wav).size : 0;
  fs.rmSync(dir, { recursive: true, force: true });
  return { dir, status: result.status, stderr: result.stderr, events, listing, wavBytes };
}

test("every file saved whole is flushed before its rename, and its folder after", () => {
  const { dir, status, stderr, events } = run();
  assert.equal(status, 0, stderr);
  const renames = events.filter((event) => event.startsWith("rename "));
  const renamed = renames.map((event) => event.split(" ")[2]);
  assert.ok(renamed.includes(path.join(dir, "PELUNDO3.ZEL")), events.join("\n"));
  assert.ok(renamed.includes(path.join(dir, "out.wav")), events.join("\n"));
  for (const rename of renames) {
    const [, from] = rename.split(" ");
    const at = events.indexOf(rename);
    assert.ok(events.slice(0, at).includes("fsync " + from), `${from} unflushed at its rename`);
    assert.ok(events.slice(at + 1).includes("fsync " + dir), `${dir} unflushed after ${from}`);
  }
});

test("a write that fails on the main thread fails the WAV, and the run goes on", () => {
  // The WAV is written in pieces of 1 MiB and a last, shorter write. A failure with pieces
  // after it, and one in the last piece, which only the shorter write or the flush after it
  // can report.
  const { wavBytes } = run();
  const lastPiece = Math.floor(wavBytes / (1 << 20)) * (1 << 20) - (1 << 20);
  assert.ok(lastPiece > 2 << 20, `a WAV of ${wavBytes} bytes`);
  for (const failAt of [(2 << 20) + 1, lastPiece + 1]) {
    const { dir, status, stderr, listing } = run(failAt);
    assert.equal(status, 1, `failing at ${failAt}: ${stderr}`);
    assert.equal(
      stderr,
      `pelundo3: the disk is full: the WAV file ${path.join(dir, "out.wav")} is abandoned, ` +
        "the run goes on without it\n",
      `failing at ${failAt}`,
    );
    assert.deepEqual(listing, ["PELUNDO3.BSV", "PELUNDO3.ZEL", "keys", "log", "watcher.js"]);
  }
});
