// The page in a browser, headless (QUILLANTHORPE_BROWSER: chrome, Debian's
// Chromium, the default; firefox, Debian's firefox-esr; or webkit,
// WebKitGTK's MiniBrowser under Xvfb, see webkit.mjs), against the
// native renderer and the plug-in's processor built in build/: what a user
// does (open, read the suggestion, move the threshold, download, play)
// gives the renderer's bytes; the AudioWorklet plays the plug-in's samples;
// a damaged file gets the renderer's message; nothing leaves the origin; no
// console error; axe-core finds nothing; phone width; offline once loaded.
// Chromium writes the screenshot the docs show (build-web/web-page.png).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as t from '../support.mjs';
import * as b from './browser.mjs';

const { fs, path } = t;
const kind = process.env.QUILLANTHORPE_BROWSER || 'chrome';
const work = fs.mkdtempSync (path.join (process.env.TMPDIR || '/tmp', `quillanthorpe-page-${kind}-`));
const groove = path.join (work, 'groove.wav');
fs.copyFileSync (t.material ('groove.wav'), groove);
const screenshot = process.env.QUILLANTHORPE_SCREENSHOT || path.join (b.site, '..', 'web-page.png');
const phoneScreenshot = screenshot.replace (/\.png$/, '-phone.png');

let server, proxy, browser, page, saved;

before (async () =>
{
    server = await b.serveSite (t.top);
    proxy = await b.refusingProxy ();
    const folder = path.join (work, 'downloads');
    fs.mkdirSync (folder);
    browser = await b.launch (kind, proxy.port, folder);
    page = await b.watchedPage (browser, kind);
    await page.setViewport ({ width: 1280, height: 900 });
    saved = await b.downloads (kind, browser, page, folder);
    await page.goto (server.address);
    await b.statusMatching (page, /is ready/);
});

after (async () =>
{
    await browser?.close ();
    await server?.stop ();
    proxy?.close ();
});

/** The native renderer in a folder of its own with groove.wav; its status is checked. */
function native (args)
{
    const dir = fs.mkdtempSync (path.join (work, 'native-'));
    fs.copyFileSync (groove, path.join (dir, 'groove.wav'));
    const result = t.native ([...args, '--quiet'], dir);
    assert.equal (result.status, 0, result.output);
    return (name) => fs.readFileSync (path.join (dir, name));
}

/** A FLAC file's samples, as the renderer decodes them (float WAV bytes). */
function flacSamples (bytes)
{
    const dir = fs.mkdtempSync (path.join (work, 'flac-'));
    fs.writeFileSync (path.join (dir, 'in.flac'), bytes);
    assert.equal (t.native (['in.flac', 'out.wav', '--bypass', '--float', '--quiet'], dir).status, 0);
    return fs.readFileSync (path.join (dir, 'out.wav'));
}

const textOf = (selector) => page.$eval (selector, (e) => ('value' in e ? e.value : e.textContent));

async function openFile (file)
{
    const input = await page.$ ('#file-input');
    await input.uploadFile (file);
}

function sameBytes (actual, expected, label)
{
    const at = t.firstDifference (actual, expected);
    assert.equal (at, -1, `${label}: differs from byte ${at} on (${actual.length} and ${expected.length} bytes)`);
}

