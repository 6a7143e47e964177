// What the engine's C++ calls on the JavaScript side: sources it reads from
// and sinks it writes to, kept by quillanthorpe.js under a number.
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
});
