// The page's speed in Debian's Chromium (headless) beside the native
// renderer, in one run:
//
//   node benchmarks/web-page.mjs [--rounds N]
//
// with the page built (scripts/build-web.sh), the native build in build/ and
// the browser tests' packages installed (tests/web/browser/run-tests.sh does
// that). On the recorded groove (tools/material, 8 bars at 96 bpm, seed 1:
// 22 s) and a 10-minute file (the groove 27 times over), HQ on:
//   - open and analyse: from handing the file to the page to the status that
//     says it is analysed (the analysis, its check render at the suggested
//     threshold and the waveforms), against quillanthorpe-render --analyse;
//   - render: from clicking "Download render" to the file being saved,
//     against quillanthorpe-render IN OUT;
//   - a threshold drag on the 10-minute file: the time a pointer move in
//     the notes lane takes to draw every note again in its new colour (the
//     handler draws them; headless Chromium's frames are no display's, so
//     the frame that shows them is not timed);
//   - the AudioWorklet: 60 s of the groove through the chain in an
//     OfflineAudioContext, as time per 128-frame render quantum against the
//     quantum's own 2.9 ms.
// Medians over the rounds.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as t from '../tests/web/support.mjs';
import * as b from '../tests/web/browser/browser.mjs';

const argument = (name, fallback) => { const i = process.argv.indexOf (name); return i < 0 ? fallback : Number (process.argv[i + 1]); };
const rounds = argument ('--rounds', 5);
const work = t.workFolder ('page-bench');
const median = (values) => { const s = [...values].sort ((x, y) => x - y); return s[Math.floor (s.length / 2)]; };

const groove = path.join (work, 'groove.wav');
execFileSync ('python3', [path.join (t.top, 'tools/material/groove.py'), groove, '--bars', '8', '--bpm', '96', '--seed', '1']);

// The groove's data chunk again and again: a 10-minute file.
function repeated (file, times, into)
{
    const bytes = fs.readFileSync (file);
    let at = 12;

    while (bytes.toString ('latin1', at, at + 4) !== 'data')
        at += 8 + bytes.readUInt32LE (at + 4);

    const head = Buffer.from (bytes.subarray (0, at + 8)), data = bytes.subarray (at + 8, at + 8 + bytes.readUInt32LE (at + 4));
    head.writeUInt32LE (data.length * times, at + 4);
    head.writeUInt32LE (head.length - 8 + data.length * times, 4);
    fs.writeFileSync (into, Buffer.concat ([head, ...Array (times).fill (data)]));
    return into;
}

const long = repeated (groove, 27, path.join (work, 'ten-minutes.wav'));

function nativeSeconds (args)
{
    const started = process.hrtime.bigint ();
    const result = spawnSync (t.renderer, [...args, '--quiet', '--force'], { cwd: work });

    if (result.status !== 0)
        throw new Error (String (result.stderr));

    return Number (process.hrtime.bigint () - started) / 1e9;
}

const server = await b.serveSite (t.top);
const proxy = await b.refusingProxy ();
const folder = path.join (work, 'downloads');
fs.mkdirSync (folder);
const browser = await b.launch ('chrome', proxy.port, folder);
const page = await b.watchedPage (browser);
await page.setViewport ({ width: 1280, height: 900 });
const saved = await b.downloads ('chrome', browser, page, folder);

async function pageSeconds (action)
{
    const started = process.hrtime.bigint ();
    await action ();
    return Number (process.hrtime.bigint () - started) / 1e9;
}

async function openAndAnalyse (file)
{
    await page.goto (server.address);
    await b.statusMatching (page, /is ready/);
    const input = await page.$ ('#file-input');
    return pageSeconds (async () =>
    {
        await input.uploadFile (file);
        await b.statusMatching (page, /^Analysed /, 600000);
    });
}

console.log (`Chromium ${await browser.version ()}; HQ on; medians of ${rounds} rounds`);
console.log ('| Work | Native renderer | Page in Chromium | Page / native |');
console.log ('|---|---|---|---|');

