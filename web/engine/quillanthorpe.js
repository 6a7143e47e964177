// Quillanthorpe's web engine: the plug-in's processing chain and the
// renderer's analysis and audio files, in WebAssembly. The same bits as the
// plug-in and quillanthorpe-render.
//
//   import { loadEngine } from './quillanthorpe.js';
//   const engine = await loadEngine ();                 // or { wasmBinary }
//   const file = engine.open (blobOrBytes, 'drums.wav'); // throws EngineError with the renderer's line
//   const job = file.job ({ values: { gateThr: -24 }, analyse: true,
//                           outputs: [{ which: 'pops', sink: new MemorySink (), fileName: 'pops.wav' }] });
//   await job.run ({ onProgress: (share) => ..., signal });
//   JSON.parse (job.report ());
//
// It runs in a page, a Web Worker (where a File or Blob is read in pieces
// with FileReaderSync, never whole), an AudioWorklet (loadEngineSync with a
// compiled WebAssembly.Module) and Node (hand it the .wasm as wasmBinary).
import createEngineModule from './quillanthorpe-engine.js';

/** A file the renderer would refuse, or a job that failed: the message is
    the renderer's one line, without its "quillanthorpe-render: error: ". */
export class EngineError extends Error
{
    constructor (message)
    {
        super (message);
        this.name = 'EngineError';
    }
}

/** Makes the engine. options.wasmBinary: the .wasm's bytes (Node, or a
    page that has them); otherwise it is fetched beside this module. */
export async function loadEngine (options = {})
{
    const module = await createEngineModule ({ ...options });
    return new Engine (module);
}

/** Makes the engine at once from a compiled WebAssembly.Module: for an
    AudioWorkletProcessor, which can neither fetch nor wait. */
export function loadEngineSync (wasmModule)
{
    // Nor has it a performance clock, which JUCE's start-up reads: the
    // engine's output never depends on the time, so Date's will do.
    if (typeof globalThis.performance === 'undefined')
        globalThis.performance = { now: () => Date.now () };

    const module = {
        // An AudioWorkletGlobalScope has no URL class: the default, which
        // makes the .wasm's address with one, must not run.
        locateFile: (name) => name,
        instantiateWasm (imports, receive)
        {
            const instance = new WebAssembly.Instance (wasmModule, imports);
            receive (instance);
            return instance.exports;
        },
    };
    createEngineModule (module);
    return new Engine (module);
}

// ---------------------------------------------------------------------------
// Sources: what the engine reads files from, a piece at a time.

/** Bytes in memory (Uint8Array, ArrayBuffer or Node's Buffer). */
class BytesSource
{
    constructor (bytes) { this.bytes = bytes instanceof Uint8Array ? bytes : new Uint8Array (bytes); }
    get size () { return this.bytes.length; }
    read (offset, length) { return this.bytes.subarray (offset, offset + length); }
}

/** A Blob or File, read with FileReaderSync (Web Workers only) in pieces of
    eight megabytes, so that the many small reads of a decoder cost one read
    each piece (in Chromium a read of one megabyte costs three times as much
    a byte as one of eight). */
class BlobSource
{
    constructor (blob)
    {
        this.blob = blob;
        this.reader = new FileReaderSync ();
        this.cacheStart = 0;
        this.cache = new Uint8Array (0);
    }

    get size () { return this.blob.size; }

    read (offset, length)
    {
        if (offset < this.cacheStart || offset + length > this.cacheStart + this.cache.length)
        {
            const end = Math.min (this.blob.size, offset + Math.max (length, 1 << 23));
            this.cache = new Uint8Array (this.reader.readAsArrayBuffer (this.blob.slice (offset, end)));
            this.cacheStart = offset;
        }

        const from = offset - this.cacheStart;
        return this.cache.subarray (from, from + length);
    }
}

function sourceFor (input)
{
    if (typeof input.read === 'function' && typeof input.size === 'number')
        return input;   // { size, read (offset, length) → Uint8Array }: a reader of the caller's own

    if (typeof Blob !== 'undefined' && input instanceof Blob)
        return new BlobSource (input);

    return new BytesSource (input);
}

// ---------------------------------------------------------------------------
// Sinks: what the engine writes files into. write (offset, bytes) gets the
// file's bytes as the writer makes them: mostly appended, the header written
// again at the start when the file is complete.

/** The whole file in memory; bytes () gives it. */
export class MemorySink
{
    constructor () { this.buffer = new Uint8Array (1 << 16); this.length = 0; }

