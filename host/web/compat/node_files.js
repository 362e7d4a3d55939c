// Loaded before every node program of the WebAssembly build. The program writes at the file's
// own position; the runtime passes that position to node, whose positioned write fails with
// ESPIPE on what cannot seek (a FIFO, a terminal, a socket): such a write is made as a stream's,
// without a position, as the system's own write(2) does.
(function () {
  var nodeFs = require('fs');
  var positionedWrite = nodeFs.writeSync;
  nodeFs.writeSync = function (fd, buffer, offset, length, position) {
    try {
      return positionedWrite.call(nodeFs, fd, buffer, offset, length, position);
    } catch (error) {
      if (error.code !== 'ESPIPE' || position === null || position === undefined) throw error;
      return positionedWrite.call(nodeFs, fd, buffer, offset, length, null);
    }
  };
})();
