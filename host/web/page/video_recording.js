// "Record video": the canvas and the sound as they are played, recorded by the browser's
// MediaRecorder into a WebM file, offered when the run ends. The recording takes the worklet's
// output beside the speakers (what the volume lets through), never the program's clock.

// The WebM kinds to ask for, best first; the browser's own choice when it knows none of them.
const kinds = ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/webm"];

export function videoRecordingSupported() {
  return typeof MediaRecorder !== "undefined" && typeof HTMLCanvasElement !== "undefined" &&
    "captureStream" in HTMLCanvasElement.prototype;
}

// Starts recording canvas and, when there is one, the sound of node (an AudioNode of context).
// Returns { stop() -> Promise<Blob> }.
export function startVideoRecording(canvas, context, node) {
  const stream = canvas.captureStream(30);
  let soundOut = null;
  if (context && node) {
    soundOut = context.createMediaStreamDestination();
    node.connect(soundOut);
    for (const track of soundOut.stream.getAudioTracks()) stream.addTrack(track);
  }
  const mimeType = kinds.find((kind) => MediaRecorder.isTypeSupported(kind));
  const recorder = new MediaRecorder(stream, mimeType ? { mimeType } : {});
  const chunks = [];
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  recorder.start(1000); // a chunk a second, so that a long run is never one huge buffer
  return {
    stop() {
      return new Promise((resolve) => {
        recorder.onstop = () => {
          for (const track of stream.getTracks()) track.stop();
          if (soundOut) node.disconnect(soundOut);
          resolve(new Blob(chunks, { type: recorder.mimeType || "video/webm" }));
        };
        if (recorder.state === "inactive") recorder.onstop();
        else recorder.stop();
      });
    },
  };
}