    write (offset, bytes)
    {
        const end = offset + bytes.length;

        if (end > this.buffer.length)
        {
            const grown = new Uint8Array (Math.max (end, this.buffer.length * 2));
            grown.set (this.buffer.subarray (0, this.length));
            this.buffer = grown;
        }

        this.buffer.set (bytes, offset);
        this.length = Math.max (this.length, end);
    }

    bytes () { return this.buffer.slice (0, this.length); }
}

/** A file handed on in pieces as it is written: everything past the first
    headBytes goes out in pieces of pieceBytes (to onPiece, or kept as Blob
    parts), the head is kept to be written again; parts () gives the file's
    pieces in order once the writer is done. Memory stays at the head, the
    piece being filled and the pieces not yet handed on. */
export class StreamingSink
{
    constructor ({ headBytes = 1 << 16, pieceBytes = 1 << 20, onPiece = null } = {})
    {
        this.head = new Uint8Array (headBytes);
        this.headLength = 0;
        this.pieces = [];
        this.filling = new Uint8Array (pieceBytes);
        this.filled = 0;
        this.end = headBytes;   // the bytes taken past the head end here
        this.onPiece = onPiece;
    }

    write (offset, bytes)
    {
        let at = offset, data = bytes;

        if (at < this.head.length)
        {
            const inHead = Math.min (data.length, this.head.length - at);
            this.head.set (data.subarray (0, inHead), at);
            this.headLength = Math.max (this.headLength, at + inHead);
            at += inHead;
            data = data.subarray (inHead);
        }

        if (data.length === 0)
            return;

        if (at !== this.end)
            throw new EngineError ('a file written out of order past its head');

        this.end += data.length;

        while (data.length > 0)
        {
            const taken = Math.min (data.length, this.filling.length - this.filled);
            this.filling.set (data.subarray (0, taken), this.filled);
            this.filled += taken;
            data = data.subarray (taken);

            if (this.filled === this.filling.length)
                this.handOn ();
        }
    }

    handOn ()
    {
        const piece = this.filling.slice (0, this.filled);
        this.filled = 0;

        if (this.onPiece)
            this.onPiece (piece);
        else
            this.pieces.push (piece);
    }

    /** Once the writer is done: the file's pieces, head first (without those
        handed on already). */
    parts ()
    {
        if (this.filled > 0)
            this.handOn ();

        return [this.head.subarray (0, this.headLength), ...this.pieces];
    }
}

// ---------------------------------------------------------------------------

const which = { mix: 0, pops: 1, ghosts: 2 };

export class Engine
{
    constructor (module)
    {
        this.module = module;
        this.sources = new Map ();
        this.sinks = new Map ();
        this.nextId = 1;
        module.quillanthorpeIO = {
            sourceSize: (id) => this.sources.get (id).size,
            read: (id, offset, destination, length) =>
            {
                const bytes = this.sources.get (id).read (offset, length);
                this.module.HEAPU8.set (bytes, destination);
                return bytes.length;
            },
            write: (id, offset, data, length) =>
            {
                try
                {
                    this.sinks.get (id).write (offset, this.module.HEAPU8.slice (data, data + length));
                    return length;
                }
                catch (e)
                {
                    this.lastSinkError = e;
                    return -1;
                }
            },
        };
        this.description = JSON.parse (this.text (module._qt_describe ()));
        this.parameters = this.description.parameters;
        this.presets = this.description.presets;
    }

    text (pointer) { return this.module.UTF8ToString (pointer); }

    /** The index of a parameter by its ID. */
    indexOf (id)
    {
        const index = this.parameters.findIndex ((p) => p.id === id);

        if (index < 0)
            throw new EngineError (`no parameter "${id}"`);

        return index;
    }

    /** What a parameter holds once a host sets it to value (its own unit). */
    hostValue (id, value) { return this.module._qt_host_value (this.indexOf (id), value); }

    /** The nine values, in order: the defaults with those given ({ gateThr:
        -24, hq: 0, ... } in their own units; switches 0 or 1) in their place.
        A name that is no parameter's ID is refused. */
    values (given = {})
    {
        for (const id of Object.keys (given))
            this.indexOf (id);

        return this.parameters.map ((p) => (given[p.id] !== undefined ? Number (given[p.id]) : p.default));
    }

    withFloats (numbers, action)
    {
        const pointer = this.module._malloc (4 * numbers.length);

        try
        {
            this.module.HEAPF32.set (numbers, pointer / 4);
            return action (pointer);
        }
        finally
        {
            this.module._free (pointer);
        }
    }

    withText (text, action)
    {
        const length = this.module.lengthBytesUTF8 (text) + 1;
        const pointer = this.module._malloc (length);

        try
        {
            this.module.stringToUTF8 (text, pointer, length);
            return action (pointer);
        }
        finally
        {
            this.module._free (pointer);
        }
    }

