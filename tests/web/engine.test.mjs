// The web engine against the native renderer, in the same run: the same
// files (WAV, AIFF and JSON byte for byte, FLAC sample for sample), the same
// one-line messages for the files the renderer refuses, and the live chain
// in 128-frame blocks the same bits as the plug-in's processor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as t from './support.mjs';

const { fs, path } = t;
const engine = await t.engine ();
const work = t.workFolder ('engine');

// ---------------------------------------------------------------------------
// The engine run as quillanthorpe-render runs with these arguments (the
// ones the tests use): IN [OUT] [--stems DIR] [--analyse --json FILE]
// [--float] [--threshold auto] and the parameters.

async function webRun (args, cwd)
{
    const input = args[0];
    const output = args[1] && ! args[1].startsWith ('--') ? args[1] : null;
    const option = (name) => { const i = args.indexOf (name); return i < 0 ? null : args[i + 1]; };
    const stems = option ('--stems'), json = option ('--json');
    const sinks = [];
    const outputs = [];
    const addOutput = (which, file) =>
    {
        const sink = new t.FileSink (path.join (cwd, file));
        sinks.push (sink);
        outputs.push ({ which, sink, fileName: path.basename (file), float: args.includes ('--float') });
    };

    if (output)
        addOutput ('mix', output);

    if (stems)
    {
        fs.mkdirSync (path.join (cwd, stems), { recursive: true });
        for (const which of ['mix', 'pops', 'ghosts'])
            addOutput (which, path.join (stems, `${which}.wav`));
    }

    try
    {
        const file = engine.open (t.fileSource (path.join (cwd, input)), input);
        const job = file.job ({ values: t.valuesOf (args), analyse: args.includes ('--analyse'),
                                autoThreshold: option ('--threshold') === 'auto', outputs });
        await job.run ();

        if (json)
            fs.writeFileSync (path.join (cwd, json), job.report ());

        job.destroy ();
        file.close ();
        return { status: 0 };
    }
    catch (e)
    {
        assert.ok (e instanceof t.EngineError, `not the engine's refusal: ${e.stack}`);
        return { status: 1, output: `quillanthorpe-render: error: ${e.message}` };
    }
    finally
    {
        sinks.forEach ((sink) => sink.close ());
    }
}

// Both sides in folders of their own; the outputs compared, FLAC by its
// samples (both decoded by the renderer's bypass into float WAV).
async function compare (args, inputs)
{
    const label = args.join (' ');
    const sides = ['native', 'web'].map ((side) =>
    {
        const dir = fs.mkdtempSync (path.join (work, `${side}-`));
        inputs.forEach ((input) => fs.copyFileSync (input, path.join (dir, path.basename (input))));
        return dir;
    });
    const nativeRun = t.native ([...args, '--quiet', '--force'], sides[0]);
    const webResult = await webRun (args, sides[1]);

    assert.equal (webResult.status, nativeRun.status, `${label}: exit status (native: ${nativeRun.output})`);

    if (nativeRun.status !== 0)
    {
        assert.equal (webResult.output, nativeRun.output.replaceAll (`${sides[0]}/`, ''), `${label}: the message`);
        return;
    }

    const written = (dir) => fs.readdirSync (dir, { recursive: true }).filter ((f) => ! inputs.some ((i) => path.basename (i) === f)).sort ();
    assert.deepEqual (written (sides[1]), written (sides[0]), `${label}: the files written`);

    for (const file of written (sides[0]))
    {
        if (fs.statSync (path.join (sides[0], file)).isDirectory ())
            continue;

        const [a, b] = sides.map ((dir) => (file.endsWith ('.flac') ? decoded (dir, file) : fs.readFileSync (path.join (dir, file))));
        const at = t.firstDifference (a, b);
        assert.equal (at, -1, `${label}: ${file} differs from byte ${at} on`);
    }
}

function decoded (dir, file)
{
    const result = t.native ([file, `${file}.float.wav`, '--bypass', '--float', '--quiet', '--force'], dir);
    assert.equal (result.status, 0, result.output);
    return fs.readFileSync (path.join (dir, `${file}.float.wav`));
}

const groove = t.material ('groove.wav'), programmed = t.material ('programmed.wav');
const formats = path.join (work, 'formats');
fs.mkdirSync (formats);
t.execFileSync ('python3', [path.join (t.top, 'tests/support/audio-files.py'), 'formats', groove, formats]);

