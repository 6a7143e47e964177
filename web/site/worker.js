// The page's worker: the engine, the open file, and every job over it
// (analysis, renders, downloads, playback audio), one at a time, so that the
// page stays responsive however long the file. The file is read with
// FileReaderSync a megabyte at a time, never whole; outputs are handed on in
// pieces into a Blob.
//
// Messages in: { id, type, ...arguments }; out: { id, type: 'progress', share },
// { id, type: 'done', result } or { id, type: 'error', message, refused }.
import { loadEngine, EngineError, StreamingSink } from './quillanthorpe.js';

let engine = null, file = null;
const aborts = new Map (), cancelledEarly = new Set ();
let queue = Promise.resolve ();

const mimeTypes = { wav: 'audio/wav', aif: 'audio/aiff', aiff: 'audio/aiff', flac: 'audio/flac' };

// A job to the end, its progress posted, stopping when cancelled.
async function runJob (id, options)
{
    const controller = new AbortController ();
    aborts.set (id, controller);

    if (cancelledEarly.delete (id))
        controller.abort ();

    try
    {
        const job = file.job (options);

        try
        {
            await job.run ({ signal: controller.signal, framesPerStep: 1 << 17,
                             onProgress: (share) => postMessage ({ id, type: 'progress', share }) });
            return job;
        }
        catch (e)
        {
            job.destroy ();
            throw e;
        }
    }
    finally
    {
        aborts.delete (id);
    }
}

function overviewOf (job)
{
    const overview = job.overview ();
    const buffers = [];

    for (const signal of Object.values (overview))
        buffers.push (signal.min.buffer, signal.max.buffer);

    return { overview, transfer: buffers };
}

const handlers = {
    async init ()
    {
        engine = await loadEngine ();
        return { result: engine.description };
    },

    async open ({ blob, name })
    {
        if (file)
            file.close ();

        file = null;
        file = engine.open (blob, name);
        const { sampleRate, numChannels, frames, bitsPerSample, isFloat } = file;
        return { result: { name, sampleRate, numChannels, frames, bitsPerSample, isFloat } };
    },

    // The renderer's --analyse: notes, split, suggestion, and the gate's
    // verdicts from a render at the suggested threshold, with the waveforms.
    async analyse ({ id, given, bucket })
    {
        const job = await runJob (id, { values: given, analyse: true, overview: bucket });
        const { overview, transfer } = overviewOf (job);
        const result = { report: job.report (), text: job.reportText (), thresholdDb: job.thresholdDb, overview };
        job.destroy ();
        return { result, transfer };
    },

    // Pops and Ghosts again at these settings: the waveforms only.
    async render ({ id, given, bucket })
    {
        const job = await runJob (id, { values: given, overview: bucket });
        const { overview, transfer } = overviewOf (job);
        job.destroy ();
        return { result: { overview }, transfer };
    },

    // A file to download: the mix or a stem, as the renderer writes it.
    async download ({ id, given, which, fileName, asFloat })
    {
        const sink = new StreamingSink ();
        const job = await runJob (id, { values: given, outputs: [{ which, sink, fileName, float: asFloat }] });
        job.destroy ();
        const extension = fileName.split ('.').pop ().toLowerCase ();
        return { result: new Blob (sink.parts (), { type: mimeTypes[extension] || 'application/octet-stream' }) };
    },

    // The renderer's --analyse --json with these settings.
    async report ({ id, given })
    {
        const job = await runJob (id, { values: given, analyse: true });
        const result = new Blob ([job.report ()], { type: 'application/json' });
        job.destroy ();
        return { result };
    },

    async preset ({ given, kind })
    {
        const bytes = engine.presetBytes (given, kind);
        return { result: new Blob ([bytes], { type: 'application/octet-stream' }) };
    },

    // Decoded audio for playback, a Float32Array per channel.
    async decode ({ start, frames })
    {
        const channels = file.decode (start, frames);
        return { result: channels, transfer: channels.map ((c) => c.buffer) };
    },
};

onmessage = ({ data }) =>
{
    if (data.type === 'cancel')
    {
        if (aborts.has (data.target))
            aborts.get (data.target).abort ();
        else
            cancelledEarly.add (data.target);

        return;
    }

    // One at a time: every job reads the one open file from its start.
    queue = queue.then (async () =>
    {
        try
        {
            const { result, transfer = [] } = await handlers[data.type] (data);
            postMessage ({ id: data.id, type: 'done', result }, transfer);
        }
        catch (e)
        {
            const refused = e instanceof EngineError;
            const cancelled = e.name === 'AbortError';
            postMessage ({ id: data.id, type: 'error', message: refused || cancelled ? e.message : String (e.stack || e),
                           refused, cancelled });
        }
    });
};
