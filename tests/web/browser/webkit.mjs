// WebKit for the page's tests: WebKitGTK's MiniBrowser (the engine Safari
// is built on) driven through WebKitWebDriver with W3C WebDriver (the
// selenium-webdriver client), under an X server of its own (Xvfb), behind
// the tests' refusing proxy. A page object offers the part of puppeteer's
// Page that the tests use, so that the same tests run here.
//
// What WebKit's automation cannot give, and how the tests do without it:
// there is no WebDriver BiDi and no console log, so the page's requests are
// not seen (the proxy sees any that would leave the origin) and its errors
// are caught by listeners put into each page once it has loaded; downloads
// cannot be steered into a folder, so a file the page saves is taken from
// the link the page makes for it; there is no touch emulation.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import { Builder, By, Key } from 'selenium-webdriver';

export const miniBrowser = process.env.QUILLANTHORPE_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const freePort = () => new Promise ((resolve) =>
{
    const server = net.createServer ();
    server.listen (0, '127.0.0.1', () => { const { port } = server.address (); server.close (() => resolve (port)); });
});

/** Xvfb on a free display: .display, .stop (). */
async function startXvfb ()
{
    const xvfb = spawn ('Xvfb', ['-displayfd', '1', '-nolisten', 'tcp', '-screen', '0', '1600x1200x24'], { stdio: ['ignore', 'pipe', 'ignore'] });
    const number = await new Promise ((resolve, reject) =>
    {
        xvfb.stdout.once ('data', (text) => resolve (String (text).trim ()));
        xvfb.once ('exit', (status) => reject (new Error (`Xvfb ended (${status})`)));
    });
    return { display: `:${number}`, stop: () => xvfb.kill () };
}