for (const [label, file] of [['groove (22 s)', groove], ['10-minute file', long]])
{
    const name = path.basename (file);
    const times = { nativeAnalyse: [], pageAnalyse: [], nativeRender: [], pageRender: [] };

    for (let round = 0; round < rounds; ++round)
    {
        times.nativeAnalyse.push (nativeSeconds ([name, '--analyse', '--json', 'report.json']));
        times.pageAnalyse.push (await openAndAnalyse (file));
        times.nativeRender.push (nativeSeconds ([name, 'out.wav']));
        times.pageRender.push (await pageSeconds (() => saved.save ('#download-render')));
    }

    for (const [work, nativeTimes, pageTimes] of [['open and analyse', times.nativeAnalyse, times.pageAnalyse],
                                                  ['render to WAV', times.nativeRender, times.pageRender]])
    {
        const n = median (nativeTimes), p = median (pageTimes);
        console.log (`| ${label}: ${work} | ${n.toFixed (3)} s | ${p.toFixed (3)} s | ${(p / n).toFixed (2)} |`);
    }
}

// The 10-minute file is open: drags in the notes lane.
const drag = await page.evaluate (async (count) =>
{
    const canvas = document.getElementById ('plot'), box = canvas.getBoundingClientRect ();
    const handler = [];
    const at = (y) => ({ clientX: box.left + box.width / 2, clientY: box.top + y * box.height, pointerId: 1, bubbles: true });
    canvas.setPointerCapture = () => {};
    canvas.dispatchEvent (new PointerEvent ('pointerdown', at (0.35)));

    for (let i = 0; i < count; ++i)
    {
        await new Promise ((resolve) => setTimeout (resolve, 5));
        const started = performance.now ();
        canvas.dispatchEvent (new PointerEvent ('pointermove', at (0.3 + 0.2 * (i % 20) / 20)));
        handler.push (performance.now () - started);
    }

    canvas.dispatchEvent (new PointerEvent ('pointerup', at (0.35)));
    const sorted = [...handler].sort ((x, y) => x - y);
    return { median: sorted[Math.floor (count / 2)], worst: sorted[count - 1] };
}, 60);
const notes = JSON.parse (fs.readFileSync (path.join (work, 'report.json'), 'utf8')).hits.length;
console.log (`\nthreshold drag, ${notes} notes: every note redrawn in ${drag.median.toFixed (2)} ms (median; worst ${drag.worst.toFixed (2)} ms)`);

// The AudioWorklet over 60 s of the groove, HQ on.
nativeSeconds (['groove.wav', 'input.wav', '--bypass', '--float']);
const input = t.floatWavChannels (path.join (work, 'input.wav')).map ((c) => b.base64 (c));

const quantum = [];

for (let round = 0; round < rounds; ++round)
{
    quantum.push (await page.evaluate (async (encoded) =>
    {
        const decode = (text) => new Float32Array (Uint8Array.from (atob (text), (c) => c.charCodeAt (0)).buffer);
        const { renderOffline } = await import (new URL ('player.js', location.href));
        const wasmBytes = await (await fetch ('quillanthorpe-engine.wasm')).arrayBuffer ();
        const frames = 60 * 44100;
        const channels = encoded.map (decode).map ((c) => { const long = new Float32Array (frames); for (let i = 0; i < frames; i += c.length) long.set (c.subarray (0, Math.min (c.length, frames - i)), i); return long; });
        const started = performance.now ();
        await renderOffline ({ wasmBytes, channels, sampleRate: 44100, given: { gateThr: -20 } });
        return (performance.now () - started) / (frames / 128);
    }, input));
}

const perQuantum = median (quantum), budget = 128 / 44100 * 1000;
console.log (`AudioWorklet, HQ on, stereo 44.1 kHz: ${(perQuantum * 1000).toFixed (1)} µs per 128-frame quantum `
             + `(${(perQuantum / budget * 100).toFixed (2)} % of its ${budget.toFixed (2)} ms), OfflineAudioContext's own work included`);

if (page.problems.length > 0)
    console.log ('page problems:', page.problems);

await browser.close ();
await server.stop ();
proxy.close ();
