// Loaded before the node build of pelundo3. A WebAssembly program runs without a break on the
// thread that starts it, so that thread's event loop could never take a signal: here the
// program runs on a worker thread instead, and this thread, whose event loop keeps running (it
// synthesises the recordings a block at a time, node_synthesis.js), takes SIGINT, SIGTERM and
// SIGHUP. Each is noted where the program looks for it at every step (util/interruption.h): it
// finishes every output with what was played so far and ends, and this process then ends by
// the same signal, as the native program does. A program that cannot reach its next step (an
// open waiting on a FIFO) is given 5 seconds, then the process ends by the signal at once.
(function () {
  var threads = require('worker_threads');
  if (!threads.isMainThread) return;
  var numbers = {SIGHUP: 1, SIGINT: 2, SIGPIPE: 13, SIGTERM: 15};
  // [0]: the signal received, for the program; [1]: the signal the program ends by.
  var signals = new Int32Array(new SharedArrayBuffer(8));
  // The shared memory of node_write_behind.js (this thread writes what the program hands over)
  // and the channel of node_synthesis.js (this thread synthesises the program's recordings).
  var synthesis = Module['pelundo3Synthesis'];
  var worker = new threads.Worker(__filename, {
    argv: process.argv.slice(2),
    workerData: {
      pelundo3Signals: signals,
      pelundo3Writes: Module['pelundo3Writes'],
      pelundo3Synthesis: synthesis,
    },
    transferList: synthesis ? [synthesis.port] : [],
  });
  function endBy(name) {
    process.removeAllListeners(name);
    process.kill(process.pid, name);
    // A signal whose default action does not end node (SIGPIPE): its conventional status.
    setTimeout(function () { process.exit(128 + numbers[name]); }, 100);
  }
  ['SIGHUP', 'SIGINT', 'SIGTERM'].forEach(function (name) {
    process.on(name, function () {
      if (Atomics.compareExchange(signals, 0, 0, numbers[name]) !== 0) return;
      setTimeout(function () { endBy(name); }, 5000).unref();
    });
  });
  worker.on('error', function (error) {
    console.error(error);
    process.exit(1);
  });
  worker.on('exit', function (code) {
    var ending = Atomics.load(signals, 1);
    for (var name in numbers)
      if (numbers[name] === ending) return endBy(name);
    process.exit(code);
  });
  // The program is never started here, and never compiled here: without node_synthesis.js,
  // which instantiates the worker's module for the recordings' synthesis, the runtime waits
  // for an instance that never comes, so it never initializes on this thread, and the worker's
  // start is not slowed by a second compile beside its own.
  if (!Module['instantiateWasm']) Module['instantiateWasm'] = function () { return {}; };
  Module['noInitialRun'] = true;
  Module['noExitRuntime'] = true;
})();
