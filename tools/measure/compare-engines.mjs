// Two builds of the web engine against each other (tools/measure/compare-builds.sh):
// the same renders (the mix and both stems, at the input's depth and as float
// WAV, in five settings), the analysis report, and the live chain in
// 128-frame blocks with settings changed between them, listening to the mix
// and each stem, from each engine in turn, byte for byte.
//
//   node tools/measure/compare-engines.mjs OLD_WEB NEW_WEB INPUT.wav...
import fs from 'node:fs';
import path from 'node:path';

const [oldWeb, newWeb, ...inputs] = process.argv.slice (2);

async function load (web)
{
    const api = await import (path.join (web, 'engine/quillanthorpe.js'));
    const engine = await api.loadEngine ({ wasmBinary: fs.readFileSync (path.join (web, 'engine/quillanthorpe-engine.wasm')) });
    return { api, engine };
}

const settings = [
    {}, { gateThr: -24, gateRel: 40, mixGhosts: 0.3, trimInput: -3, trimOut: 2 },
    { hq: 0, clipOutput: 0, mixPops: 0.5 }, { mixPops: 1, mixGhosts: 1, hq: 0, clipOutput: 0 }, { bypassed: 1 },
];

// Everything one engine makes of one input.
async function outputs ({ api, engine }, input)
{
    const bytes = new Uint8Array (fs.readFileSync (input));
    const made = [];

    for (const values of settings)
    {
        for (const [name, float] of [['out.wav', false], ['float.wav', true]])
        {
            const file = engine.open (bytes, path.basename (input));
            const sinks = ['mix', 'pops', 'ghosts'].map (() => new api.MemorySink ());
            const job = file.job ({ values, analyse: true, outputs: ['mix', 'pops', 'ghosts'].map ((which, i) => ({ which, sink: sinks[i], fileName: name, float })) });
            await job.run ();
            made.push (...sinks.map ((sink) => sink.bytes ()), new TextEncoder ().encode (job.report ()));
            job.destroy ();
            file.close ();
        }
    }

    // The live chain: the file's samples in 128-frame blocks.
    const file = engine.open (bytes, path.basename (input));
    const channels = file.decode (0, file.frames);
    file.close ();

    for (const listening of ['mix', 'pops', 'ghosts'])
    {
        const live = engine.live (44100, channels.length, 128);
        live.listen (listening);
        const output = channels.map ((c) => new Float32Array (c.length));

        for (let start = 0, block = 0; start < channels[0].length; start += 128, ++block)
        {
            if (block % 200 === 50)
                live.set ('gateThr', -20 - (block % 7));
            if (block % 300 === 100)
                live.set ('hq', block % 600 === 100 ? 0 : 1);

            const end = Math.min (start + 128, channels[0].length);
            live.process (channels.map ((c) => c.subarray (start, end)), output.map ((c) => c.subarray (start, end)));
        }

        live.destroy ();
        made.push (...output.map ((c) => new Uint8Array (c.buffer)));
    }

    return made;
}

let compared = 0;

const engines = [await load (oldWeb), await load (newWeb)];

for (const input of inputs)
{
    const [a, b] = [await outputs (engines[0], input), await outputs (engines[1], input)];

    a.forEach ((bytes, i) =>
    {
        if (bytes.length !== b[i].length || bytes.some ((x, j) => x !== b[i][j]))
            throw new Error (`compare-engines: output ${i} of ${input} differs`);

        ++compared;
    });
}

console.log (`compare-engines: the web engines: ${compared} outputs the same bytes`);
