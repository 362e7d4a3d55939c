// Loaded before the node build of pelundo3 (before node_signals.js, which hands the shared
// memory below to the program's thread). A WebAssembly program has no threads of its own, so
// every write of a recording would hold up the synthesis while the kernel copies it (and, on a
// busy disk, while it throttles the writer). Here a large write to a regular file is copied
// into memory shared with the main thread, which has node write it on a thread of node's own
// while the program goes on, as the native build's writer thread lets it (the main thread
// itself stays free for the recordings' synthesis, node_synthesis.js).
// What the program sees stays what write(2) gives:
// - the file gets the same bytes at the same positions, in the order they were written;
// - any other use of the descriptor (a small write, a read, a stat, a truncation, a flush, its
//   close) and any use of a path (a rename, an unlink, an open) first waits until the writes
//   handed over before it are done, so nothing can see the file half written;
// - a write that fails is reported to the next write or flush of that descriptor, with its
//   own error (a full disk, a file too large), as the kernel reports a failed writeback; the
//   program flushes every file it keeps, so no failure goes unreported;
// - at most `slotCount` writes of `slotBytes` wait at once: the copy's memory stays bounded.
// Every few MiB of a file the main thread starts a flush of what it wrote, which runs beside
// the writes that follow, so that the disk works through the file as it comes and the final
// flush waits only for the last of it; a flush that fails is reported as a failed write. The
// main thread takes signals meanwhile.
(function () {
  var threads = require('worker_threads');
  var slotBytes = 1 << 20;
  var slotCount = 8; // as many as one flush: the program goes on while one is made
  var largeWriteBytes = 256 << 10; // smaller writes are made at once
  var flushBytes = 8 << 20;

  // control[0]: writes handed over, control[1]: writes done (both counts, never reset),
  // control[2]: flushes under way, control[3]: a flush's failure, (descriptor + 1) x 65536 +
  // its error number, until the program has taken it;
  // per slot: its descriptor, length and error number, its file position, its bytes.
  function views(share) {
    return {
      control: new Int32Array(share.control),
      headers: new Int32Array(share.headers),
      positions: new Float64Array(share.positions),
      data: new Uint8Array(share.data),
    };
  }

  if (threads.isMainThread) {
    var share = {
      control: new SharedArrayBuffer(16),
      headers: new SharedArrayBuffer(12 * slotCount),
      positions: new SharedArrayBuffer(8 * slotCount),
      data: new SharedArrayBuffer(slotBytes * slotCount), // committed only as it is used
    };
    Module['pelundo3Writes'] = share;
    serveWrites(views(share));
    return;
  }
  var data = threads.workerData && threads.workerData.pelundo3Writes;
  if (!data) return;
  takeWrites(views(data));

  // The main thread: has each slot written in turn as it is handed over, waiting between them
  // without holding up its event loop.
  function serveWrites(share) {
    var fs = require('fs');
    var errnos = require('os').constants.errno;
    var unflushed = new Map();
    var flushing = new Set();
    var next = 0;
    // A flush runs beside the writes that follow it (node makes it on a thread of its own):
    // the disk works through one part of the file while the next is written.
    function flush(fd) {
      flushing.add(fd);
      Atomics.add(share.control, 2, 1);
      fs.fdatasync(fd, function (e) {
        flushing.delete(fd);
        var failed = e ? (fd + 1) * 65536 + (errnos[e.code] || errnos.EIO) : 0;
        if (failed) Atomics.compareExchange(share.control, 3, 0, failed);
        Atomics.sub(share.control, 2, 1);
        Atomics.notify(share.control, 2);
      });
    }
    // One write at a time, in the order handed over, each made by node on a thread of its
    // own: this thread stays free (it synthesises the recordings, node_synthesis.js).
    var writing = false;
    function serve() {
      if (writing) return;
      if (Atomics.load(share.control, 0) === next) {
        var wait = Atomics.waitAsync(share.control, 0, next);
        if (wait.async) return void wait.value.then(serve);
        return serve();
      }
      var slot = next % slotCount;
      var fd = share.headers[3 * slot], length = share.headers[3 * slot + 1];
      var position = share.positions[slot];
      var bytes = share.data.subarray(slot * slotBytes, slot * slotBytes + length);
      var done = 0;
      writing = true;
      function finish(error) {
        if (error === 0) {
          var pending = (unflushed.get(fd) || 0) + length;
          if (pending >= flushBytes && !flushing.has(fd)) {
            flush(fd);
            pending = 0;
          }
          unflushed.set(fd, pending);
        } else {
          unflushed.delete(fd);
        }
        share.headers[3 * slot + 2] = error;
        ++next;
        Atomics.store(share.control, 1, next);
        Atomics.notify(share.control, 1);
        writing = false;
        serve();
      }
      (function more() {
        fs.write(fd, bytes, done, length - done, position + done, function (e, count) {
          if (e) return finish(errnos[e.code] || errnos.EIO);
          if (count <= 0) return finish(errnos.ENOSPC);
          done += count;
          if (done < length) return more();
          finish(0);
        });
      })();
    }
    serve();
  }

  // The program's thread: hands the large writes over, waits for them where it must.
  function takeWrites(share) {
    var nodeFs = require('fs');
    var errnos = require('os').constants.errno;
    var handedOver = 0;
    var reclaimed = 0; // writes done whose result has been read here
    var lastWrite = new Map(); // descriptor -> the count of the last write handed over for it
    var failure = new Map(); // descriptor -> the error of a write, until reported
    var regular = new Map(); // descriptor -> whether it is a regular file
    var handed = new Set(); // descriptors with writes handed over since they were opened

    var original = {};
    Object.keys(nodeFs).forEach(function (name) {
      if (/Sync$/.test(name) && typeof nodeFs[name] === 'function') original[name] = nodeFs[name];
    });

    function codeOf(number) {
      for (var code in errnos)
        if (errnos[code] === number) return code;
      return 'EIO';
    }

    // Reads the results of the writes done, oldest first, waiting until `count` are done.
    function reclaimUntil(count) {
      while (reclaimed < count) {
        var done = Atomics.load(share.control, 1);
        if (done === reclaimed) {
          Atomics.wait(share.control, 1, done);
          continue;
        }
        for (; reclaimed < done; ++reclaimed) {
          var slot = reclaimed % slotCount;
          var fd = share.headers[3 * slot], error = share.headers[3 * slot + 2];
          if (error !== 0 && !failure.has(fd)) failure.set(fd, error);
        }
      }
    }

    // Waits until no flush is under way, and takes the failure of one.
    function waitForFlushes() {
      for (var under; (under = Atomics.load(share.control, 2)) !== 0;)
        Atomics.wait(share.control, 2, under);
      var failed = Atomics.exchange(share.control, 3, 0);
      if (failed !== 0 && !failure.has((failed >> 16) - 1))
        failure.set((failed >> 16) - 1, failed & 0xFFFF);
    }

    function drain(fd) {
      if (!handed.has(fd)) return;
      var last = lastWrite.get(fd);
      if (last !== undefined) reclaimUntil(last);
      lastWrite.delete(fd);
      waitForFlushes();
    }

    function drainAll() {
      if (handed.size === 0) return;
      if (handedOver > reclaimed) reclaimUntil(handedOver);
      lastWrite.clear();
      waitForFlushes();
    }

    // A failure of an earlier write on fd, reported once.
    function reportFailure(fd) {
      var error = failure.get(fd);
      if (error === undefined) return;
      failure.delete(fd);
      var code = codeOf(error);
      var message = code + ': an earlier write of this file failed';
      throw Object.assign(new Error(message), {code: code, errno: -error});
    }

    function isRegular(fd) {
      var known = regular.get(fd);
      if (known === undefined) {
        try {
          known = original.fstatSync(fd).isFile();
        } catch (e) {
          known = false;
        }
        regular.set(fd, known);
      }
      return known;
    }

    function handOver(fd, source, length, position) {
      for (var done = 0; done < length;) {
        var piece = Math.min(slotBytes, length - done);
        if (handedOver - reclaimed >= slotCount) reclaimUntil(handedOver - slotCount + 1);
        var slot = handedOver % slotCount;
        share.data.set(source.subarray(done, done + piece), slot * slotBytes);
        share.headers[3 * slot] = fd;
        share.headers[3 * slot + 1] = piece;
        share.headers[3 * slot + 2] = 0;
        share.positions[slot] = position + done;
        ++handedOver;
        lastWrite.set(fd, handedOver);
        handed.add(fd);
        Atomics.store(share.control, 0, handedOver);
        Atomics.notify(share.control, 0);
        done += piece;
      }
    }

    nodeFs.writeSync = function (fd, buffer, offset, length, position) {
      if (typeof fd === 'number' && ArrayBuffer.isView(buffer) && typeof offset === 'number' &&
          typeof length === 'number' && typeof position === 'number' &&
          length >= largeWriteBytes && isRegular(fd)) {
        reportFailure(fd);
        handOver(fd, new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length), length,
                 position);
        return length;
      }
      if (typeof fd === 'number') {
        drain(fd);
        reportFailure(fd);
      } else {
        drainAll();
      }
      return original.writeSync.apply(nodeFs, arguments);
    };

    // Calls that take a descriptor wait for its writes; a flush reports their failure, and a
    // close forgets the descriptor (its number may be given again to another file).
    var byDescriptor = ['closeSync', 'readSync', 'readvSync', 'writevSync', 'fstatSync',
      'ftruncateSync', 'fchmodSync', 'fchownSync', 'futimesSync', 'fsyncSync', 'fdatasyncSync'];
    var reporting = ['writevSync', 'fsyncSync', 'fdatasyncSync'];
    Object.keys(original).forEach(function (name) {
      if (name === 'writeSync') return;
      var call = original[name];
      if (byDescriptor.indexOf(name) < 0) {
        nodeFs[name] = function () {
          drainAll();
          return call.apply(nodeFs, arguments);
        };
        return;
      }
      nodeFs[name] = function (fd) {
        if (typeof fd !== 'number') return call.apply(nodeFs, arguments);
        drain(fd);
        if (reporting.indexOf(name) >= 0) reportFailure(fd);
        if (name === 'closeSync') {
          regular.delete(fd);
          failure.delete(fd);
          handed.delete(fd);
        }
        return call.apply(nodeFs, arguments);
      };
    });

    // Nothing handed over is lost when the program ends without closing a file.
    process.on('exit', drainAll);
  }
})();
