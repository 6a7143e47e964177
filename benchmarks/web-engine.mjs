// The web engine's speed beside the native build's, in one run (Node):
//
//   node benchmarks/web-engine.mjs [--rounds N]
//
// with QUILLANTHORPE_BUILD and QUILLANTHORPE_WEB naming the builds (default
// build/ and build-web/engine/). On the recorded groove (tools/material,
// 8 bars at 96 bpm, seed 1: 22 s of Debian's hydrogen-drumkits samples),
// HQ on:
//   - a render to a WAV file: quillanthorpe-render (a process of its own,
//     reading and writing files) against the engine (opening, rendering and
//     writing through the same files); and the analysis (--analyse --json);
//   - the live chain, 128 frames a block (the Web Audio render quantum):
//     each block's time through the engine's JavaScript API against the
//     plug-in's processBlock natively (tests/web/quillanthorpe-live-reference).
// Medians over the rounds; the live blocks' median and worst.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as t from '../tests/web/support.mjs';

const argument = (name, fallback) => { const i = process.argv.indexOf (name); return i < 0 ? fallback : Number (process.argv[i + 1]); };
const rounds = argument ('--rounds', 7);
const work = t.workFolder ('bench');
const groove = path.join (work, 'groove.wav');
execFileSync ('python3', [path.join (t.top, 'tools/material/groove.py'), groove, '--bars', '8', '--bpm', '96', '--seed', '1']);
const engine = await t.engine ();

const median = (values) => { const s = [...values].sort ((a, b) => a - b); return s[Math.floor (s.length / 2)]; };
const seconds = (action) => { const started = process.hrtime.bigint (); action (); return Number (process.hrtime.bigint () - started) / 1e9; };

function webJob (options)
{
    const sinks = (options.outputs || []).map ((o) => ({ ...o, sink: new t.FileSink (path.join (work, o.fileName)) }));
    const file = engine.open (t.fileSource (groove), 'groove.wav');
    const job = file.job ({ ...options, outputs: sinks });
    while (job.step (1 << 20) < 1);
    const report = options.analyse ? job.report () : '';
    job.destroy ();
    file.close ();
    sinks.forEach ((o) => o.sink.close ());
    return report;
}

const cases = [
    ['render to a WAV file', ['out.wav'], { outputs: [{ which: 'mix', fileName: 'web-out.wav' }] }],
    ['render with the stems', ['out.wav', '--stems', 'stems'], {
        outputs: [{ which: 'mix', fileName: 'web-out.wav' }, { which: 'mix', fileName: 'web-mix.wav' },
                  { which: 'pops', fileName: 'web-pops.wav' }, { which: 'ghosts', fileName: 'web-ghosts.wav' }] }],
    ['analysis (--analyse --json)', ['--analyse', '--json', 'report.json'], { analyse: true }],
];

const audioSeconds = engine.open (t.fileSource (groove), 'g').frames / 44100;
console.log (`material: ${audioSeconds.toFixed (1)} s of stereo 44.1 kHz, HQ on; medians of ${rounds} rounds`);
console.log ('| Work | Native renderer | WebAssembly engine | Engine speed / native |');
console.log ('|---|---|---|---|');

for (const [label, args, options] of cases)
{
    const native = [], web = [];

    for (let round = 0; round < rounds; ++round)
    {
        native.push (seconds (() => t.native (['groove.wav', ...args, '--quiet', '--force'], work)));
        web.push (seconds (() => webJob (options)));
    }

    const n = median (native), w = median (web);
    console.log (`| ${label} | ${(n * 1000).toFixed (0)} ms (${(audioSeconds / n).toFixed (0)}x real time) | `
                 + `${(w * 1000).toFixed (0)} ms (${(audioSeconds / w).toFixed (0)}x real time) | ${(n / w).toFixed (2)} |`);
}

// The live chain in 128-frame blocks.
t.native (['groove.wav', 'input.wav', '--bypass', '--float', '--quiet', '--force'], work);
const input = t.floatWavChannels (path.join (work, 'input.wav'));
const block = 128, frames = input[0].length;
const webTimes = [];

for (let round = 0; round < 3; ++round)
{
    const live = engine.live (44100, 2, block);
    const out = input.map (() => new Float32Array (block));

    for (let start = 0; start + block <= frames; start += block)
    {
        const ins = input.map ((c) => c.subarray (start, start + block));
        const started = process.hrtime.bigint ();
        live.process (ins, out);
        webTimes.push (Number (process.hrtime.bigint () - started));
    }

    live.destroy ();
}

fs.writeFileSync (path.join (work, 'none.txt'), '');
const nativeTimes = [];

for (let round = 0; round < 3; ++round)
{
    execFileSync (path.join (t.build, 'tests/web/quillanthorpe-live-reference'),
                  ['input.wav', 'none.txt', 'live.raw', `${block}`, 'times.txt'], { cwd: work });
    nativeTimes.push (...fs.readFileSync (path.join (work, 'times.txt'), 'utf8').trim ().split ('\n').map (Number));
}

const budget = block / 44100 * 1e9;
const line = (label, times) => console.log (`| ${label} | ${(median (times) / 1000).toFixed (1)} µs | ${(Math.max (...times) / 1000).toFixed (1)} µs | `
                                             + `${(100 * median (times) / budget).toFixed (2)} % |`);
console.log ('\n| 128-frame block, stereo, HQ on | Median | Worst | Median share of the block\'s 2.9 ms |');
console.log ('|---|---|---|---|');
line ('plug-in processBlock, native', nativeTimes);
line ('engine live chain (with both stems), WebAssembly', webTimes);
fs.rmSync (work, { recursive: true });
