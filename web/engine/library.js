// What the engine's C++ calls on the JavaScript side: sources it reads from
// and sinks it writes to, kept by quillanthorpe.js under a number.
//
// The engine is built without a file system (FILESYSTEM=0), and emscripten's
// stand-ins for the system calls that name a file then answer as if they had
// succeeded, with no file behind them. libsndfile, given bytes it does not
// recognise, looks for a Sound Designer II resource fork beside the input by
// name: it "found" one, read the input's own bytes as that fork and refused
// the file with "bad resource fork" where the native renderer says it is no
// audio file it reads. Here the calls that name a file answer as a system
// without it does: -44, no such file (ENOENT in emscripten's numbering). The
// functions are copied into the engine's loader as text, so the number is
// written in each.

mergeInto (LibraryManager.library, {
    quillanthorpe_source_size: function (source) {
        return Module.quillanthorpeIO.sourceSize (source);
    },
    quillanthorpe_source_read: function (source, offset, destination, length) {
        return Module.quillanthorpeIO.read (source, offset, destination, length);
    },
    quillanthorpe_sink_write: function (sink, offset, data, length) {
        return Module.quillanthorpeIO.write (sink, offset, data, length);
    },

    __syscall_open: function (path, flags, varargs) { return -44; },
    __syscall_stat64: function (path, buf) { return -44; },
    __syscall_fstatat64: function (dirfd, path, buf, flags) { return -44; },
    __syscall_faccessat: function (dirfd, path, amode, flags) { return -44; },
    __syscall_unlink: function (path) { return -44; },
    __syscall_rmdir: function (path) { return -44; },
});
