// The speaker's output in the audio thread: plays the samples the page hands over through the
// port, in order, and reports after every render quantum how many it has played in all, so
// that the page's machine clock follows the sound actually played, with the context's frame
// at which the quantum began (where each sample is heard, for the latency benchmark) and how
// many samples are still queued. Missing samples play as silence and count as an underrun
// while a run is on, unless the feed said it may run dry there (the program waits in settled
// silence: zeros are that silence). Paused, it plays silence and keeps its queue and its
// count, so the clock stands; the gain (the page's volume) scales what it plays.
class SpeakerFeed extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.queued = 0;
    this.mayRunDry = false;
    this.played = 0;
    this.underruns = 0;
    this.running = false;
    this.runId = 0;
    this.capture = null;
    this.paused = false;
    this.gain = 1;
    this.port.onmessage = (event) => {
      const message = event.data;
      if ("paused" in message) this.paused = message.paused;
      if ("gain" in message) this.gain = message.gain;
      if (message.samples) {
        if (message.samples.length > 0) this.chunks.push(message.samples);
        this.queued += message.samples.length;
        this.mayRunDry = message.mayRunDry === true;
      } else if (message.start) {
        // A new run: its own count of samples, a clean queue.
        this.chunks = [];
        this.offset = 0;
        this.queued = 0;
        this.mayRunDry = false;
        this.played = 0;
        this.underruns = 0;
        this.running = true;
        this.runId = message.runId;
        this.capture = message.capture ? [] : null;
      } else if (message.end) {
        this.running = false;
      } else if (message.sendCapture) {
        this.port.postMessage({ capture: this.capture ? this.capture : [] });
      }
    };
  }

  process(inputs, outputs) {
    const channels = outputs[0];
    const out = channels[0];
    if (this.paused) {
      for (const channel of channels) channel.fill(0);
      if (this.capture) this.capture.push(out.slice());
      this.report(0);
      return true;
    }
    let filled = 0;
    while (filled < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const count = Math.min(out.length - filled, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + count), filled);
      filled += count;
      this.offset += count;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, filled);
    if (this.gain !== 1) for (let i = 0; i < filled; i++) out[i] *= this.gain;
    // Before the first samples of a run arrive, silence is expected; so it is where the feed
    // let the worklet run dry.
    const idle = filled < out.length && this.mayRunDry;
    if (filled < out.length && this.running && this.played > 0 && !idle) this.underruns++;
    if (this.capture && filled > 0) this.capture.push(out.slice(0, filled));
    for (let c = 1; c < channels.length; c++) channels[c].set(out);
    this.played += filled;
    this.queued -= filled;
    this.report(filled);
    return true;
  }

  // After each quantum: the samples played in all, the context frame where this quantum began
  // (its first `filled` samples are the feed's last ones played), what is left queued, and
  // whether that is the end of a quiet wait, which it may run dry after.
  report(filled) {
    this.port.postMessage({
      runId: this.runId,
      played: this.played,
      underruns: this.underruns,
      frame: currentFrame,
      filled,
      queued: this.queued,
      quiet: this.mayRunDry,
    });
  }
}

registerProcessor("pelundo3-speaker", SpeakerFeed);
