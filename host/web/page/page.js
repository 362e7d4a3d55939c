// The page around the program: the canvas, the keys, the sound (an AudioWorklet fed from the
// program, whose played samples drive the machine clock), the picture chooser, progress and
// downloads, the English guide, the on-screen keypad, pause and volume. The program runs on
// this thread; it yields to the browser in every wait (Module.page.wait), so the page stays
// responsive.
import createPelundo3 from "./pelundo3.js";
import { keypadKeys } from "./keypad.js";
import { startVideoRecording, videoRecordingSupported } from "./video_recording.js";

const $ = (id) => document.getElementById(id);
const canvas = $("screen");
const context2d = canvas.getContext("2d", { alpha: false });
const stage = $("stage");

const state = {
  module: null,
  audio: null, // { context, node }
  runId: 0,
  running: null, // the promise of the run in progress
  stop: false,
  keys: [], // key texts (Uint8Array of 1 or 2 bytes) typed on the canvas, not yet taken
  waiters: [],
  played: 0,
  underruns: 0,
  queueLow: Infinity, // the fewest samples the worklet had left queued after a quantum
  fewestQueued: -1, // the same since the program last asked (-1: no report since)
  pendingSamples: [], // rendered before the worklet existed
  frames: 0,
  transcript: "",
  toneLog: [],
  firstPromptMs: null,
  choice: { kind: "sample", mode: 13, file: null },
  capture: false,
  keyName: 0, // wasm buffers for key translation
  keyText: 0,
  progress: { elapsed: 0, tile: 0, tiles: 0, dirty: false },
  errors: [],
  guide: { id: "start", english: "", keys: 0, letters: "", refused: false },
  // Every key the program was given this run: { bytes, at, feedSample, played, takenMs, frame }:
  // the machine time it was given at, where that time lies in the worklet's feed, the samples
  // played by then, the page's time then, and the context frame where that feed sample played
  // (once it has): a change made at the key's machine time is heard there.
  keyLog: [],
  playProbes: [], // { sample, resolve }: resolved with the context frame where sample plays
  paused: false,
  waitingForKey: false, // a key wait of the program is on and no key has been given to it
  volume: 1, // 0..1, kept in local storage
  muted: false,
  video: null, // the recording of this run ("Record video"), { stop() }
  videoFile: null, // the last run's recording, a Blob
};

function wake() {
  const waiters = state.waiters;
  state.waiters = [];
  for (const resolve of waiters) resolve();
}

// What the program calls (see page_bridge.h).
const pageApi = {
  wait(timeoutMs) {
    return new Promise((resolve) => {
      state.waiters.push(resolve);
      setTimeout(resolve, timeoutMs);
    });
  },
  playedSamples: () => state.played,
  fewestQueuedSamples() {
    const fewest = state.fewestQueued;
    state.fewestQueued = -1;
    return fewest;
  },
  postSamples(samples, mayRunDry) {
    const node = state.audio?.node;
    if (node) node.port.postMessage({ samples, mayRunDry }, [samples.buffer]);
    else state.pendingSamples.push({ samples, mayRunDry });
  },
  takeKeys(buffer, clockSeconds, feedSample) {
    // While paused the keys wait here: the program, and with it the tone log, stands still.
    if (state.paused) return 0;
    let used = 0;
    while (state.keys.length > 0 && used + 1 + state.keys[0].length <= buffer.length) {
      const key = state.keys.shift();
      buffer[used] = key.length;
      buffer.set(key, used + 1);
      used += 1 + key.length;
      const entry = { bytes: Array.from(key), at: clockSeconds, feedSample, played: state.played,
        takenMs: performance.now(), frame: null };
      state.keyLog.push(entry);
      playedAt(feedSample).then((frame) => { entry.frame = frame; });
      state.waitingForKey = false;
    }
    return used;
  },
  stopRequested: () => state.stop,
  showFrame(pixels, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      layout();
    }
    context2d.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
  },
  animationFrames: () => state.frames,
  consoleText(text) {
    state.transcript += text;
    if (state.firstPromptMs === null && state.transcript.includes("Schermo N")) {
      state.firstPromptMs = performance.now();
    }
  },
  toneRequested(line, elapsed, tile, tiles) {
    state.toneLog.push(line);
    Object.assign(state.progress, { elapsed, tile, tiles, dirty: true });
    if (tiles > 0) setState("playing");
  },
  keyWait(waiting) {
    state.waitingForKey = waiting;
    setState(waiting ? "waiting for a key" : state.toneLog.length > 1 ? "playing" : "running");
  },
  guideStep(id, english, keys, letters, refused) {
    Object.assign(state.guide, { id, english, keys, letters, refused });
    showGuide();
  },
};

