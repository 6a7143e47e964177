// Shared by the web engine's tests: where the builds are, the native renderer,
// the engine loaded from build-web/, files as sources and sinks, and the
// comparison of two outputs.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const top = path.resolve (path.dirname (fileURLToPath (import.meta.url)), '../..');
export const build = path.resolve (process.env.QUILLANTHORPE_BUILD || path.join (top, 'build'));
export const webBuild = path.resolve (process.env.QUILLANTHORPE_WEB || path.join (top, 'build-web/engine'));
export const renderer = path.join (build, 'tools/render/quillanthorpe-render');

const api = await import (path.join (webBuild, 'quillanthorpe.js'));
export const { loadEngine, MemorySink, StreamingSink, EngineError } = api;

export async function engine ()
{
    return loadEngine ({ wasmBinary: fs.readFileSync (path.join (webBuild, 'quillanthorpe-engine.wasm')) });
}

export function workFolder (name)
{
    return fs.mkdtempSync (path.join (os.tmpdir (), `quillanthorpe-web-${name}-`));
}

/** The native renderer: its exit status and what it printed. */
export function native (args, cwd)
{
    const result = spawnSync (renderer, args, { cwd, encoding: 'utf8' });
    return { status: result.status, output: (result.stdout + result.stderr).trim () };
}

/** The test material the build writes (tools/material/groove.py). */
export function material (name)
{
    return path.join (build, 'tests/material', name);
}

/** A file on disk as an engine source, read a piece at a time. */
export function fileSource (file)
{
    const fd = fs.openSync (file, 'r');
    return {
        size: fs.fstatSync (fd).size,
        read (offset, length)
        {
            const bytes = Buffer.alloc (length);
            return bytes.subarray (0, fs.readSync (fd, bytes, 0, length, offset));
        },
    };
}

/** A file on disk as an engine sink: each piece written at its offset. */
export class FileSink
{
    constructor (file) { this.fd = fs.openSync (file, 'w'); }
    write (offset, bytes) { fs.writeSync (this.fd, bytes, 0, bytes.length, offset); }
    close () { fs.closeSync (this.fd); }
}

/** Where a and b first differ (their lengths included), or -1. */
export function firstDifference (a, b)
{
    const length = Math.min (a.length, b.length);

    for (let i = 0; i < length; ++i)
        if (a[i] !== b[i])
            return i;

    return a.length === b.length ? -1 : length;
}

/** The renderer's options as the nine values the engine takes. */
export function valuesOf (options)
{
    const names = { '--threshold': 'gateThr', '--release': 'gateRel', '--pops': 'mixPops', '--ghosts': 'mixGhosts',
                    '--trim': 'trimInput', '--boost': 'trimOut', '--hq': 'hq', '--clip': 'clipOutput' };
    const values = {};

    for (let i = 0; i < options.length; ++i)
    {
        if (options[i] === '--bypass')
            values.bypassed = 1;
        else if (names[options[i]] && options[i + 1] !== 'auto')
        {
            const text = options[++i];
            values[names[options[i - 1]]] = text === 'on' ? 1 : text === 'off' ? 0 : Number (text);
        }
    }

    return values;
}

/** A float WAV file's samples as raw 32-bit floats, channel after channel
    (the live reference's layout): the data chunk of a file the renderer
    wrote with --float. */
export function floatWavChannels (file)
{
    const bytes = Buffer.isBuffer (file) ? file : fs.readFileSync (file);
    const channels = bytes.readUInt16LE (22);
    let at = 12;

    while (bytes.toString ('latin1', at, at + 4) !== 'data')
        at += 8 + bytes.readUInt32LE (at + 4);

    const frames = bytes.readUInt32LE (at + 4) / (4 * channels);
    const data = new Float32Array (bytes.buffer.slice (bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + frames * channels * 4));
    return Array.from ({ length: channels }, (_, c) => Float32Array.from ({ length: frames }, (__, i) => data[i * channels + c]));
}

export { execFileSync, fs, path };