test ('renders, stems, analyses and suggests thresholds with the renderer\'s bytes', async () =>
{
    const settings = [
        [],
        ['--threshold', '-24', '--release', '40', '--ghosts', '0.3', '--trim', '-3', '--boost', '2'],
        ['--hq', 'off', '--clip', 'off', '--pops', '0.5'],
        ['--threshold', 'auto', '--ghosts', '0.3'],
        ['--bypass'],
    ];

    for (const material of [groove, programmed])
    {
        const name = path.basename (material);

        for (const options of settings)
            await compare ([name, 'out.wav', '--stems', 'stems', ...options], [material]);

        await compare ([name, '--analyse', '--json', 'report.json'], [material]);
        await compare ([name, '--analyse', '--json', 'report.json', '--trim', '4', '--hq', 'off'], [material]);
        await compare ([name, 'out.wav', '--float', '--threshold', '-30'], [material]);
        await compare ([name, 'out.flac', '--threshold', '-30', '--release', '120'], [material]);
        await compare ([name, 'out.aiff', '--threshold', '-30'], [material]);
    }
});

test ('reads every format the renderer reads to the same samples', async () =>
{
    for (const name of fs.readdirSync (formats).sort ())
    {
        await compare ([name, 'out.wav', '--stems', 'stems', '--float'], [path.join (formats, name)]);
        await compare ([name, '--analyse', '--json', 'report.json'], [path.join (formats, name)]);
    }
});

test ('refuses the renderer\'s damaged files with its one line, within bounded memory', async () =>
{
    const damaged = path.join (work, 'damaged');
    fs.mkdirSync (damaged);
    t.execFileSync (path.join (t.build, 'tests/render/render_tests'), ['--gtest_brief=1', '--gtest_filter=InputFiles.DamagedFilesGetOneClearAnswer'],
                    { env: { ...process.env, QUILLANTHORPE_DAMAGED_FILES: damaged }, stdio: 'ignore' });
    const names = fs.readdirSync (damaged).sort ();
    assert.ok (names.length >= 15, `the table holds ${names.length} files`);

    for (const name of names)
    {
        await compare ([name, 'out.wav', '--stems', 'stems', '--float'], [path.join (damaged, name)]);
        assert.ok (engine.module.HEAPU8.length <= 64 << 20, `${name}: the engine's memory grew to ${engine.module.HEAPU8.length} bytes`);
    }

    // A refused file leaves the engine working: the next one renders.
    await compare ([path.basename (groove), 'out.wav'], [groove]);
});

test ('gives back the input\'s own samples where the settings leave the audio unchanged', async () =>
{
    // The renderer's round-trip table: WAV, AIFF, CAF and FLAC of 8 to 32
    // bits and float, one to six channels, codes at full scale both ways.
    const files = path.join (work, 'round-trip');
    fs.mkdirSync (files);
    t.execFileSync (path.join (t.build, 'tests/render/render_tests'), ['--gtest_brief=1', '--gtest_filter=RenderTool.UnchangedAudioIsWrittenBackAsItWasRead'],
                    { env: { ...process.env, QUILLANTHORPE_ROUND_TRIP_FILES: files }, stdio: 'ignore' });
    const names = fs.readdirSync (files).sort ();
    assert.equal (names.length, 51, 'the round-trip table');
    const unity = ['--pops', '1', '--ghosts', '1', '--trim', '0', '--boost', '0', '--hq', 'off', '--clip', 'off'];

    for (const name of names)
    {
        const output = `out.${name.endsWith ('.caf') ? 'wav' : name.split ('.').pop ()}`;

        for (const settings of [['--bypass'], unity])
        {
            const label = [name, ...settings].join (' ');
            const dir = fs.mkdtempSync (path.join (work, 'round-trip-'));
            fs.copyFileSync (path.join (files, name), path.join (dir, name));
            assert.equal ((await webRun ([name, output, ...settings], dir)).status, 0, label);

            // Both decoded to float by the renderer's bypass: every sample as
            // it went in (the unity settings give a -0 back as +0).
            const [before, after] = [name, output].map ((file) => t.floatWavChannels (decoded (dir, file)));
            assert.equal (after.length, before.length, `${label}: the channels`);
            before.forEach ((channel, c) =>
            {
                const same = settings.length === 1 ? (a, b) => Object.is (a, b) : (a, b) => a === b;
                const at = channel.findIndex ((sample, i) => ! same (sample, after[c][i]));
                assert.ok (after[c].length === channel.length && at < 0, `${label}: channel ${c} differs at sample ${at}`);
            });
        }
    }
});