// The English beside the screen: what the program asks now, and the keypad's keys for it.
function showGuide() {
  const { id, english, refused } = state.guide;
  const step = $("guide-step");
  step.textContent = english;
  step.dataset.step = id;
  $("guide-refused").hidden = !refused;
  const composed = composedAnswerFor(id);
  $("guide-answer").textContent = composed ? `The tune was composed for the answer ${composed}.` : "";
  $("guide-answer").hidden = !composed;
  showKeypad();
}

// The on-screen keypad: the keys that answer the current step, each typed as the keyboard's
// key of the same name would be.
function showKeypad() {
  const keypad = $("keypad");
  keypad.hidden = !keypadWanted();
  $("keypad-toggle").setAttribute("aria-pressed", String(!keypad.hidden));
  const keys = keypadKeys(state.guide.keys, state.guide.letters);
  const signature = keys.map((k) => k.key).join(" ");
  if (keypad.dataset.keys === signature) return;
  keypad.dataset.keys = signature;
  keypad.replaceChildren(...keys.map(({ key, label, title, wide }) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.dataset.key = key;
    if (title) button.title = title;
    if (title) button.setAttribute("aria-label", title);
    if (wide) button.classList.add("wide");
    return button;
  }));
  if (keys.length === 0) {
    const idle = document.createElement("span");
    idle.className = "caption";
    idle.textContent = "Nothing to type now.";
    keypad.append(idle);
  }
}

// A device whose main pointer is a finger is taken to have no keyboard; anyone can switch.
const touchDevice = window.matchMedia("(pointer: coarse)");
let keypadChoice = null; // the user's own choice, once made
const keypadWanted = () => keypadChoice ?? touchDevice.matches;
touchDevice.addEventListener("change", showKeypad);
$("keypad-toggle").addEventListener("click", () => {
  keypadChoice = !keypadWanted();
  showKeypad();
});
$("keypad").addEventListener("click", (event) => {
  const button = event.target.closest("button[data-key]");
  if (!button) return;
  ensureAudio().catch((error) => showMessage(`No sound: ${error.message}`));
  typeKey(button.dataset.key, 0);
});

// Types a key named as the browser names it (modifiers: 1 Ctrl, 2 Alt); false when it is no
// key of the program's.
function typeKey(name, modifiers) {
  const m = state.module;
  if (!m) return false;
  m.stringToUTF8(name, state.keyName, 64);
  const length = m._pelundo3_key_text(state.keyName, modifiers, state.keyText);
  if (length === 0) return false;
  state.keys.push(m.HEAPU8.slice(state.keyText, state.keyText + length));
  wake();
  return true;
}

function setState(text) {
  const element = $("state");
  if (element.textContent !== text) element.textContent = text;
}

// Pause: the worklet plays silence and holds its queue, so the machine clock stands and the
// program waits where it is; it goes on from the same sample. Keys typed meanwhile wait.
function setPaused(paused) {
  state.paused = paused;
  state.audio?.node?.port.postMessage({ paused });
  const button = $("pause");
  button.setAttribute("aria-pressed", String(paused));
  button.textContent = paused ? "Resume" : "Pause";
  $("paused-note").hidden = !paused;
  wake();
}

