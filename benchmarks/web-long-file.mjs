// A long file through the web engine, read and written in pieces (Node):
//
//   node benchmarks/web-long-file.mjs [--minutes 60] [--bits 16|24]
//
// Writes the recorded groove over and over as a stereo 44.1 kHz WAV file of
// that length (60 minutes: 635 MB at 16 bits, 953 MB at 24), then, reading
// it a piece at a time, analyses it and renders it with both stems, each
// output handed on in pieces (and dropped: only their sizes are kept).
// Prints the time each took and the engine's WebAssembly memory at its
// largest.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as t from '../tests/web/support.mjs';

const argument = (name, fallback) => { const i = process.argv.indexOf (name); return i < 0 ? fallback : Number (process.argv[i + 1]); };
const minutes = argument ('--minutes', 60), bits = argument ('--bits', 16);
const work = t.workFolder ('long');
const groove = path.join (work, 'groove.wav'), long = path.join (work, 'long.wav');
execFileSync ('python3', [path.join (t.top, 'tools/material/groove.py'), groove, '--bars', '8', '--bpm', '96', '--seed', '1']);
execFileSync ('python3', [path.join (t.top, 'tests/support/audio-files.py'), 'long', groove, long, `${minutes}`, `${bits}`]);
const engine = await t.engine ();
let largestMemory = engine.module.HEAPU8.length;

async function run (label, options)
{
    const file = engine.open (t.fileSource (long), 'long.wav');
    const sizes = (options.outputs || []).map (() => 0);
    const outputs = (options.outputs || []).map ((which, k) => ({
        which, fileName: `${which}.wav`, sink: new t.StreamingSink ({ onPiece: (piece) => { sizes[k] += piece.length; } }) }));
    const started = process.hrtime.bigint ();
    const job = file.job ({ ...options, outputs });

    while (job.step (1 << 20) < 1)
        largestMemory = Math.max (largestMemory, engine.module.HEAPU8.length);

    outputs.forEach ((o) => o.sink.parts ());
    const elapsed = Number (process.hrtime.bigint () - started) / 1e9;
    largestMemory = Math.max (largestMemory, engine.module.HEAPU8.length);
    const report = options.analyse ? JSON.parse (job.report ()) : null;
    job.destroy ();
    file.close ();
    const audio = (file.frames / file.sampleRate) / 60;
    console.log (`${label}: ${elapsed.toFixed (1)} s for ${audio.toFixed (1)} minutes`
                 + (report ? ` (${report.hits.length} notes, suggested threshold ${report.suggestedThresholdDb} dB)` : '')
                 + (sizes.length ? `; handed on ${sizes.map ((s) => `${(s / 1e6).toFixed (0)} MB`).join (', ')} after the heads` : ''));
}

console.log (`input: ${(fs.statSync (long).size / 1e6).toFixed (0)} MB (${bits}-bit), read in pieces`);
await run ('analysis with the gate check', { analyse: true });
await run ('render with both stems', { outputs: ['mix', 'pops', 'ghosts'] });
console.log (`WebAssembly memory at its largest: ${(largestMemory / 1048576).toFixed (0)} MB (the limit: 256 MB)`);
fs.rmSync (work, { recursive: true });