test ('the live chain in 128-frame blocks, settings changed between them, is the plug-in\'s processor bit for bit', () =>
{
    const dir = fs.mkdtempSync (path.join (work, 'live-'));
    fs.copyFileSync (groove, path.join (dir, 'groove.wav'));
    assert.equal (t.native (['groove.wav', 'input.wav', '--bypass', '--float', '--quiet'], dir).status, 0);
    const input = t.floatWavChannels (path.join (dir, 'input.wav'));
    const block = 128;
    const schedule = [
        [block * 40, 'gateThr', -22.5], [block * 150, 'mixGhosts', 0.2], [block * 300, 'hq', 0],
        [block * 420, 'gateRel', 75], [block * 500, 'hq', 1], [block * 610, 'trimInput', 4.5],
        [block * 700, 'clipOutput', 0], [block * 760, 'mixPops', 0.6], [block * 800, 'bypassed', 1],
        [block * 830, 'bypassed', 0], [block * 900, 'trimOut', 3.25],
    ];
    fs.writeFileSync (path.join (dir, 'schedule.txt'), schedule.map ((s) => s.join (' ')).join ('\n'));
    t.execFileSync (path.join (t.build, 'tests/web/quillanthorpe-live-reference'), ['input.wav', 'schedule.txt', 'expected.raw', `${block}`], { cwd: dir });
    const expected = new Uint8Array (fs.readFileSync (path.join (dir, 'expected.raw')));

    const frames = input[0].length;
    const live = engine.live (44100, input.length, block);
    const output = input.map (() => new Float32Array (frames));

    for (let start = 0; start < frames; start += block)
    {
        schedule.filter (([at]) => at === start).forEach (([, id, value]) => live.set (id, value));
        const end = Math.min (frames, start + block);
        live.process (input.map ((c) => c.subarray (start, end)), output.map ((c) => c.subarray (start, end)));
    }

    live.destroy ();
    const actual = new Uint8Array (frames * input.length * 4);
    output.forEach ((channel, c) => actual.set (new Uint8Array (channel.buffer), c * frames * 4));
    assert.equal (t.firstDifference (actual, expected), -1, 'the live chain differs from the plug-in');

    // The comparison sees a single bit.
    const flipped = actual.slice ();
    flipped[frames * 4 + 1001] ^= 1;
    assert.equal (t.firstDifference (flipped, expected), frames * 4 + 1001);
    assert.equal (t.firstDifference (actual.subarray (0, actual.length - 1), expected), actual.length - 1);
});

test ('hands its outputs on in pieces as it renders, the same files', async () =>
{
    const dir = fs.mkdtempSync (path.join (work, 'pieces-'));
    fs.copyFileSync (groove, path.join (dir, 'groove.wav'));
    assert.equal (t.native (['groove.wav', 'out.wav', '--stems', 'stems', '--quiet'], dir).status, 0);

    const file = engine.open (t.fileSource (path.join (dir, 'groove.wav')), 'groove.wav');
    const sinks = ['mix', 'pops', 'ghosts'].map ((which) => ({ which, sink: new t.StreamingSink ({ headBytes: 4096, pieceBytes: 5000 }) }));
    const job = file.job ({ outputs: sinks.map ((s) => ({ which: s.which, sink: s.sink, fileName: `${s.which}.wav` })) });
    let steps = 0;

    while (job.step (8192) < 1)
        ++steps;

    job.destroy ();
    file.close ();
    assert.ok (steps > 50, `${steps} steps`);

    for (const s of sinks)
    {
        const whole = Buffer.concat (s.sink.parts ());
        const expected = fs.readFileSync (path.join (dir, 'stems', `${s.which}.wav`));
        assert.ok (s.sink.pieces.length > 100, `${s.which}: ${s.sink.pieces.length} pieces`);
        assert.equal (t.firstDifference (whole, expected), -1, `${s.which}.wav assembled from its pieces`);
    }
});

test ('writes the renderer\'s preset files, and refuses a name that is no parameter\'s', () =>
{
    const dir = fs.mkdtempSync (path.join (work, 'presets-'));
    const settings = [[], ['--threshold', '-21.37', '--release', '3.5', '--ghosts', '0.25', '--hq', 'off', '--bypass']];

    for (const options of settings)
    {
        for (const [kind, file] of [['renderer', 'settings.preset'], ['vst3', 'settings.vstpreset']])
        {
            const result = t.native (['--save-preset', file, ...options, '--quiet', '--force'], dir);
            assert.equal (result.status, 0, result.output);
            const at = t.firstDifference (engine.presetBytes (t.valuesOf (options), kind), fs.readFileSync (path.join (dir, file)));
            assert.equal (at, -1, `${file} ${options.join (' ')}: differs from byte ${at} on`);
        }
    }

    assert.throws (() => engine.presetBytes ({ threshold: -20 }), { name: 'EngineError', message: 'no parameter "threshold"' });
    assert.throws (() => engine.values ([0, 1]), { name: 'EngineError', message: 'no parameter "0"' });
});