// The volume scales what the worklet plays, never the recordings.
function setVolume(volume, muted = state.muted) {
  state.volume = Math.min(1, Math.max(0, Math.round(volume * 100) / 100));
  state.muted = muted;
  try {
    localStorage.setItem("pelundo3.volume", String(state.volume));
    localStorage.setItem("pelundo3.muted", String(state.muted));
  } catch {
    // No storage (a private window may refuse it): the volume lasts for this visit only.
  }
  state.audio?.node?.port.postMessage({ gain: state.muted ? 0 : state.volume });
  $("volume").value = String(Math.round(state.volume * 100));
  $("volume").setAttribute("aria-valuetext", `${Math.round(state.volume * 100)} percent`);
  const mute = $("mute");
  mute.setAttribute("aria-pressed", String(state.muted));
  mute.textContent = state.muted ? "Unmute" : "Mute";
}

function loadVolume() {
  let volume = 1;
  let muted = false;
  try {
    const stored = Number.parseFloat(localStorage.getItem("pelundo3.volume") ?? "");
    if (Number.isFinite(stored)) volume = stored;
    muted = localStorage.getItem("pelundo3.muted") === "true";
  } catch {
    // No storage: the full volume.
  }
  setVolume(volume, muted);
}

$("pause").addEventListener("click", () => setPaused(!state.paused));
$("volume").addEventListener("input", (event) => setVolume(Number(event.target.value) / 100, false));
$("mute").addEventListener("click", () => setVolume(state.volume, !state.muted));

// The page's own keys, wherever the focus is; they never reach the program.
const pageKeys = {
  F7: () => setPaused(!state.paused),
  F8: () => setVolume(state.volume - 0.1, false),
  F9: () => setVolume(state.volume + 0.1, false),
  F10: () => setVolume(state.volume, !state.muted),
};
document.addEventListener("keydown", (event) => {
  const action = event.ctrlKey && !event.altKey && !event.metaKey && pageKeys[event.key];
  if (!action) return;
  event.preventDefault();
  event.stopPropagation();
  action();
}, { capture: true });

// What to do after the program ended on one of its failure reports (the report itself is on
// the screen, in Italian).
function failureAdvice(notice, mode) {
  return `${notice[0].toUpperCase()}${notice.slice(1)}. The picture is made for mode ${mode}: ` +
    `choose Play again and answer ${mode} to the first question, or choose another picture.`;
}

function showMessage(text) {
  const message = $("message");
  message.textContent = text;
  message.hidden = !text;
}

// The canvas at 4:3 in the stage, in whole device pixels per emulated pixel where that fits.
function layout() {
  const ratio = window.devicePixelRatio || 1;
  const areaWidth = Math.floor(stage.clientWidth * ratio);
  const areaHeight = Math.floor(stage.clientHeight * ratio);
  let rect = [0, 0, areaWidth, Math.floor((areaWidth * 3) / 4)];
  if (state.module) {
    const m = state.module;
    const out = m._malloc(16);
    m._pelundo3_fit_screen(canvas.width, canvas.height, areaWidth, areaHeight, out);
    rect = Array.from(m.HEAP32.subarray(out >> 2, (out >> 2) + 4));
    m._free(out);
  }
  canvas.style.left = `${rect[0] / ratio}px`;
  canvas.style.top = `${rect[1] / ratio}px`;
  canvas.style.width = `${rect[2] / ratio}px`;
  canvas.style.height = `${rect[3] / ratio}px`;
}

