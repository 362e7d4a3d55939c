// Loaded before the node build of pelundo3 (before node_signals.js, which hands the channel
// below to the program's thread). A WebAssembly program has no threads of its own, so a
// recording's synthesis would hold up the program's run; node's main thread is idle meanwhile.
// So the main thread runs a second instance of the same program, from the one module it
// compiles and hands to the program's thread (compiled once), and never starts it: it carries out
// the recordings' orders (node_synthesis.cpp), as the native recorder's own thread does:
// - each recording has a synthesis of its own there, created when it opens, dropped with it;
// - its speaker changes and render orders go over in the order given, and each render order
//   comes back as blocks of samples in order, through memory shared with the program's thread,
//   which writes them to the file as it would have written its own;
// - at most `slotCount` blocks wait to be written: the main thread waits for room without
//   holding up its event loop (it still writes the handed-over pieces of node_write_behind.js
//   and takes signals between two blocks).
// If the main thread cannot have its instance, the program synthesises on its own thread.
(function () {
  var threads = require('worker_threads');
  var slotCount = 16; // 2 MiB of samples
  var yieldBlocks = 4;

  // control[0]: blocks rendered, control[1]: blocks taken (both counts, never reset),
  // control[2]: 1 once the main thread has failed; per slot: its sample count, and 1 where it
  // ends its render order; then the slots' samples.
  function views(share, blockSamples) {
    return {
      control: new Int32Array(share.control),
      headers: new Int32Array(share.headers),
      data: new Int16Array(share.data),
      blockSamples: blockSamples,
    };
  }

  if (threads.isMainThread) {
    var channel = new threads.MessageChannel();
    // [0]: this thread has handed the module over (1) or will not (2);
    // [1]: this thread's instance is up (1) or is not (2).
    var state = new Int32Array(new SharedArrayBuffer(8));
    Module['pelundo3Synthesis'] = {port: channel.port2, state: state};
    serveSynthesis(channel.port1, state);
    return;
  }
  var given = threads.workerData && threads.workerData.pelundo3Synthesis;
  if (!given) return;
  takeSynthesis(given.port, given.state);

  // The main thread: compiles the program's module, instantiates it and serves the orders.
  function serveSynthesis(port, state) {
    // This thread compiles the module at once, while the program's thread is still starting,
    // and hands it over; a module that cannot be had here is compiled there.
    Module['instantiateWasm'] = function (imports, receiveInstance) {
      var module = null;
      try {
        module = new WebAssembly.Module(getBinary(wasmBinaryFile));
        port.postMessage({module: module});
      } catch (e) {
        module = null;
      }
      Atomics.store(state, 0, module ? 1 : 2);
      Atomics.notify(state, 0);
      try {
        if (!module) throw new Error('no module');
        var instance = new WebAssembly.Instance(module, imports);
        receiveInstance(instance, module);
        return instance.exports;
      } catch (e) {
        up(2);
        return {};
      }
    };
    Module['onRuntimeInitialized'] = function () {
      port.on('message', serve);
      up(1);
    };
    function up(value) {
      Atomics.store(state, 1, value);
      Atomics.notify(state, 1);
    }

    var channels = new Map();
    function serve(message) {
      var c = channels.get(message.id);
      if (message.open) {
        channels.set(message.id, c = views(message.share, message.blockSamples));
        c.synth = Module['_pelundo3_beside_create'](message.blockSamples);
        c.orders = [];
        c.rendered = 0;
        c.produced = 0;
        c.waiting = false;
        return;
      }
      if (!c) return;
      if (message.close) {
        channels.delete(message.id);
        Module['_pelundo3_beside_destroy'](c.synth);
        c.synth = 0;
        return;
      }
      c.orders.push(message);
      if (!c.waiting) pump(c);
    }

    // Carries out the orders in turn, until none is left or there is no room for a block.
    function pump(c) {
      try {
        while (c.synth && c.orders.length > 0) {
          var order = c.orders[0];
          var events = order.events;
          for (var i = 0; i < events.length; i += 3)
            Module['_pelundo3_beside_apply'](c.synth, events[i], events[i + 1], events[i + 2]);
          order.events = [];
          for (;;) {
            var taken = Atomics.load(c.control, 1);
            if (c.produced - taken >= slotCount) {
              var wait = Atomics.waitAsync(c.control, 1, taken);
              if (wait.async) {
                c.waiting = true;
                wait.value.then(function () {
                  c.waiting = false;
                  pump(c);
                });
                return;
              }
              continue;
            }
            var count = Math.max(0, Math.min(c.blockSamples, order.total - c.rendered));
            var slot = c.produced % slotCount;
            if (count > 0) {
              var at = Module['_pelundo3_beside_render'](c.synth, count) >> 1;
              c.data.set(HEAP16.subarray(at, at + count), slot * c.blockSamples);
              c.rendered += count;
            }
            var last = c.rendered >= order.total;
            c.headers[2 * slot] = count;
            c.headers[2 * slot + 1] = last ? 1 : 0;
            ++c.produced;
            Atomics.store(c.control, 0, c.produced);
            Atomics.notify(c.control, 0);
            if (last) break;
            // The event loop runs every few blocks: the writes of node_write_behind.js, which
            // the program may be waiting for, go on beside the synthesis.
            if (c.produced % yieldBlocks !== 0) continue;
            c.waiting = true;
            setImmediate(function () {
              c.waiting = false;
              pump(c);
            });
            return;
          }
          c.orders.shift();
        }
      } catch (e) {
        console.error(e);
        c.synth = 0;
        Atomics.store(c.control, 2, 1);
        Atomics.notify(c.control, 0);
      }
    }
  }

  // The program's thread: takes the module, then hands the recordings' orders over.
  function takeSynthesis(port, state) {
    Module['instantiateWasm'] = function (imports, receiveInstance) {
      while (Atomics.load(state, 0) === 0) Atomics.wait(state, 0, 0);
      var message = threads.receiveMessageOnPort(port);
      if (message) {
        var instance = new WebAssembly.Instance(message.message.module, imports);
        receiveInstance(instance, message.message.module);
        return instance.exports;
      }
      var result = instantiateSync(wasmBinaryFile, imports);
      receiveInstance(result[0], result[1]);
      return result[0].exports;
    };

    var channels = new Map();
    var nextId = 0;
    Module['pelundo3Beside'] = {
      open: function (blockSamples) {
        // The main thread's instance comes up as the program starts; it is waited for once.
        while (Atomics.load(state, 1) === 0) Atomics.wait(state, 1, 0);
        if (Atomics.load(state, 1) !== 1) return -1;
        var share = {
          control: new SharedArrayBuffer(12),
          headers: new SharedArrayBuffer(8 * slotCount),
          data: new SharedArrayBuffer(2 * blockSamples * slotCount),
        };
        var id = ++nextId;
        var c = views(share, blockSamples);
        c.taken = 0;
        c.events = [];
        channels.set(id, c);
        port.postMessage({id: id, open: true, share: share, blockSamples: blockSamples});
        return id;
      },
      apply: function (id, timeSeconds, frequencyHz, cancelLater) {
        channels.get(id).events.push(timeSeconds, frequencyHz, cancelLater);
      },
      render: function (id, totalSamples) {
        var c = channels.get(id);
        port.postMessage({id: id, events: c.events, total: totalSamples});
        c.events = [];
      },
      // The next block, copied to `samples`: its count times 2, plus 1 where it ends its render
      // order; -1 when none is ready and `wait` is 0.
      take: function (id, samples, wait) {
        var c = channels.get(id);
        for (var rendered; (rendered = Atomics.load(c.control, 0)) === c.taken;) {
          if (Atomics.load(c.control, 2) !== 0)
            throw new Error('the recording\'s synthesis failed on the main thread');
          if (!wait) return -1;
          Atomics.wait(c.control, 0, rendered);
        }
        var slot = c.taken % slotCount;
        var count = c.headers[2 * slot];
        var ends = c.headers[2 * slot + 1];
        HEAP16.set(c.data.subarray(slot * c.blockSamples, slot * c.blockSamples + count),
                   samples >> 1);
        ++c.taken;
        Atomics.store(c.control, 1, c.taken);
        Atomics.notify(c.control, 1);
        return 2 * count + ends;
      },
      close: function (id) {
        channels.delete(id);
        port.postMessage({id: id, close: true});
      },
    };
  }
})();