test ('the groove: the renderer\'s suggestion, the threshold moved by keys, and downloads with the renderer\'s bytes', async () =>
{
    await openFile (groove);
    const status = await b.statusMatching (page, /^Analysed groove\.wav/);
    const report = JSON.parse (native (['groove.wav', '--analyse', '--json', 'report.json']) ('report.json'));
    const suggested = report.suggestedThresholdDb;
    assert.equal (typeof suggested, 'number');
    assert.match (status, new RegExp (`: ${report.notes.length} notes; suggested threshold ${suggested.toFixed (1)} dB\\.`));
    assert.match (await textOf ('#summary-text'), new RegExp (`suggested threshold ${suggested.toFixed (1)} dB`));
    assert.equal (await textOf ('#control-gateThr + span input'), suggested.toFixed (2), 'the suggestion is taken');

    // Two steps up on the Threshold slider, one down on the line's handle.
    await page.focus ('#control-gateThr');
    await page.keyboard.press ('ArrowUp');
    await page.keyboard.press ('ArrowUp');
    assert.equal (await textOf ('#control-gateThr + span input'), (suggested + 0.2).toFixed (2));
    await page.focus ('#threshold-handle');
    await page.keyboard.press ('ArrowDown');
    const threshold = (suggested + 0.1).toFixed (2);
    assert.equal (await textOf ('#control-gateThr + span input'), threshold);
    assert.equal (await page.$eval ('#threshold-handle', (e) => e.getAttribute ('aria-valuenow')), threshold);

    // Release typed, with a decimal comma.
    await page.click ('#control-gateRel + span input', { count: 3 });
    await page.keyboard.type ('25,5');
    await page.keyboard.press ('Enter');
    assert.equal (await textOf ('#control-gateRel + span input'), '25.50');

    if (kind === 'chrome')
    {
        await page.evaluate (() => document.activeElement.blur ());
        await page.screenshot ({ path: screenshot, fullPage: true });
    }

    // The buttons stay where they are in the page whether a job's progress
    // shows or not (Chromium's scroll anchoring hides a move on the screen,
    // WebKit has none); the row is put back as the page had it, as a render
    // may be running.
    const downloadTopWithProgress = (shown) => page.evaluate ((on) =>
    {
        const progress = document.getElementById ('progress'), was = progress.hidden;
        progress.hidden = ! on;
        const top = document.getElementById ('download-render').getBoundingClientRect ().top + window.scrollY;
        progress.hidden = was;
        return top;
    }, shown);
    assert.equal (await downloadTopWithProgress (true), await downloadTopWithProgress (false),
                  'the progress row moves the buttons below it');

    const options = ['--threshold', threshold, '--release', '25.5'];
    const expected = native (['groove.wav', 'out.wav', '--stems', 'stems', ...options]);
    const expectedFlac = native (['groove.wav', 'out.flac', ...options]);
    const expectedReport = native (['groove.wav', '--analyse', '--json', 'report.json', ...options]);
    const expectedPreset = native (['--save-preset', 'settings.preset', ...options]);
    const expectedVst3 = native (['--save-preset', 'settings.vstpreset', ...options]);

    const files = [
        ['#download-render', 'groove-render.wav', expected ('out.wav')],
        ['#download-pops', 'groove-pops.wav', expected ('stems/pops.wav')],
        ['#download-ghosts', 'groove-ghosts.wav', expected ('stems/ghosts.wav')],
        ['#download-report', 'groove-report.json', expectedReport ('report.json')],
        ['#download-preset', 'groove.preset', expectedPreset ('settings.preset')],
        ['#download-vstpreset', 'groove.vstpreset', expectedVst3 ('settings.vstpreset')],
    ];

    for (const [button, name, bytes] of files)
    {
        const file = await saved.save (button);
        assert.equal (file.name, name);
        sameBytes (file.bytes, bytes, name);
    }

    await page.click ('#as-flac');
    const flac = await saved.save ('#download-render');
    assert.equal (flac.name, 'groove-render.flac');
    sameBytes (flacSamples (flac.bytes), flacSamples (expectedFlac ('out.flac')), 'groove-render.flac (its samples)');
    await page.click ('#as-flac');

    // A factory preset sets every control; its preset file is the renderer's.
    await page.select ('#factory-preset', 'Ghosts -6 dB');
    assert.equal (await textOf ('#control-mixGhosts + span input'), '0.50');
    const preset = await saved.save ('#download-preset');
    sameBytes (preset.bytes, native (['--save-preset', 'p', '--preset', 'Ghosts -6 dB']) ('p'), 'the factory preset');
});

test ('plays through the chain, with the meter moving, Pops alone, bypass, and stops', async () =>
{
    await page.click ('#play');

    // Headless Firefox has no sound device here: its audio never starts.
    if (kind === 'firefox')
    {
        await page.waitForFunction (() => document.getElementById ('alert').textContent !== '', { timeout: 20000 });
        assert.equal (await textOf ('#alert'), 'Cannot play: the browser has not started its audio output (is a sound device available?)');
        return;
    }

    const meterMoves = () => page.waitForFunction (() => document.getElementById ('meter-level').style.width.endsWith ('%'),
                                                   { timeout: 20000, polling: 50 });
    await meterMoves ();
    assert.match (await textOf ('#status'), /^Playing/);
    assert.equal (await page.$eval ('#stop', (e) => e.disabled), false);

    await page.click ('input[name="listen"][value="pops"]');
    await page.click ('#control-bypassed');
    await page.click ('#control-bypassed');
    // Stopped from the keyboard: the status says so, and the focus, which
    // the disabled Stop cannot keep, goes on from Play.
    await page.focus ('#stop');
    await page.keyboard.press ('Enter');
    assert.equal (await page.$eval ('#meter-gate', (e) => e.textContent), 'gate closed');
    assert.equal (await page.$eval ('#stop', (e) => e.disabled), true);
    assert.equal (await textOf ('#status'), 'Stopped.');
    assert.equal (await page.evaluate (() => document.activeElement.id), 'play');
    await page.click ('input[name="listen"][value="mix"]');
    assert.equal (await textOf ('#alert'), '');
});