function animationLoop() {
  state.frames++;
  if (state.frames % 30 === 0 && state.module && state.running) refreshDownloads(false);
  const p = state.progress;
  if (p.dirty) {
    p.dirty = false;
    const seconds = Math.max(0, Math.floor(p.elapsed));
    $("elapsed").textContent =
      `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
    $("tile").textContent = p.tiles > 0 ? `tile ${p.tile} of ${p.tiles}` : "—";
    $("download-tones").disabled = state.toneLog.length === 0;
  }
  wake();
  requestAnimationFrame(animationLoop);
}

// Sound starts on the first gesture, as browsers require.
async function ensureAudio() {
  if (state.audio) {
    if (state.audio.context.state === "suspended" && !document.hidden)
      await state.audio.context.resume();
    return;
  }
  const context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
  const audio = { context, node: null };
  state.audio = audio;
  await context.audioWorklet.addModule("audio_worklet.js");
  const node = new AudioWorkletNode(context, "pelundo3-speaker", {
    numberOfInputs: 0,
    outputChannelCount: [1],
  });
  node.port.onmessage = (event) => {
    const message = event.data;
    if (message.capture) {
      state.captureResolve?.(message.capture);
      return;
    }
    if (message.runId !== state.runId) return;
    if (state.playProbes.length > 0) resolvePlayProbes(message);
    state.played = message.played;
    state.underruns = message.underruns;
    // At the end of a quiet wait the queue runs down by intent: not counted.
    if (message.played > 0 && !message.quiet) {
      state.queueLow = Math.min(state.queueLow, message.queued);
      state.fewestQueued = state.fewestQueued < 0 ? message.queued : Math.min(state.fewestQueued, message.queued);
    }
    wake();
  };
  node.connect(context.destination);
  audio.node = node;
  node.port.postMessage({ start: true, runId: state.runId, capture: state.capture });
  node.port.postMessage({ paused: state.paused, gain: state.muted ? 0 : state.volume });
  for (const { samples, mayRunDry } of state.pendingSamples)
    node.port.postMessage({ samples, mayRunDry }, [samples.buffer]);
  state.pendingSamples = [];
  $("click-to-start").hidden = true;
  if (context.state === "suspended" && !document.hidden) await context.resume();
}

// The context frame where a feed sample of this run plays, once it has played.
const playedAt = (sample) => new Promise((resolve) => state.playProbes.push({ sample, resolve }));

// The context frames where the probed feed samples played: the quantum that began at
// message.frame played the feed's samples from message.played - message.filled on.
function resolvePlayProbes(message) {
  const first = message.played - message.filled;
  state.playProbes = state.playProbes.filter(({ sample, resolve }) => {
    if (sample >= message.played) return true;
    resolve(message.frame + Math.max(0, sample - first));
    return false;
  });
}

// The tab in the background: the sound stops and with it the machine clock, so the program
// waits where it is and goes on, without a gap in the music, when the tab returns.
document.addEventListener("visibilitychange", () => {
  if (!state.audio) return;
  if (document.hidden) state.audio.context.suspend();
  else state.audio.context.resume();
});

async function stopRun() {
  if (!state.running) return;
  state.stop = true;
  wake();
  await state.running;
}

function prepareComposed(choice) {
  const m = state.module;
  m.FS.mkdirTree("/upload");
  const melodyPath = choice.melody ? "/upload/melody.mid" : "";
  if (choice.melody) m.FS.writeFile(melodyPath, choice.melody);
  const picture = choice.picture;
  const picturePath = picture && !picture.pixels ? `/upload/${picture.name}` : "";
  if (picturePath) m.FS.writeFile(picturePath, picture.bytes);
  const pixels = picture?.pixels;
  const at = pixels ? m._malloc(pixels.data.length) : 0;
  try {
    if (pixels) m.HEAPU8.set(pixels.data, at);
    const message = m.ccall("pelundo3_prepare_composed", "string",
      ["string", "string", "number", "number", "number", "number", "string", "string", "number", "number"],
      [melodyPath, picturePath, at, pixels?.width ?? 0, pixels?.height ?? 0, choice.mode,
        choice.scale, choice.key, choice.tempo, choice.once ? 1 : 0]);
    state.composed = message ? null : {
      answers: m.ccall("pelundo3_composed_answers", "string", [], []),
      keyScript: m.ccall("pelundo3_composed_key_script", "string", [], []),
      report: m.ccall("pelundo3_composed_report", "string", [], []),
    };
    return message;
  } finally {
    if (at) m._free(at);
    if (melodyPath) m.FS.unlink(melodyPath);
    if (picturePath) m.FS.unlink(picturePath);
  }
}

function prepare(choice) {
  const m = state.module;
  const music = choice.music ? 1 : 0;
  state.composed = null;
  if (choice.kind === "compose") return prepareComposed(choice);
  if (choice.kind === "sample")
    return m.ccall("pelundo3_prepare_sample", "string", ["number", "number"], [choice.mode, music]);
  if (choice.pixels) {
    const { width, height, data } = choice.pixels;
    const at = m._malloc(data.length);
    try {
      m.HEAPU8.set(data, at);
      return m.ccall("pelundo3_prepare_pixels", "string",
        ["number", "number", "number", "number", "number"], [at, width, height, choice.mode, music]);
    } finally {
      m._free(at);
    }
  }
  const path = `/upload/${choice.name}`;
  m.FS.mkdirTree("/upload");
  m.FS.writeFile(path, choice.bytes);
  try {
    return m.ccall("pelundo3_prepare_file", "string", ["string", "number", "number"],
      [path, choice.mode, music]);
  } finally {
    m.FS.unlink(path);
  }
}

// Runs the program on a choice ({kind: "sample"|"file", mode, name, bytes}); keyScript is typed
// as a headless run types it. Resolves when the program has ended.
async function run(choice, keyScript = "") {
  await stopRun();
  const message = prepare(choice);
  if (message) {
    showMessage(message);
    return { status: -1, message };
  }
  showMessage("");
  state.choice = choice;
  state.runId++;
  state.stop = false;
  state.played = 0;
  state.underruns = 0;
  state.queueLow = Infinity;
  state.fewestQueued = -1;
  state.pendingSamples = [];
  state.toneLog = [];
  state.keyLog = [];
  state.playProbes = [];
  state.failureNotice = "";
  state.keys = [];
  state.transcript = "";
  if (state.paused) setPaused(false); // a new run plays
  Object.assign(state.progress, { elapsed: 0, tile: 0, tiles: 0, dirty: true });
  for (const id of ["download-companion", "download-wav", "download-midi", "download-tones"])
    $(id).disabled = true;
  $("hint").textContent = state.composed
    ? `Composed for the answers ${composedAnswersText()}: type them as the program asks ` +
      "(the English beside the screen shows each one)."
    : `The picture is made for mode ${choice.mode}: answer ${choice.mode} to the first question.`;
  $("compose-report").textContent = state.composed?.report ?? "";
  $("compose-report").hidden = !state.composed;
  state.audio?.node?.port.postMessage({ start: true, runId: state.runId, capture: state.capture });
  setState("running");
  startRunVideo();
  const finished = (async () => {
    const status = await state.module.ccall("pelundo3_run", "number", ["string", "number"],
      [keyScript, choice.mode], { async: true });
    state.audio?.node?.port.postMessage({ end: true });
    const failure = status < 0 ? state.module.ccall("pelundo3_message", "string", [], []) : "";
    if (failure) showMessage(failure);
    else if (state.failureNotice) showMessage(failureAdvice(state.failureNotice, choice.mode));
    setState(state.stop ? "stopped" : "ended");
    refreshDownloads(true);
    await finishRunVideo();
    return { status, message: failure };
  })();
  state.running = finished;
  const result = await finished;
  if (state.running === finished) {
    state.running = null;
    pageApi.guideStep("ended", "The program has ended: choose Play again, or another picture.",
      0, "", false);
  }
  return result;
}

function fileExists(path) {
  try {
    state.module.FS.stat(path);
    return true;
  } catch {
    return false;
  }
}

function refreshDownloads(ended) {
  $("download-companion").disabled = !fileExists("/run/PELUNDO3.ZEL");
  $("download-wav").disabled = !(ended && fileExists("/out/pelundo3.wav"));
  $("download-midi").disabled = !(ended && fileExists("/out/pelundo3.mid"));
  $("download-tones").disabled = state.toneLog.length === 0;
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// "Record video": the run's canvas and sound, from its start to its end plus the last tone's
// ring (the worklet plays what is queued after the program ends).
function startRunVideo() {
  state.video = null;
  state.videoFile = null;
  $("download-video").disabled = true;
  if (!$("record-video").checked || !videoRecordingSupported()) return;
  state.video = startVideoRecording(canvas, state.audio?.context, state.audio?.node);
}

async function finishRunVideo() {
  const video = state.video;
  state.video = null;
  if (!video) return;
  await new Promise((resolve) => setTimeout(resolve, 500));
  state.videoFile = await video.stop();
  $("download-video").disabled = state.videoFile.size === 0;
}

$("record-video").disabled = !videoRecordingSupported();
$("download-video").addEventListener("click", () => {
  if (state.videoFile) download("pelundo3.webm", state.videoFile, state.videoFile.type);
});

const toneLogText = () => state.toneLog.map((line) => `${line}\n`).join("");

$("download-companion").addEventListener("click", () => {
  if (fileExists("/run/PELUNDO3.ZEL"))
    download("PELUNDO3.ZEL", state.module.FS.readFile("/run/PELUNDO3.ZEL"), "application/octet-stream");
});
$("download-wav").addEventListener("click", () =>
  download("pelundo3.wav", state.module.FS.readFile("/out/pelundo3.wav"), "audio/wav"));
$("download-midi").addEventListener("click", () =>
  download("pelundo3.mid", state.module.FS.readFile("/out/pelundo3.mid"), "audio/midi"));
$("download-tones").addEventListener("click", () =>
  download("tones.txt", toneLogText(), "text/plain"));

const selectedMode = () => Number($("mode").value);
const musicHalftone = () => $("music-halftone").checked;

async function startFromGesture(choice) {
  ensureAudio().catch((error) => showMessage(`No sound: ${error.message}`));
  canvas.focus();
  return run(choice);
}

$("play-sample").addEventListener("click", () =>
  startFromGesture({ kind: "sample", mode: selectedMode(), music: musicHalftone() }));
$("play-again").addEventListener("click", () => startFromGesture(state.choice));
$("another").addEventListener("click", () => $("picture").click());
$("fullscreen").addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().then(() => canvas.focus());
});

// The picture files the page takes are small enough to read whole; larger ones are refused
// before reading.
const maxFileBytes = 64 * 1024 * 1024;

// The bytes of a chosen file of at most maxBytes; null with the message shown when it is larger
// or cannot be read.
async function readChosenFile(file, maxBytes, what) {
  if (file.size > maxBytes) {
    showMessage(`${file.name} is too large (${Math.round(file.size / 1048576)} MB): the page reads ` +
      `${what} of at most ${maxBytes / 1048576} MB. ` +
      (what === "pictures" ? "Save the picture smaller (fewer pixels, or as a JPEG) and choose it again."
        : "Choose a MIDI file."));
    return null;
  }
  try {
    return new Uint8Array(await file.arrayBuffer());
  } catch {
    // The file went away after it was chosen, or the browser may not read it.
    showMessage(`${file.name} could not be read: it may have been moved or deleted, or not be ` +
      "fully downloaded yet. Choose it again, or copy it to this device first.");
    return null;
  }
}

// A chosen picture as the program's picture import takes it: { name, bytes, pixels } (pixels
// when the browser decoded it); null with the message shown when it cannot be read.
async function readChosenPicture(file) {
  const bytes = await readChosenFile(file, maxFileBytes, "pictures");
  if (!bytes) return null;
  const name = file.name.replace(/[^A-Za-z0-9._-]/g, "_").slice(-64) || "picture";
  let pixels = null;
  if (decodedByTheBrowser(bytes)) {
    // A picture cut short is refused, as the import tool refuses it: the browser would show the
    // part it has, the rest grey or empty.
    pixels = endsEarly(bytes) ? null : await decodeInTheBrowser(bytes);
    if (!pixels) {
      showMessage(isJpeg(bytes) || isWebp(bytes)
        ? "This picture cannot be read: it may be damaged or truncated. Open it in a picture " +
          "viewer and save it again, or choose another picture."
        : "This is not a picture that pelundo3 reads: choose a PNG, JPEG, GIF or BMP picture " +
          "(or another kind the browser shows), or a screen file.");
      return null;
    }
  }
  return { name, bytes, pixels };
}

async function chooseFile(file) {
  if (!file) return;
  const picture = await readChosenPicture(file);
  if (picture)
    await startFromGesture({ kind: "file", mode: selectedMode(), music: musicHalftone(), ...picture });
}

// The "Compose" choice: a melody file, a picture, or both, with the scale, key and tempo.
const maxMelodyBytes = 16 * 1024 * 1024;

async function composeChoice() {
  const melodyFile = $("compose-melody").files[0];
  const pictureFile = $("compose-picture").files[0];
  if (!melodyFile && !pictureFile) {
    showMessage("Choose a melody (a MIDI file), a picture, or both, then Compose.");
    return;
  }
  const melody = melodyFile ? await readChosenFile(melodyFile, maxMelodyBytes, "melodies") : null;
  if (melodyFile && !melody) return;
  const picture = pictureFile ? await readChosenPicture(pictureFile) : null;
  if (pictureFile && !picture) return;
  const tempoText = $("compose-tempo").value.trim();
  await startFromGesture({
    kind: "compose", mode: selectedMode(), melody, picture,
    scale: $("compose-scale").value, key: $("compose-key").value,
    tempo: tempoText === "" ? 0 : Number(tempoText), once: $("compose-once").checked,
  });
}
$("compose").addEventListener("click", () => composeChoice());

// "13,0,ASLRRS" as the answers to type, and the one each step of the guide asks for.
function composedAnswerFor(stepId) {
  const [mode, silence, letters = ""] = (state.composed?.answers ?? "").split(",");
  if (!state.composed) return "";
  const choices = ["vertical", "horizontal", "tiles", "order", "band", "rhythm"];
  if (stepId === "mode") return mode;
  if (stepId === "silence") return silence;
  const index = choices.indexOf(stepId);
  return index >= 0 ? letters[index] ?? "" : "";
}

function composedAnswersText() {
  const [mode, silence, letters = ""] = state.composed.answers.split(",");
  return `${mode}, ${silence}, ${letters.split("").join(" ")}`;
}

const isJpeg = (bytes) => bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
const isWebp = (bytes) => bytes.length >= 12 && ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 12) === "WEBP";
const ascii = (bytes, from, to) => String.fromCharCode(...bytes.subarray(from, to));

// True when a JPEG or WebP file ends before its data does. A WebP file says its length in its
// header. A JPEG file is walked marker by marker (each segment's length, each scan's data up to
// the next marker) to its end marker, which a whole file has.
function endsEarly(bytes) {
  if (isWebp(bytes))
    return 8 + (bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24) >>> 0 > bytes.length;
  if (!isJpeg(bytes)) return false;
  let at = 2;
  while (at + 1 < bytes.length) {
    if (bytes[at] !== 0xff) { at++; continue; } // stray bytes between segments, as decoders skip them
    const marker = bytes[at + 1];
    if (marker === 0xd9) return false; // the end
    if (marker === 0xff || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { at += marker === 0xff ? 1 : 2; continue; }
    if (at + 3 >= bytes.length) return true;
    at += 2 + (bytes[at + 2] << 8 | bytes[at + 3]);
    if (marker === 0xda) { // a scan: its data runs to the next marker but a restart
      while (at + 1 < bytes.length &&
             !(bytes[at] === 0xff && bytes[at + 1] !== 0 && (bytes[at + 1] < 0xd0 || bytes[at + 1] > 0xd7))) at++;
    }
  }
  return true;
}

// PNG, GIF and BMP pictures and screen files (which start with 0xFD) go to the import tool's own
// reader; JPEG pictures and every other kind go to the browser's decoders (the program's build
// has no JPEG decoder that is safe on damaged files, and no other picture loaders).
function decodedByTheBrowser(bytes) {
  const png = bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
  const gif = bytes[0] === 0x47 && bytes[1] === 0x49 && bytes[2] === 0x46 && bytes[3] === 0x38;
  const bmp = bytes[0] === 0x42 && bytes[1] === 0x4d;
  return !(png || gif || bmp || bytes[0] === 0xfd);
}

// The picture's pixels through the browser's decoder, then the same import; null when it fails.
async function decodeInTheBrowser(bytes) {
  try {
    const bitmap = await createImageBitmap(new Blob([bytes]), {
      colorSpaceConversion: "none",
      premultiplyAlpha: "none",
    });
    const { width, height } = bitmap;
    if (width * height > 36_000_000) {
      bitmap.close();
      return { width, height, data: new Uint8Array(0) }; // refused by its size
    }
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return { width, height, data: new Uint8Array(context.getImageData(0, 0, width, height).data.buffer) };
  } catch {
    return null;
  }
}

$("picture").addEventListener("change", (event) => {
  chooseFile(event.target.files[0]);
  event.target.value = "";
});
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  chooseFile(event.dataTransfer.files[0]);
});

// Keys on the canvas go to the program, and nowhere else, but for Tab and Shift+Tab: they move
// on to the page's controls as everywhere else (the program has no use for Tab).
canvas.addEventListener("keydown", (event) => {
  if (event.isComposing || event.metaKey || !state.module) return;
  if (event.key === "Tab" && !event.ctrlKey && !event.altKey) return;
  ensureAudio().catch((error) => showMessage(`No sound: ${error.message}`));
  const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0);
  if (typeKey(event.key, modifiers)) event.preventDefault();
});
canvas.addEventListener("pointerdown", () => {
  canvas.focus();
  ensureAudio().catch((error) => showMessage(`No sound: ${error.message}`));
});

window.addEventListener("resize", layout);
window.addEventListener("error", (event) => state.errors.push(String(event.message)));
window.addEventListener("unhandledrejection", (event) => state.errors.push(String(event.reason)));

// For the tests and the benchmarks: scripted runs and what the page measured.
window.pelundo3 = {
  run: (choice, keyScript) => run(choice, keyScript),
  runSample: (mode, keyScript = "", music = false) => run({ kind: "sample", mode, music }, keyScript),
  stop: stopRun,
  startAudio: ensureAudio,
  setCapture(on) { state.capture = on; },
  capture() {
    return new Promise((resolve) => {
      state.captureResolve = resolve;
      state.audio.node.port.postMessage({ sendCapture: true });
    });
  },
  toneLog: () => toneLogText(),
  keyLog: () => state.keyLog.map((entry) => ({ ...entry })),
  // The audio context's own figures, read now (null before the first gesture).
  audioTiming() {
    const context = state.audio?.context;
    if (!context) return null;
    const { contextTime, performanceTime } = context.getOutputTimestamp();
    return { now: performance.now(), currentTime: context.currentTime, contextTime, performanceTime,
      baseLatency: context.baseLatency, outputLatency: context.outputLatency, sampleRate: context.sampleRate };
  },
  clock: () => state.module._pelundo3_clock_seconds(),
  get guide() { return { ...state.guide }; },
  get choice() { return state.choice; },
  get composed() { return state.composed && { ...state.composed }; },
  get paused() { return state.paused; },
  get waitingForKey() { return state.waitingForKey; },
  get volume() { return state.muted ? 0 : state.volume; },
  transcript: () => state.transcript,
  readFile: (path) => Array.from(state.module.FS.readFile(path)),
  get firstPromptMs() { return state.firstPromptMs; },
  get underruns() { return state.underruns; },
  get played() { return state.played; },
  // The fewest samples left queued in the worklet since the last reset: how near the sound
  // came to running dry.
  get queueLow() { return state.queueLow; },
  resetQueueLow() { state.queueLow = Infinity; },
  get running() { return state.running !== null; },
  get errors() { return state.errors; },
  get audioState() { return state.audio ? state.audio.context.state : "none"; },
  // The last run's "Record video" file: { type, size, bytes } or null.
  async videoFile() {
    const file = state.videoFile;
    if (!file) return null;
    return { type: file.type, size: file.size, bytes: Array.from(new Uint8Array(await file.arrayBuffer())) };
  },
};

async function boot() {
  loadVolume();
  showKeypad();
  layout();
  requestAnimationFrame(animationLoop);
  state.module = await createPelundo3({
    page: pageApi,
    print: (text) => console.log(text),
    printErr: (text) => {
      console.warn(text);
      const notice = /^pelundo3: (the program ended on failure report .*)$/.exec(text);
      if (notice) state.failureNotice = notice[1];
    },
  });
  state.keyName = state.module._malloc(64);
  state.keyText = state.module._malloc(4);
  layout();
  showKeypad();
  if (keypadWanted()) $("click-to-start").textContent = "Tap the keys below the screen to answer";
  $("click-to-start").hidden = false;
  // The program starts at once on our sample picture: its title and first question are up
  // before any click; the click (or the first key) starts the sound.
  run({ kind: "sample", mode: 13 });
}

boot().catch((error) => {
  showMessage(`The page could not start: ${error.message}`);
  state.errors.push(String(error));
});
