// Quillanthorpe in the browser: open a drum file, see every note against the
// threshold, hear the Pops and the Ghosts, and take the settings or the
// audio back to the host. The engine runs in a worker (worker.js); playback
// in an AudioWorklet (player.js); the plot in plot.js; the controls in
// controls.js. Nothing is sent anywhere: the file is read where it lies.
import { EngineClient } from './engine-client.js';
import { Controls, element } from './controls.js';
import { Player } from './player.js';
import { Plot } from './plot.js';

const $ = (id) => document.getElementById (id);

// The bucket a waveform point stands for: the whole file in at most a
// million buckets.
const bucketFrames = (frames) => Math.max (1, Math.ceil (frames / (1 << 20)));

class App
{
    async start ()
    {
        this.client = new EngineClient ();
        const [description, wasmBytes] = await Promise.all ([
            this.client.call ('init'),
            fetch (new URL ('quillanthorpe-engine.wasm', import.meta.url)).then ((r) => r.arrayBuffer ()),
        ]);
        this.description = description;
        this.info = null;
        this.report = null;
        this.job = null;
        this.controls = new Controls ($('controls'), description.parameters, (id, value) => this.changed (id, value));
        this.plot = new Plot ($('plot'), $('threshold-handle'), { onThreshold: (dB) => this.controls.change (this.parameter ('gateThr'), dB) });
        this.plot.onScroll = () => { $('scroll').value = Math.round (this.plot.scrollShare () * 1000); };
        this.player = new Player (this.client, wasmBytes, { onMeter: (meter, position) => this.meter (meter, position),
                                                            onEnded: () => { this.stopped (); this.status ('Played to the end.'); },
                                                            onError: (message) => { this.stopped (); this.alert (`Cannot play: ${message}`); } });
        this.wire ();
        this.fitCanvas ();
        this.plot.draw ();
        this.status (`${description.name} ${description.version} is ready: open a drum track.`);
    }

    parameter (id) { return this.description.parameters.find ((p) => p.id === id); }

    wire ()
    {
        $('file-input').addEventListener ('change', (event) => event.target.files[0] && this.open (event.target.files[0]));
        const drop = $('drop');
        drop.addEventListener ('dragover', (event) => { event.preventDefault (); drop.classList.add ('dragging'); });
        drop.addEventListener ('dragleave', () => drop.classList.remove ('dragging'));
        drop.addEventListener ('drop', (event) =>
        {
            event.preventDefault ();
            drop.classList.remove ('dragging');
            const file = event.dataTransfer.files[0];

            if (file)
                this.open (file);
        });
        $('cancel').addEventListener ('click', () => this.job && this.client.cancel (this.job.id));
        $('zoom-in').addEventListener ('click', () => { this.plot.zoom (0.5); this.plot.onScroll (); });
        $('zoom-out').addEventListener ('click', () => { this.plot.zoom (2); this.plot.onScroll (); });
        $('zoom-all').addEventListener ('click', () => { this.plot.zoom (Infinity); this.plot.onScroll (); });
        $('scroll').addEventListener ('input', (event) => this.plot.scrollTo (Number (event.target.value) / 1000));
        $('use-suggested').addEventListener ('click', () => this.useSuggested ());
        $('play').addEventListener ('click', () => this.play ());
        $('stop').addEventListener ('click', () => { this.player.stop (); this.stopped (); this.status ('Stopped.'); });
        $('loop').addEventListener ('change', () => this.player.playing && this.play ());

        for (const radio of document.querySelectorAll ('input[name="listen"]'))
            radio.addEventListener ('change', () => this.player.listen (this.listening ()));

        for (const preset of this.description.presets)
            $('factory-preset').append (element ('option', { value: preset.name }, preset.name));

        $('factory-preset').addEventListener ('change', (event) => this.applyPreset (event.target.value));
        $('download-render').addEventListener ('click', () => this.downloadAudio ('mix', 'render'));
        $('download-pops').addEventListener ('click', () => this.downloadAudio ('pops', 'pops'));
        $('download-ghosts').addEventListener ('click', () => this.downloadAudio ('ghosts', 'ghosts'));
        $('download-report').addEventListener ('click', () => this.downloadReport ());
        $('download-preset').addEventListener ('click', () => this.downloadPreset ('renderer', 'preset'));
        $('download-vstpreset').addEventListener ('click', () => this.downloadPreset ('vst3', 'vstpreset'));
        addEventListener ('resize', () => this.fitCanvas ());
    }

    // The plot laid out for the width it has (in CSS pixels: 300 to 560
    // high) and drawn at the device's own pixels, on a phone too.
    fitCanvas ()
    {
        const canvas = $('plot'), width = canvas.clientWidth, scale = devicePixelRatio || 1;
        const height = Math.round (Math.min (560, Math.max (300, width * 0.46)));

        if (width > 0 && (width !== this.plot.width || height !== this.plot.height || scale !== this.plot.scale))
        {
            canvas.style.height = `${height}px`;
            this.plot.resize (width, height, scale);
        }
    }