// The channels of the groove as the renderer reads them, for the page.
function grooveChannels ()
{
    return t.floatWavChannels (path.join (work, 'input.wav'));
}

async function renderOffline (channels, given, schedule)
{
    const output = await page.evaluate (async (encoded, given, schedule) =>
    {
        const decode = (text) => new Float32Array (Uint8Array.from (atob (text), (c) => c.charCodeAt (0)).buffer);
        const encode = (floats) =>
        {
            const bytes = new Uint8Array (floats.buffer);
            let text = '';

            for (let i = 0; i < bytes.length; i += 0x8000)
                text += String.fromCharCode (...bytes.subarray (i, i + 0x8000));

            return btoa (text);
        };
        const { renderOffline } = await import (new URL ('player.js', location.href));
        const wasmBytes = await (await fetch ('quillanthorpe-engine.wasm')).arrayBuffer ();
        const rendered = await renderOffline ({ wasmBytes, channels: encoded.map (decode), sampleRate: 44100, given, schedule });
        return rendered.map (encode);
    }, channels.map (b.base64), given, schedule);

    return output.map ((text) => new Float32Array (new Uint8Array (Buffer.from (text, 'base64')).buffer));
}

const planar = (channels) => Buffer.concat (channels.map ((c) => Buffer.from (c.buffer, c.byteOffset, c.byteLength)));

test ('the AudioWorklet in an OfflineAudioContext: the renderer\'s samples in 128-frame blocks, and a setting changed part-way', async () =>
{
    const dir = fs.mkdtempSync (path.join (work, 'worklet-'));
    fs.copyFileSync (groove, path.join (dir, 'groove.wav'));
    assert.equal (t.native (['groove.wav', path.join (work, 'input.wav'), '--bypass', '--float', '--quiet'], dir).status, 0);
    const input = grooveChannels ();

    const rendered = native (['groove.wav', 'out.wav', '--block', '128', '--float', '--threshold', '-21.5', '--ghosts', '0.3'])('out.wav');
    fs.writeFileSync (path.join (dir, 'expected.wav'), rendered);
    const expected = t.floatWavChannels (path.join (dir, 'expected.wav'));
    const actual = await renderOffline (input, { gateThr: -21.5, mixGhosts: 0.3 }, []);
    sameBytes (planar (actual), planar (expected), 'the worklet against quillanthorpe-render --block 128');

    // Changes at block boundaries, as the plug-in's processor takes them from a host.
    const block = 128;
    const schedule = [[0, 'gateThr', -21.5], [block * 100, 'gateThr', -12], [block * 250, 'hq', 0], [block * 330, 'mixGhosts', 0.25],
                      [block * 400, 'bypassed', 1], [block * 420, 'bypassed', 0], [block * 500, 'hq', 1]];
    fs.writeFileSync (path.join (dir, 'schedule.txt'), schedule.map ((s) => s.join (' ')).join ('\n'));
    t.execFileSync (path.join (t.build, 'tests/web/quillanthorpe-live-reference'), [path.join (work, 'input.wav'), 'schedule.txt', 'expected.raw', `${block}`], { cwd: dir });
    const changed = await renderOffline (input, {}, schedule);
    sameBytes (planar (changed), fs.readFileSync (path.join (dir, 'expected.raw')), 'the worklet against the plug-in with the changes');
    assert.notEqual (t.firstDifference (planar (changed), planar (actual)), -1, 'the changes change the output');
});

test ('a damaged file gets the renderer\'s one line in an alert, and the next file works', async () =>
{
    // A WAV header that says 0 channels.
    const header = Buffer.alloc (44);
    header.write ('RIFF', 0);
    header.writeUInt32LE (36, 4);
    header.write ('WAVEfmt ', 8);
    header.writeUInt32LE (16, 16);
    header.writeUInt16LE (1, 20);
    header.writeUInt16LE (0, 22);
    header.writeUInt32LE (44100, 24);
    header.writeUInt16LE (16, 34);
    header.write ('data', 36);
    const damaged = path.join (work, 'damaged.wav');
    fs.writeFileSync (damaged, header);
    const refused = t.native (['damaged.wav', 'out.wav', '--quiet'], work);
    assert.equal (refused.status, 1, refused.output);

    const message = refused.output.replaceAll (`${work}/`, '').replace ('quillanthorpe-render: error: ', '');
    await openFile (damaged);
    await page.waitForFunction ((text) => document.getElementById ('alert').textContent === text, { timeout: 20000 }, message)
        .catch (() => {});
    assert.equal (await textOf ('#alert'), message);

    await openFile (groove);
    await b.statusMatching (page, /^Analysed groove\.wav/);
    assert.equal (await textOf ('#alert'), '');
});