    addSource (source) { const id = this.nextId++; this.sources.set (id, source); return id; }
    addSink (sink) { const id = this.nextId++; this.sinks.set (id, sink); return id; }

    /** Opens an audio file from its bytes, a Blob or File (in a worker), or
        a reader { size, read (offset, length) }. Throws an EngineError with
        the renderer's line when the renderer would refuse the file. */
    open (input, name)
    {
        const id = this.addSource (sourceFor (input));
        const handle = this.withText (name, (text) => this.module._qt_file_open (id, text));

        if (handle === 0)
        {
            this.sources.delete (id);
            throw new EngineError (this.text (this.module._qt_last_error ()));
        }

        return new AudioFile (this, handle, id, name);
    }

    /** The settings as a preset file: 'renderer' (the plug-in's state chunk,
        as quillanthorpe-render --save-preset writes it) or 'vst3' (a
        .vstpreset file VST 3 hosts load). */
    presetBytes (given, kind = 'renderer')
    {
        const sink = new MemorySink ();
        const id = this.addSink (sink);

        try
        {
            const written = this.withFloats (this.values (given),
                                             (values) => this.module._qt_preset_write (values, kind === 'vst3' ? 1 : 0, id));

            if (written < 0)
                throw new EngineError ('cannot write the preset');

            return sink.bytes ();
        }
        finally
        {
            this.sinks.delete (id);
        }
    }

    /** The chain for playback: blocks of up to maxBlockSize frames. */
    live (sampleRate, numChannels, maxBlockSize = 128)
    {
        return new LiveChain (this, sampleRate, numChannels, maxBlockSize);
    }
}

export class AudioFile
{
    constructor (engine, handle, sourceId, name)
    {
        this.engine = engine;
        this.handle = handle;
        this.sourceId = sourceId;
        this.name = name;
        const info = (what) => engine.module._qt_file_info (handle, what);
        this.sampleRate = info (0);
        this.numChannels = info (1);
        this.frames = info (2);
        this.bitsPerSample = info (3);
        this.isFloat = info (4) === 1;
    }

    /** A job over the whole file (one at a time): options.values (their own
        units), blockSize (512), analyse (--analyse: the report), autoThreshold
        (--threshold auto), outputs: [{ which: 'mix' | 'pops' | 'ghosts',
        sink, fileName ('render.wav', '.flac', ...), float }], overview (the
        frames a waveform bucket spans: see Job.overview). */
    job ({ values = {}, blockSize = 512, analyse = false, autoThreshold = false, outputs = [], overview = 0 } = {})
    {
        const engine = this.engine, module = engine.module;
        const flags = (analyse ? 1 : 0) | (autoThreshold ? 2 : 0);
        const handle = engine.withFloats (engine.values (values),
                                          (pointer) => module._qt_job_create (this.handle, pointer, blockSize, flags));

        if (handle === 0)
            throw new EngineError (engine.text (module._qt_last_error ()));

        const sinkIds = outputs.map ((output) =>
        {
            const id = engine.addSink (output.sink);
            engine.withText (output.fileName,
                             (name) => module._qt_job_add_output (handle, which[output.which], id, name, output.float ? 1 : 0));
            return id;
        });

        if (overview > 0)
            module._qt_job_keep_overview (handle, overview);

        return new Job (engine, handle, sinkIds);
    }

    /** frames of decoded audio from startFrame, the samples the renderer
        reads: a Float32Array per channel (shorter at the end of the file). */
    decode (startFrame, frames)
    {
        const module = this.engine.module;
        const pointer = module._malloc (4 * frames * this.numChannels);

        try
        {
            const got = module._qt_file_decode (this.handle, startFrame, frames, pointer);

            if (got < 0)
                throw new EngineError (this.engine.text (module._qt_last_error ()));

            return Array.from ({ length: this.numChannels },
                               (_, c) => module.HEAPF32.slice (pointer / 4 + c * frames, pointer / 4 + c * frames + got));
        }
        finally
        {
            module._free (pointer);
        }
    }

    close ()
    {
        if (this.handle)
            this.engine.module._qt_file_close (this.handle);

        this.engine.sources.delete (this.sourceId);
        this.handle = 0;
    }
}

// A message to itself: unlike setTimeout, which browsers hold back by 4 ms
// once nested, it comes back as soon as the queue before it is done.
function yieldToEventLoop ()
{
    if (typeof MessageChannel === 'undefined')
        return new Promise ((resolve) => setTimeout (resolve, 0));

    return new Promise ((resolve) =>
    {
        const channel = new MessageChannel ();
        channel.port1.onmessage = () => { channel.port1.close (); resolve (); };
        channel.port2.postMessage (null);
    });
}