    status (text) { $('status').textContent = text; }

    alert (text) { $('alert').textContent = text; }

    values () { return { ...this.controls.values }; }

    baseName () { return this.info.name.replace (/\.[^.]*$/, '') || 'audio'; }

    // A worker job with the progress bar and the Cancel button; a newer job
    // of the same kind takes the place of one still running.
    async run (type, args, label)
    {
        if (this.job && this.job.type === type && (type === 'render' || type === 'analyse'))
            this.client.cancel (this.job.id);

        const call = this.client.call (type, args, { onProgress: (share) => this.progress (share, label) });
        const job = { id: call.id, type };
        this.job = job;
        this.progress (0, label);

        try
        {
            return await call;
        }
        finally
        {
            if (this.job === job)
            {
                this.job = null;
                $('progress').hidden = true;
            }
        }
    }

    progress (share, label)
    {
        $('progress').hidden = false;
        $('progress-bar').value = share;
        $('progress-label').textContent = `${label} ${Math.floor (share * 100)} %`;
    }

    async open (file)
    {
        this.player.stop ();
        this.stopped ();
        this.alert ('');
        this.status (`Opening ${file.name}`);

        try
        {
            this.info = await this.client.call ('open', { blob: file, name: file.name });
        }
        catch (e)
        {
            this.info = null;
            this.enable (false);
            this.alert (e.refused ? e.message : `Cannot open ${file.name}: ${e.message}`);
            this.status ('');
            return;
        }

        $('file-name').textContent = `${file.name}: ${(this.info.frames / this.info.sampleRate).toFixed (1)} s, `
            + `${this.info.numChannels === 1 ? 'mono' : `${this.info.numChannels} channels`}, ${this.info.sampleRate} Hz`;
        this.plot.setFile (this.info.frames / this.info.sampleRate);
        await this.analyse (true);
    }

    // The notes, their split and the suggestion, and the waveforms: again
    // whenever Trim or HQ changes what the gate sees.
    async analyse (takeSuggestion)
    {
        const name = this.info.name, bucket = bucketFrames (this.info.frames);

        try
        {
            const result = await this.run ('analyse', { given: this.values (), bucket }, `Analysing ${name}`);
            this.report = JSON.parse (result.report);
            this.plot.setOverview (result.overview, bucket / this.info.sampleRate);
            this.plot.setNotes (this.report.notes.map ((h) => ({ time: h.time, peakDb: h.peakDb, conflict: h.conflict })),
                                this.report.suggestedThresholdDb);
            this.showSummary (result.text);
            this.enable (true);

            if (takeSuggestion && this.report.suggestedThresholdDb !== null)
                this.useSuggested ();
            else
                this.rerender ();

            this.status (`Analysed ${name}: ${this.report.notes.length} notes; `
                         + (this.report.suggestedThresholdDb !== null ? `suggested threshold ${this.report.suggestedThresholdDb.toFixed (1)} dB.`
                                                                      : `no threshold suggested: ${this.report.reason}`));
        }
        catch (e)
        {
            this.failed (e, name);
        }
    }

    failed (e, name)
    {
        if (e.cancelled)
            this.status ('Stopped.');
        else
            this.alert (e.refused ? e.message : `${name}: ${e.message}`);
    }

    showSummary (text)
    {
        const r = this.report, summary = $('summary');
        summary.hidden = false;
        const group = (g, label) => (g ? `${g.count} ${label} (${g.lowestDb.toFixed (1)} to ${g.highestDb.toFixed (1)} dBFS)` : '');
        $('summary-text').textContent = r.ghostNotes
            ? `${group (r.ghostNotes, 'ghost notes')} and ${group (r.loudHits, 'hits')}; `
              + (r.suggestedThresholdDb !== null ? `suggested threshold ${r.suggestedThresholdDb.toFixed (1)} dB.` : r.reason)
            : `${r.notes.length} notes; ${r.reason || ''}`;
        $('use-suggested').disabled = r.suggestedThresholdDb === null;
        const list = $('conflicts');
        list.replaceChildren (...r.notes.filter ((h) => h.conflict).map ((h) =>
            element ('li', {}, `The ${h.group === 'ghost' ? 'ghost note' : 'hit'} at ${h.time.toFixed (2)} s (its key peaks at `
                               + `${h.peakDb.toFixed (1)} dB${h.tailOf !== null ? `, on the tail of the note at ${r.notes[h.tailOf].time.toFixed (2)} s` : ''})`
                               + ' cannot be separated: no threshold keeps it on its side.')));
        $('report-text').textContent = text;
    }

