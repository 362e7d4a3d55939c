// A library of the node programs' runtime: fsync(2) on a file of the real file system reaches
// node's fsync, where the runtime's own does nothing for such a file. So a file saved whole is
// on the disk before it is renamed into place, as natively, and a failure the disk reports
// (or a write that failed earlier) fails the save instead of going unseen.
mergeInto(LibraryManager.library, {
  fd_sync__sig: 'ii',
  fd_sync__deps: ['$SYSCALLS', '$FS', '$ERRNO_CODES'],
  fd_sync: function (fd) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (stream.stream_ops)
        return stream.stream_ops.fsync ? -stream.stream_ops.fsync(stream) : 0;
      require('fs').fsyncSync(stream.nfd);
      return 0;
    } catch (e) {
      if (e instanceof FS.ErrnoError) return e.errno;
      if (e.code && ERRNO_CODES[e.code]) return ERRNO_CODES[e.code];
      throw e;
    }
  },
});
