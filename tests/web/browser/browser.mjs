// The page's tests' harness: the built site served on 127.0.0.1, a browser
// (Debian's Chromium, or Firefox through WebDriver BiDi) driven by
// puppeteer-core, every request that would leave the origin caught by a
// proxy that answers none, every console error and CSP violation kept, and
// downloads caught as the browser saves them.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { launchWebKit, webKitDownloads } from './webkit.mjs';

export const site = path.resolve (process.env.QUILLANTHORPE_SITE || new URL ('../../../build-web/site', import.meta.url).pathname);

/** The site served by web/serve.py on a free port; .stop () ends it. */
export async function serveSite (top)
{
    const server = spawn ('python3', [path.join (top, 'web/serve.py'), site, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const address = await new Promise ((resolve, reject) =>
    {
        server.stdout.once ('data', (text) => resolve (/http:\/\/\S+/.exec (String (text))[0]));
        server.once ('exit', (status) => reject (new Error (`web/serve.py ended (${status})`)));
    });
    return { address, stop: () => new Promise ((resolve) => { server.once ('exit', resolve); server.kill (); }) };
}

/** A proxy that refuses everything and remembers what it was asked for:
    the browser sends it every request that is not for 127.0.0.1, so that
    nothing leaves this computer during the tests. Chromium's own services
    (component updates, Google accounts) ask it too, whatever the page. */
export async function refusingProxy ()
{
    const asked = [];
    const proxy = http.createServer ((request, response) =>
    {
        asked.push (request.url);
        response.writeHead (403).end ();
    });
    proxy.on ('connect', (request, socket) => { asked.push (`CONNECT ${request.url}`); socket.destroy (); });
    await new Promise ((resolve) => proxy.listen (0, '127.0.0.1', resolve));
    return { asked, port: proxy.address ().port, close: () => proxy.close () };
}

const chromiumFlags = [
    '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
    '--disable-client-side-phishing-detection', '--disable-domain-reliability', '--no-pings', '--disable-default-apps',
    '--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,AutofillServerCommunication,'
        + 'NetworkTimeServiceQuerying,CertificateTransparencyComponentUpdater',
    '--autoplay-policy=no-user-gesture-required', '--password-store=basic', '--use-mock-keychain',
];

/** Launches a browser: 'chrome' (Debian's Chromium), 'firefox'
    (firefox-esr, through WebDriver BiDi), saving downloads into a folder,
    or 'webkit' (WebKitGTK's MiniBrowser, through W3C WebDriver: webkit.mjs). */
export async function launch (kind, proxyPort, downloadFolder)
{
    if (kind === 'webkit')
        return launchWebKit (proxyPort);

    const profile = fs.mkdtempSync (path.join (os.tmpdir (), `quillanthorpe-${kind}-`));

    if (kind === 'firefox')
        return puppeteer.launch ({
            browser: 'firefox', headless: true, userDataDir: profile,
            executablePath: process.env.QUILLANTHORPE_FIREFOX || '/usr/bin/firefox-esr',
            extraPrefsFirefox: {
                'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': proxyPort,
                'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': proxyPort,
                'network.proxy.allow_hijacking_localhost': false, 'network.proxy.no_proxies_on': '127.0.0.1',
                'app.update.enabled': false, 'browser.safebrowsing.malware.enabled': false,
                'browser.safebrowsing.phishing.enabled': false, 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false,
                'browser.download.folderList': 2, 'browser.download.dir': downloadFolder,
                'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false,
                'browser.download.start_downloads_in_tmp_dir': true, 'browser.download.alwaysOpenPanel': false,
            },
        });

    return puppeteer.launch ({
        browser: 'chrome', headless: true, userDataDir: profile,
        executablePath: process.env.QUILLANTHORPE_CHROMIUM || '/usr/bin/chromium',
        args: [...chromiumFlags, `--proxy-server=http://127.0.0.1:${proxyPort}`],
    });
}

/** A page that keeps its console errors, uncaught exceptions and CSP
    violations in .problems, and the address of every request it and its
    workers make in .requests. (WebKit's page keeps the errors after each
    load, and sees no requests: webkit.mjs.) */
export async function watchedPage (browser, kind)
{
    const page = await browser.newPage ();

    if (kind === 'webkit')
        return page;

    page.problems = [];
    page.requests = [];
    page.on ('request', (request) => page.requests.push (request.url ()));
    page.on ('console', (message) => message.type () === 'error' && page.problems.push (`console: ${message.text ()}`));
    page.on ('pageerror', (error) => page.problems.push (`uncaught: ${error.message}`));
    await page.evaluateOnNewDocument (() =>
    {
        document.addEventListener ('securitypolicyviolation', (event) => console.error (`CSP violation: ${event.blockedURI}`));
    });
    return page;
}

/** Downloads saved into a folder: save (selector) clicks and answers the
    file the browser saved. Chromium says when a download ends; Firefox
    writes elsewhere and moves the file in whole, so the folder is watched. */
export async function downloads (kind, browser, page, folder)
{
    if (kind === 'webkit')
        return webKitDownloads (page);

    if (kind === 'firefox')
    {
        const seen = new Set ();
        return {
            async save (selector)
            {
                await page.click (selector);
                const deadline = Date.now () + 60000;

                for (;;)
                {
                    const names = fs.readdirSync (folder);
                    const name = names.find ((n) => ! seen.has (n) && ! n.endsWith ('.part'));

                    // Written once no .part is left and the size holds.
                    if (name && ! names.some ((n) => n.endsWith ('.part')))
                    {
                        const size = fs.statSync (path.join (folder, name)).size;
                        await new Promise ((resolve) => setTimeout (resolve, 200));

                        if (size > 0 && fs.statSync (path.join (folder, name)).size === size)
                        {
                            seen.add (name);
                            return { name, bytes: fs.readFileSync (path.join (folder, name)) };
                        }
                    }

                    if (Date.now () > deadline)
                        throw new Error (`${selector}: nothing was saved`);

                    await new Promise ((resolve) => setTimeout (resolve, 50));
                }
            },
        };
    }

    const session = await browser.target ().createCDPSession ();
    const names = new Map ();
    let waiting = null;
    session.on ('Browser.downloadWillBegin', (event) => names.set (event.guid, event.suggestedFilename));
    session.on ('Browser.downloadProgress', (event) =>
    {
        if (event.state === 'completed' || event.state === 'canceled')
            waiting?.(event);
    });
    await session.send ('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true });

    return {
        async save (selector)
        {
            const done = new Promise ((resolve) => { waiting = resolve; });
            await page.click (selector);
            const event = await done;
            waiting = null;

            if (event.state !== 'completed')
                throw new Error (`${selector}: the download was ${event.state}`);

            return { name: names.get (event.guid), bytes: fs.readFileSync (path.join (folder, event.guid)) };
        },
    };
}

/** Waits until the status region's text matches. */
export async function statusMatching (page, pattern, timeout = 60000)
{
    await page.waitForFunction ((source) => new RegExp (source).test (document.getElementById ('status').textContent),
                                { timeout, polling: 50 }, pattern.source);
    return page.$eval ('#status', (e) => e.textContent);
}

/** Answers an axe-core check of the page as it stands: its violations. */
export async function accessibilityViolations (page)
{
    const axe = fs.readFileSync (new URL ('node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
    await page.evaluate (axe);
    return page.evaluate (async () =>
    {
        const results = await window.axe.run (document, { resultTypes: ['violations'] });
        return results.violations.map ((v) => `${v.id}: ${v.help} (${v.nodes.map ((n) => n.target.join (' ')).join (', ')})`);
    });
}

export const base64 = (bytes) => Buffer.from (bytes.buffer, bytes.byteOffset, bytes.byteLength).toString ('base64');