    enable (on)
    {
        for (const id of ['play', 'download-render', 'download-pops', 'download-ghosts', 'download-report'])
            $(id).disabled = ! on;
    }

    useSuggested ()
    {
        if (this.report?.suggestedThresholdDb !== null && this.report?.suggestedThresholdDb !== undefined)
            this.controls.change (this.parameter ('gateThr'), this.report.suggestedThresholdDb);
    }

    applyPreset (name)
    {
        const preset = this.description.presets.find ((p) => p.name === name);

        if (! preset)
            return;

        const before = this.values ();
        this.description.parameters.forEach ((p, i) => this.controls.show (p.id, preset.values[i]));
        this.description.parameters.forEach ((p) => this.player.set (p.id, this.controls.values[p.id]));
        this.plot.setThreshold (this.controls.values.gateThr);
        this.status (`Factory preset ${name}: ${preset.purpose}`);
        this.afterChange (before.trimInput !== this.controls.values.trimInput || before.hq !== this.controls.values.hq);
    }

    // A setting moved: heard at once, the notes re-coloured at once, the
    // waveforms rendered again in the worker.
    changed (id, value)
    {
        this.player.set (id, value);

        if (id === 'gateThr')
            this.plot.setThreshold (value);

        this.afterChange (id === 'trimInput' || id === 'hq');
    }

    afterChange (analyseAgain)
    {
        if (! this.info)
            return;

        clearTimeout (this.pending);
        this.pending = setTimeout (() => (analyseAgain ? this.analyse (false) : this.rerender ()), 120);
    }

    async rerender ()
    {
        const bucket = bucketFrames (this.info.frames), name = this.info.name;

        try
        {
            const result = await this.run ('render', { given: this.values (), bucket }, 'Rendering Pops and Ghosts');
            this.plot.setOverview (result.overview, bucket / this.info.sampleRate);
        }
        catch (e)
        {
            this.failed (e, name);
        }
    }

    listening () { return document.querySelector ('input[name="listen"]:checked').value; }

    async play ()
    {
        if (! this.info)
            return;

        try
        {
            const loop = $('loop').checked, view = this.plot.view;
            const position = this.player.position ();
            await this.player.play ({ info: this.info, loop, given: this.values (), listen: this.listening (),
                                      startSeconds: loop ? view.start : (position ?? view.start), endSeconds: view.end });
            $('stop').disabled = false;
            this.status (loop ? 'Playing the view in a loop.' : 'Playing.');
        }
        catch (e)
        {
            this.alert (`Cannot play: ${e.message}`);
        }
    }

    stopped ()
    {
        // A disabled button loses the focus: a keyboard user goes on from Play.
        if (document.activeElement === $('stop'))
            $('play').focus ();

        $('stop').disabled = true;
        this.plot.setPlayhead (null);
        $('meter-level').style.width = '0';
        $('meter-gate').textContent = 'gate closed';
    }

    meter ({ keyDb, gateOpen }, position)
    {
        const low = -80;
        const share = (dB) => `${Math.max (0, Math.min (100, (dB - low) / -low * 100))}%`;
        const level = $('meter-level');
        level.style.width = share (keyDb);
        level.classList.toggle ('open', gateOpen);
        $('meter-threshold').style.left = share (this.controls.values.gateThr);
        $('meter-gate').textContent = gateOpen ? 'gate open' : 'gate closed';
        this.plot.setPlayhead (position);
    }

    save (blob, fileName)
    {
        const link = element ('a', { href: URL.createObjectURL (blob), download: fileName });
        document.body.append (link);
        link.click ();
        link.remove ();
        setTimeout (() => URL.revokeObjectURL (link.href), 60000);
        this.status (`Saved ${fileName}.`);
    }

    async downloadAudio (which, suffix)
    {
        const fileName = `${this.baseName ()}-${suffix}.${$('as-flac').checked ? 'flac' : 'wav'}`;

        try
        {
            const blob = await this.run ('download', { given: this.values (), which, fileName, asFloat: false }, `Writing ${fileName}`);
            this.save (blob, fileName);
        }
        catch (e)
        {
            this.failed (e, fileName);
        }
    }

    async downloadReport ()
    {
        const fileName = `${this.baseName ()}-report.json`;

        try
        {
            this.save (await this.run ('report', { given: this.values () }, `Writing ${fileName}`), fileName);
        }
        catch (e)
        {
            this.failed (e, fileName);
        }
    }

    async downloadPreset (kind, extension)
    {
        const fileName = `${this.info ? this.baseName () : 'Quillanthorpe'}.${extension}`;
        this.save (await this.client.call ('preset', { given: this.values (), kind }), fileName);
    }
}

const app = new App ();
app.start ().catch ((e) => { document.getElementById ('alert').textContent = `The engine did not start: ${e.message}`; });

if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register ('sw.js').catch (() => {});