export class Job
{
    constructor (engine, handle, sinkIds)
    {
        this.engine = engine;
        this.handle = handle;
        this.sinkIds = sinkIds;
        this.share = 0;
    }

    /** Up to maxFrames frames of work; the share of the work done (1 when
        done). Throws an EngineError with the renderer's line on a failure. */
    step (maxFrames = 65536)
    {
        const module = this.engine.module;
        this.share = module._qt_job_step (this.handle, maxFrames);

        if (this.share < 0)
            throw new EngineError (this.engine.text (module._qt_last_error ()));

        return this.share;
    }

    /** Steps to the end, yielding to the event loop between steps (so that a
        worker hears messages, and signal can stop it), reporting progress.
        Each step is sized to take about stepMilliseconds, starting from
        framesPerStep: short enough to answer at once, long enough that the
        yields cost little. */
    async run ({ onProgress = null, signal = null, framesPerStep = 65536, stepMilliseconds = 40 } = {})
    {
        let frames = framesPerStep;

        for (;;)
        {
            const started = performance.now ();

            if (this.step (frames) >= 1)
                break;

            const took = performance.now () - started;
            frames = Math.round (Math.min (Math.max (frames * stepMilliseconds / Math.max (took, 1), 4096), 1 << 22));

            if (onProgress)
                onProgress (this.share);

            await yieldToEventLoop ();

            if (signal && signal.aborted)
                throw new DOMException ('stopped', 'AbortError');
        }

        if (onProgress)
            onProgress (1);
    }

    /** After an analysing job: the renderer's report (--json) as text. */
    report () { return this.engine.text (this.engine.module._qt_job_report (this.handle)); }

    /** After an analysing job: the report as the renderer prints it. */
    reportText () { return this.engine.text (this.engine.module._qt_job_report_text (this.handle)); }

    /** With options.overview: the waveforms' buckets, each the smallest and
        largest sample over all channels: { input, pops, ghosts }, each
        { min, max } as Float32Array. */
    overview ()
    {
        const module = this.engine.module, size = module._qt_job_overview_size (this.handle);
        const copy = (which, maxima) =>
        {
            const at = module._qt_job_overview (this.handle, which, maxima) / 4;
            return module.HEAPF32.slice (at, at + size);
        };
        const both = (which) => ({ min: copy (which, 0), max: copy (which, 1) });
        return { input: both (0), pops: both (1), ghosts: both (2) };
    }

    /** The threshold the render ran with (the suggested one with
        autoThreshold), in dB. */
    get thresholdDb () { return this.engine.module._qt_job_threshold (this.handle); }

    destroy ()
    {
        if (this.handle)
            this.engine.module._qt_job_destroy (this.handle);

        for (const id of this.sinkIds)
            this.engine.sinks.delete (id);

        this.handle = 0;
    }
}

export class LiveChain
{
    constructor (engine, sampleRate, numChannels, maxBlockSize)
    {
        this.engine = engine;
        this.module = engine.module;
        this.numChannels = numChannels;
        this.maxBlockSize = maxBlockSize;
        this.handle = this.module._qt_live_create (sampleRate, numChannels, maxBlockSize);
    }

    /** Sets a parameter (by ID) as a host would, in its own unit. */
    set (id, value) { this.module._qt_live_set (this.handle, this.engine.indexOf (id), value); }

    /** 'mix', 'pops' or 'ghosts'. */
    listen (to) { this.module._qt_live_listen (this.handle, which[to]); }

    /** One block in place: inputs and outputs are arrays of Float32Array,
        one per channel, of the same length (at most maxBlockSize). */
    process (inputs, outputs)
    {
        const module = this.module, frames = inputs[0].length;

        for (let c = 0; c < this.numChannels; ++c)
            module.HEAPF32.set (inputs[Math.min (c, inputs.length - 1)], module._qt_live_input (this.handle, c) / 4);

        module._qt_live_process (this.handle, frames);

        for (let c = 0; c < outputs.length; ++c)
        {
            const at = module._qt_live_output (this.handle, Math.min (c, this.numChannels - 1)) / 4;
            outputs[c].set (module.HEAPF32.subarray (at, at + frames));
        }
    }

    /** The last block's level after Trim (dBFS) and whether the gate is open. */
    get keyDb () { return this.module._qt_live_key_db (this.handle); }
    get gateOpen () { return this.module._qt_live_gate_open (this.handle) === 1; }

    reset () { this.module._qt_live_reset (this.handle); }
    destroy () { this.module._qt_live_destroy (this.handle); this.handle = 0; }
}