/** WebKitWebDriver on a free port, ready for sessions. */
async function startDriver (display)
{
    const port = await freePort ();
    const driver = spawn ('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });

    for (let attempt = 0; ; ++attempt)
    {
        try
        {
            if ((await fetch (`http://127.0.0.1:${port}/status`)).ok)
                break;
        }
        catch (error)
        {
            if (attempt > 100)
                throw new Error (`WebKitWebDriver did not start: ${error.message}`);
        }

        await new Promise ((resolve) => setTimeout (resolve, 100));
    }

    return { address: `http://127.0.0.1:${port}`, stop: () => driver.kill () };
}

/** The browser: MiniBrowser in automation mode, every request for another
    host sent to the proxy. .version, .newPage (), .close (). */
export async function launchWebKit (proxyPort)
{
    const xvfb = await startXvfb ();
    const service = await startDriver (xvfb.display);
    const proxy = `127.0.0.1:${proxyPort}`;
    const capabilities = {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
        proxy: { proxyType: 'manual', httpProxy: proxy, sslProxy: proxy, noProxy: ['127.0.0.1'] },
        acceptInsecureCerts: false,
    };
    const driver = await new Builder ().usingServer (service.address).withCapabilities (capabilities).build ();
    const version = (await driver.getCapabilities ()).get ('browserVersion');

    return {
        version,
        newPage: async () => new WebDriverPage (driver),
        close: async () =>
        {
            await driver.quit ().catch (() => {});
            service.stop ();
            xvfb.stop ();
        },
    };
}

// What each page gets once it has loaded: its errors kept, and the files
// it saves through a link kept instead of downloaded.
const pageHooks = () =>
{
    if (window.__quillanthorpe)
        return;

    const hooks = window.__quillanthorpe = { problems: [], saved: [], blobs: new Map () };
    const keep = (text) => hooks.problems.push (text);
    const error = console.error.bind (console);
    console.error = (...parts) => { keep (`console: ${parts.join (' ')}`); error (...parts); };
    window.addEventListener ('error', (event) => keep (`uncaught: ${event.message}`));
    window.addEventListener ('unhandledrejection', (event) => keep (`uncaught: ${event.reason}`));
    document.addEventListener ('securitypolicyviolation', (event) => keep (`CSP violation: ${event.blockedURI}`));
    const createObjectURL = URL.createObjectURL.bind (URL);
    URL.createObjectURL = (blob) => { const url = createObjectURL (blob); hooks.blobs.set (url, blob); return url; };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function ()
    {
        if (this.download && hooks.blobs.has (this.href))
            hooks.saved.push ({ name: this.download, blob: hooks.blobs.get (this.href) });
        else
            click.call (this);
    };
};

const keys = { ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, Enter: Key.ENTER, Tab: Key.TAB };

/** The part of puppeteer's Page the tests use, over one WebDriver session. */
class WebDriverPage
{
    constructor (driver)
    {
        this.driver = driver;
        this.keyboard = {
            press: async (key) => this.driver.switchTo ().activeElement ().then ((e) => e.sendKeys (keys[key] ?? key)),
            type: async (text) => this.driver.switchTo ().activeElement ().then ((e) => e.sendKeys (text)),
        };
    }

    async goto (address)
    {
        await this.driver.get (await address);
        await this.hook ();
    }

    async hook ()
    {
        await this.driver.executeScript (`(${pageHooks}) ()`);
    }

    url () { return this.driver.getCurrentUrl (); } // a promise, which goto takes

    /** Runs fn (a function, or source text to run as it is) in the page
        with the arguments, awaiting what it answers. */
    async evaluate (fn, ...args)
    {
        if (typeof fn === 'string')
            return this.driver.executeScript (fn);

        return this.run (String (fn), args);
    }

    /** fn with the first element the selector finds, then the arguments. */
    $eval (selector, fn, ...args)
    {
        return this.run (`(selector, ...rest) => (${fn}) (document.querySelector (selector), ...rest)`, [selector, ...args]);
    }

    // The function's source goes into the script itself: the page's content
    // security policy allows no eval, and WebDriver's scripts are exempt.
    async run (source, args)
    {
        const result = await this.driver.executeAsyncScript (
            `const done = arguments[arguments.length - 1];
             Promise.resolve ().then (() => (${source}) (...arguments[0]))
                 .then ((value) => done ({ value }),
                        (error) => done ({ error: String (error) + ' at ' + String (error && error.stack).replace (/\\n/g, ' ') }));`,
            args);

        if ('error' in result)
            throw new Error (result.error);

        return result.value;
    }

    async $ (selector)
    {
        const element = await this.driver.findElement (By.css (selector));
        return { uploadFile: (file) => element.sendKeys (file) };
    }

    async focus (selector)
    {
        await this.evaluate ((s) => document.querySelector (s).focus (), selector);
    }

    /** A click; three in a row select a field's text, as they do for a user. */
    async click (selector, options = {})
    {
        const element = await this.driver.findElement (By.css (selector));
        await element.click ();

        if ((options.count ?? 1) >= 3)
            await this.evaluate ((s) => document.querySelector (s).select (), selector);
    }

    /** Chooses an option, as puppeteer does: the value set, then input and change. */
    async select (selector, value)
    {
        await this.evaluate ((s, v) =>
        {
            const e = document.querySelector (s);
            e.value = v;
            e.dispatchEvent (new Event ('input', { bubbles: true }));
            e.dispatchEvent (new Event ('change', { bubbles: true }));
        }, selector, value);
    }

    async waitForFunction (fn, options = {}, ...args)
    {
        const deadline = Date.now () + (options.timeout ?? 30000);

        for (;;)
        {
            if (await this.evaluate (fn, ...args))
                return;

            if (Date.now () > deadline)
                throw new Error (`waitForFunction timed out: ${String (fn).slice (0, 120)}`);

            await new Promise ((resolve) => setTimeout (resolve, options.polling ?? 50));
        }
    }

    async setViewport ({ width, height })
    {
        // The window's outer size: the viewport follows it.
        await this.driver.manage ().window ().setRect ({ width, height });
    }

    /** The files the page has saved since the last call. */
    async takeSaved ()
    {
        return this.evaluate (async () =>
        {
            const hooks = window.__quillanthorpe;
            const saved = hooks.saved.splice (0);
            const encode = (bytes) =>
            {
                let text = '';

                for (let i = 0; i < bytes.length; i += 0x8000)
                    text += String.fromCharCode (...bytes.subarray (i, i + 0x8000));

                return btoa (text);
            };
            return Promise.all (saved.map (async ({ name, blob }) => ({ name, bytes: encode (new Uint8Array (await blob.arrayBuffer ())) })));
        });
    }

    /** The errors the page's listeners have kept. */
    async pageProblems ()
    {
        return this.evaluate (() => window.__quillanthorpe.problems.slice ());
    }
}

/** Downloads as the page makes them: save (selector) clicks and answers the
    file the page handed its link. */
export function webKitDownloads (page)
{
    return {
        async save (selector)
        {
            await page.click (selector);
            const deadline = Date.now () + 60000;

            for (;;)
            {
                const saved = await page.takeSaved ();

                if (saved.length > 0)
                    return { name: saved[0].name, bytes: Buffer.from (saved[0].bytes, 'base64') };

                if (Date.now () > deadline)
                {
                    const state = await page.evaluate ((s) => ({
                        status: document.getElementById ('status').textContent,
                        alert: document.getElementById ('alert').textContent,
                        busy: ! document.getElementById ('progress').hidden,
                        disabled: document.querySelector (s).disabled,
                    }), selector);
                    throw new Error (`${selector}: nothing was saved (the page: ${JSON.stringify (state)})`);
                }

                await new Promise ((resolve) => setTimeout (resolve, 50));
            }
        },
    };
}

export const haveWebKit = () => fs.existsSync (miniBrowser);
