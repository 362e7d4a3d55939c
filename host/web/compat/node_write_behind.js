// Loaded before the node build of pelundo3, on the program's thread. A WebAssembly program has
// no threads of its own, so every write of a recording would hold up the synthesis while the
// kernel copies it (and, on a busy disk, while it throttles the writer). Here a large write to
// a regular file is copied and handed to a writer thread, and the program goes on at once, as
// the native build's writer thread lets it. What the program sees stays what write(2) gives:
// - the file gets the same bytes at the same positions, in the order they were written;
// - any other use of the descriptor (a small write, a read, a stat, a truncation, a flush, its
//   close) and any use of a path (a rename, an unlink, an open) first waits until the writes
//   handed over before it are done, so nothing can see the file half written;
// - a write that fails is reported to the next write or flush of that descriptor, with its
//   own error (a full disk, a file too large), as the kernel reports a failed writeback; the
//   program flushes every file it keeps, so no failure goes unreported;
// - at most `slotCount` writes of `slotBytes` wait at once: the copy's memory stays bounded.
// Every few MiB of a file the writer thread flushes what it wrote, so that the disk works
// through the file as it comes and the final flush waits only for the last of it.
(function () {
  var threads = require('worker_threads');
  if (threads.isMainThread || (threads.workerData && threads.workerData.pelundo3Writer)) return;
  var nodeFs = require('fs');
  var errnos = require('os').constants.errno;

  var slotBytes = 1 << 20;
  var slotCount = 4;
  var largeWriteBytes = 256 << 10; // smaller writes are made at once
  var flushBytes = 8 << 20;

  // control[0]: writes handed over, control[1]: writes done (both counts, never reset).
  var control = null;
  var headers = null; // per slot: descriptor, length, error number
  var positions = null; // per slot: the file position
  var data = null;
  var writer = null;
  var handedOver = 0;
  var reclaimed = 0; // writes done whose result has been read here
  var lastWrite = new Map(); // descriptor -> the count of the last write handed over for it
  var failure = new Map(); // descriptor -> the error of a write, until reported
  var regular = new Map(); // descriptor -> whether it is a regular file

  var original = {};
  Object.keys(nodeFs).forEach(function (name) {
    if (/Sync$/.test(name) && typeof nodeFs[name] === 'function') original[name] = nodeFs[name];
  });

  function start() {
    control = new Int32Array(new SharedArrayBuffer(8));
    var headerBuffer = new SharedArrayBuffer(12 * slotCount);
    var positionBuffer = new SharedArrayBuffer(8 * slotCount);
    var dataBuffer = new SharedArrayBuffer(slotBytes * slotCount);
    headers = new Int32Array(headerBuffer);
    positions = new Float64Array(positionBuffer);
    data = new Uint8Array(dataBuffer);
    writer = new threads.Worker('(' + writerThread.toString() + ')()', {
      eval: true,
      workerData: {
        pelundo3Writer: true,
        control: control.buffer,
        headers: headerBuffer,
        positions: positionBuffer,
        data: dataBuffer,
        slotBytes: slotBytes,
        slotCount: slotCount,
        flushBytes: flushBytes,
      },
    });
    writer.unref();
  }

  // The writer thread: writes each slot in turn, flushes each file every flushBytes.
  function writerThread() {
    var share = require('worker_threads').workerData;
    var fs = require('fs');
    var errnos = require('os').constants.errno;
    var control = new Int32Array(share.control);
    var headers = new Int32Array(share.headers);
    var positions = new Float64Array(share.positions);
    var data = new Uint8Array(share.data);
    var unflushed = new Map();
    for (var next = 0;; ++next) {
      while (Atomics.load(control, 0) === next) Atomics.wait(control, 0, next);
      var slot = next % share.slotCount;
      var fd = headers[3 * slot], length = headers[3 * slot + 1];
      var position = positions[slot];
      var bytes = data.subarray(slot * share.slotBytes, slot * share.slotBytes + length);
      var error = 0;
      try {
        for (var done = 0; done < length;) {
          var count = fs.writeSync(fd, bytes, done, length - done, position + done);
          if (count <= 0) throw Object.assign(new Error('no space'), {code: 'ENOSPC'});
          done += count;
        }
        var pending = (unflushed.get(fd) || 0) + length;
        if (pending >= share.flushBytes) {
          fs.fdatasyncSync(fd);
          pending = 0;
        }
        unflushed.set(fd, pending);
      } catch (e) {
        error = errnos[e.code] || errnos.EIO;
        unflushed.delete(fd);
      }
      headers[3 * slot + 2] = error;
      Atomics.store(control, 1, next + 1);
      Atomics.notify(control, 1);
    }
  }

  function codeOf(number) {
    for (var code in errnos)
      if (errnos[code] === number) return code;
    return 'EIO';
  }

  // Reads the results of the writes done, oldest first, waiting until `count` are done.
  function reclaimUntil(count) {
    while (reclaimed < count) {
      var done = Atomics.load(control, 1);
      if (done === reclaimed) {
        Atomics.wait(control, 1, done);
        continue;
      }
      for (; reclaimed < done; ++reclaimed) {
        var slot = reclaimed % slotCount;
        var error = headers[3 * slot + 2];
        if (error !== 0 && !failure.has(headers[3 * slot])) failure.set(headers[3 * slot], error);
      }
    }
  }

  function drain(fd) {
    var last = lastWrite.get(fd);
    if (last === undefined) return;
    reclaimUntil(last);
    lastWrite.delete(fd);
  }

  function drainAll() {
    if (handedOver > reclaimed) reclaimUntil(handedOver);
    lastWrite.clear();
  }

  // A failure of an earlier write on fd, reported once.
  function reportFailure(fd) {
    var error = failure.get(fd);
    if (error === undefined) return;
    failure.delete(fd);
    var code = codeOf(error);
    throw Object.assign(new Error(code + ': a write of this file failed'), {code: code, errno: -error});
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
    if (!writer) start();
    for (var done = 0; done < length;) {
      var piece = Math.min(slotBytes, length - done);
      if (handedOver - reclaimed >= slotCount) reclaimUntil(handedOver - slotCount + 1);
      var slot = handedOver % slotCount;
      data.set(source.subarray(done, done + piece), slot * slotBytes);
      headers[3 * slot] = fd;
      headers[3 * slot + 1] = piece;
      headers[3 * slot + 2] = 0;
      positions[slot] = position + done;
      ++handedOver;
      lastWrite.set(fd, handedOver);
      Atomics.store(control, 0, handedOver);
      Atomics.notify(control, 0);
      done += piece;
    }
  }

  nodeFs.writeSync = function (fd, buffer, offset, length, position) {
    if (typeof fd === 'number' && ArrayBuffer.isView(buffer) && typeof offset === 'number' &&
        typeof length === 'number' && typeof position === 'number' && length >= largeWriteBytes &&
        isRegular(fd)) {
      reportFailure(fd);
      var view = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
      handOver(fd, view, length, position);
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
      if (name === 'fsyncSync' || name === 'fdatasyncSync' || name === 'writevSync')
        reportFailure(fd);
      if (name === 'closeSync') {
        regular.delete(fd);
        failure.delete(fd);
      }
      return call.apply(nodeFs, arguments);
    };
  });

  // Nothing handed over is lost when the program ends without closing a file.
  process.on('exit', function () {
    if (writer) drainAll();
  });
})();