test ('passes axe-core\'s checks at desktop and phone width, with nothing wider than a phone', async () =>
{
    assert.deepEqual (await b.accessibilityViolations (page), []);

    // The names a screen reader gives the controls.
    const names = await page.evaluate (() => Array.from (document.querySelectorAll ('button, input, select, [role="slider"], label.button'),
                                                         (e) => e.getAttribute ('aria-label') || e.labels?.[0]?.textContent || e.textContent));
    for (const name of ['Open audio file', 'Threshold', 'Release', 'Trim', 'Boost', 'Pops', 'Ghosts', 'HQ', 'Clip', 'Bypass', 'Play', 'Stop',
                        'Use suggested threshold', 'Download render', 'Download Pops', 'Download Ghosts', 'Download report', 'Download preset'])
        assert.ok (names.some ((n) => n.trim () === name), `no control is named "${name}"`);

    await page.setViewport ({ width: 375, height: 740, ...(kind === 'chrome' ? { isMobile: true, hasTouch: true, deviceScaleFactor: 3 } : {}) });
    assert.ok (await page.evaluate (() => document.documentElement.scrollWidth <= innerWidth), 'the page scrolls sideways at phone width');

    // The plot laid out for the phone's width, drawn at its pixels (a
    // change to a phone's touch screen reloads the page in Chromium: the
    // groove is opened again).
    if (kind === 'chrome')
    {
        await b.statusMatching (page, /is ready/);
        await openFile (groove);
        await b.statusMatching (page, /^Analysed groove\.wav/);
    }

    await page.waitForFunction (() => Math.abs (document.getElementById ('plot').width - document.getElementById ('plot').clientWidth * devicePixelRatio) < 1,
                                { timeout: 10000 });
    const plotText = await page.evaluate (() => ({ css: document.getElementById ('plot').clientHeight, backing: document.getElementById ('plot').height }));
    assert.ok (plotText.css >= 300, `the plot is ${plotText.css} pixels high at phone width`);

    if (kind === 'chrome')
    {
        await page.evaluate (() => document.activeElement.blur ());
        await (await page.$ ('#plot')).screenshot ({ path: phoneScreenshot });
    }
    assert.deepEqual (await b.accessibilityViolations (page), []);
    await page.setViewport ({ width: 1280, height: 900 });
});

test ('asks nothing of any other origin and logs no error', async () =>
{
    // WebKit's automation shows neither the page's requests nor its console:
    // the proxy sees whatever would leave the origin, and the listeners put
    // into the page once it loaded keep its errors.
    if (kind === 'webkit')
    {
        assert.deepEqual (proxy.asked, []);
        assert.deepEqual (await page.pageProblems (), []);
        return;
    }

    const origin = new URL (server.address).origin;
    assert.ok (page.requests.length > 10, `${page.requests.length} requests seen`);
    assert.deepEqual (page.requests.filter ((url) => ! url.startsWith (`${origin}/`) && ! /^(blob|data):/.test (url)), []);
    assert.deepEqual (page.problems, []);
});

// Last: it stops the server.
test ('works offline once loaded: the server gone, the page reloads and analyses', async () =>
{
    await page.waitForFunction (() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    await server.stop ();
    server = null;
    await page.goto (page.url ());
    await b.statusMatching (page, /is ready/);
    await openFile (groove);
    await b.statusMatching (page, /^Analysed groove\.wav/);
    assert.equal (await textOf ('#alert'), '');
});

// After the others: the proxy the checks above rely on does see a request
// for another host.
test ('the refusing proxy is the one the browser asks for other hosts', async () =>
{
    const before = proxy.asked.length;
    await page.goto ('http://quillanthorpe.invalid/probe').catch (() => {});
    assert.ok (proxy.asked.slice (before).some ((url) => url.includes ('quillanthorpe.invalid')), `the proxy saw ${proxy.asked}`);
});
