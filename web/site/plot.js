// The plot: the input, the Pops and the Ghosts as waveforms on one time
// axis, and between them every note at the level the gate sees (its key
// peak, dB), coloured by the side of the threshold it falls on, with the
// threshold as a line to drag and the suggested one marked. Zoom and scroll
// move the time axis; the waveforms are drawn once per view into a layer of
// their own, so that dragging the threshold redraws the notes alone.
//
// Everything is laid out in CSS pixels (this.width by this.height) and drawn
// at the device's own pixels (the canvas's backing store is `scale` times as
// large): text stays 12 pixels high to the eye on a phone as on a desktop.
// The top strip of the notes lane holds its labels, so that no label covers
// a note.
const colours = { input: '#3f4650', pops: '#c2410c', ghosts: '#15803d', grid: '#dedbd4', text: '#3b3f46', threshold: '#0b5cad' };
const margin = { left: 64, right: 36, top: 6, bottom: 26 };
const labelStrip = 18;   // at the top of the notes lane: its name, the threshold, the suggestion
const tickSpacing = 80;  // the least room, in pixels, between two time labels

export class Plot
{
    constructor (canvas, handle, { onThreshold })
    {
        this.canvas = canvas;
        this.handle = handle;
        this.onThreshold = onThreshold;
        this.layer = document.createElement ('canvas');
        this.overview = null;
        this.notes = [];
        this.thresholdDb = -40;
        this.suggestedDb = null;
        this.view = { start: 0, end: 1 };   // seconds
        this.duration = 1;
        this.playhead = null;
        this.width = canvas.width;
        this.height = canvas.height;
        this.scale = 1;
        this.listen ();
    }

    // The size the canvas shows, in CSS pixels, and the device pixels to
    // each of them.
    resize (width, height, scale)
    {
        this.width = width;
        this.height = height;
        this.scale = scale;
        this.canvas.width = Math.round (width * scale);
        this.canvas.height = Math.round (height * scale);
        this.layerKey = null;
        this.draw ();
    }

    // Lanes, top to bottom: input, notes (dB), Pops, Ghosts.
    lanes ()
    {
        const h = this.height - margin.top - margin.bottom;
        const heights = [0.24, 0.36, 0.2, 0.2].map ((share) => Math.round (share * h));
        let y = margin.top;
        const [input, notes, pops, ghosts] = heights.map ((height) => { const lane = { y, height }; y += height; return lane; });
        return { input, notes, pops, ghosts };
    }

    setFile (duration)
    {
        this.duration = Math.max (duration, 1e-3);
        this.view = { start: 0, end: this.duration };
        this.overview = null;
        this.notes = [];
        this.suggestedDb = null;
        this.layerKey = null;
    }

    setOverview (overview, bucketSeconds)
    {
        this.overview = overview;
        // All three on the input's scale: the Ghosts as loud as they are
        // against the hits.
        let peak = 0;

        for (let b = 0; b < overview.input.min.length; ++b)
            peak = Math.max (peak, -overview.input.min[b], overview.input.max[b]);

        this.peak = peak > 0 ? peak : 1;
        this.bucketSeconds = bucketSeconds;
        this.layerKey = null;
        this.draw ();
    }

    setNotes (notes, suggestedDb)
    {
        this.notes = notes;
        this.suggestedDb = suggestedDb;
        this.draw ();
    }

    setThreshold (dB)
    {
        this.thresholdDb = dB;
        this.describeHandle ();
        this.draw ();
    }

    setPlayhead (seconds) { this.playhead = seconds; this.draw (); }

    // The notes lane's dB range: from the quietest of -60 dB, the notes and
    // the threshold (less 6 dB) up to 0 dB. Kept from one change of the
    // notes or the threshold to the next: every note's place asks for it.
    dbRange ()
    {
        if (this.range?.notes !== this.notes || this.range.thresholdDb !== this.thresholdDb)
        {
            let low = Math.min (-60, this.thresholdDb - 6), high = 0;

            for (const note of this.notes)
            {
                low = Math.min (low, note.peakDb - 6);
                high = Math.max (high, note.peakDb + 3);
            }

            this.range = { notes: this.notes, thresholdDb: this.thresholdDb, low: Math.max (low, -120), high };
        }

        return this.range;
    }

    x (seconds)
    {
        const width = this.width - margin.left - margin.right;
        return margin.left + (seconds - this.view.start) / (this.view.end - this.view.start) * width;
    }

    seconds (x)
    {
        const width = this.width - margin.left - margin.right;
        return this.view.start + (x - margin.left) / width * (this.view.end - this.view.start);
    }

    yOfDb (dB)
    {
        const { notes } = this.lanes (), { low, high } = this.dbRange ();
        return notes.y + labelStrip + (high - dB) / (high - low) * (notes.height - labelStrip);
    }

    dbOfY (y)
    {
        const { notes } = this.lanes (), { low, high } = this.dbRange ();
        return high - (y - notes.y - labelStrip) / (notes.height - labelStrip) * (high - low);
    }

    zoom (factor, centre = (this.view.start + this.view.end) / 2)
    {
        const span = Math.min (this.duration, Math.max (0.05, (this.view.end - this.view.start) * factor));
        const start = Math.min (Math.max (0, centre - span / 2), this.duration - span);
        this.view = { start, end: start + span };
        this.layerKey = null;
        this.draw ();
    }

    scrollTo (share)
    {
        const span = this.view.end - this.view.start;
        const start = share * (this.duration - span);
        this.view = { start, end: start + span };
        this.layerKey = null;
        this.draw ();
    }

    scrollShare ()
    {
        const span = this.view.end - this.view.start;
        return span >= this.duration ? 0 : this.view.start / (this.duration - span);
    }

    draw ()
    {
        if (this.frame)
            return;

        this.frame = requestAnimationFrame (() => { this.frame = null; this.drawNow (); });
    }

    drawNow ()
    {
        const context = this.canvas.getContext ('2d');
        const key = `${this.view.start},${this.view.end},${this.canvas.width},${this.canvas.height}`;

        if (this.layerKey !== key)
        {
            this.drawWaveforms ();
            this.layerKey = key;
        }

        context.setTransform (1, 0, 0, 1, 0, 0);
        context.clearRect (0, 0, this.canvas.width, this.canvas.height);
        context.drawImage (this.layer, 0, 0);
        context.setTransform (this.scale, 0, 0, this.scale, 0, 0);
        this.drawNotes (context);
        this.placeHandle ();
    }

    drawWaveforms ()
    {
        this.layer.width = this.canvas.width;
        this.layer.height = this.canvas.height;
        const context = this.layer.getContext ('2d');
        context.setTransform (this.scale, 0, 0, this.scale, 0, 0);
        const lanes = this.lanes ();
        context.font = '12px system-ui, sans-serif';
        context.textBaseline = 'middle';

        for (const [name, label] of [['input', 'Input'], ['pops', 'Pops'], ['ghosts', 'Ghosts']])
        {
            const lane = lanes[name];
            context.fillStyle = colours.text;
            context.fillText (label, 6, lane.y + lane.height / 2);
            context.strokeStyle = colours.grid;
            context.strokeRect (margin.left, lane.y + 0.5, this.width - margin.left - margin.right, lane.height - 1);

            if (this.overview)
                this.drawWaveform (context, this.overview[name], lane, colours[name]);
        }

        this.drawTimeAxis (context, lanes.ghosts.y + lanes.ghosts.height);
    }

    // Each device pixel column: the smallest and largest sample of the buckets in it.
    drawWaveform (context, signal, lane, colour)
    {
        const count = signal.min.length, middle = lane.y + lane.height / 2, scale = (lane.height / 2 - 2) / this.peak;
        const column = 1 / this.scale;
        context.fillStyle = colour;

        for (let x = margin.left; x < this.width - margin.right; x += column)
        {
            const from = Math.max (0, Math.floor (this.seconds (x) / this.bucketSeconds));
            const to = Math.min (count, Math.max (from + 1, Math.ceil (this.seconds (x + column) / this.bucketSeconds)));
            let low = 0, high = 0;

            for (let b = from; b < to; ++b)
            {
                low = Math.min (low, signal.min[b]);
                high = Math.max (high, signal.max[b]);
            }

            const top = middle - Math.min (this.peak, high) * scale, bottom = middle - Math.max (-this.peak, low) * scale;
            context.fillRect (x, top, column, Math.max (column, bottom - top));
        }
    }

    drawTimeAxis (context, y)
    {
        // As many labels as fit with room between them: fewer on a phone.
        const span = this.view.end - this.view.start;
        const fit = Math.max (2, Math.floor ((this.width - margin.left - margin.right) / tickSpacing));
        const step = [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200].find ((s) => span / s <= fit) || 1800;
        context.fillStyle = colours.text;
        context.textAlign = 'center';

        for (let t = Math.ceil (this.view.start / step) * step; t <= this.view.end; t += step)
        {
            const label = step >= 60 ? `${Math.floor (t / 60)}:${String (Math.round (t % 60)).padStart (2, '0')}` : `${+t.toFixed (2)} s`;
            context.fillText (label, this.x (t), y + 13);
        }

        context.textAlign = 'start';
    }

    drawNotes (context)
    {
        const { notes: lane } = this.lanes (), { low, high } = this.dbRange ();
        const right = this.width - margin.right;
        const strip = lane.y + labelStrip / 2;
        context.font = '12px system-ui, sans-serif';
        context.textBaseline = 'middle';
        context.fillStyle = colours.text;
        context.fillText ('Notes', 6, strip);

        // The dB scale, its labels in the margin, clear of the lane's name.
        for (let dB = Math.floor (high / 10) * 10; dB >= low; dB -= 10)
        {
            const y = this.yOfDb (dB);
            context.fillStyle = colours.grid;
            context.fillRect (margin.left, y, right - margin.left, 1 / this.scale);
            context.fillStyle = colours.text;

            if (y > lane.y + labelStrip + 6)
                context.fillText (`${dB} dB`, 6, y);
        }

        // The labels of the lines, in the strip above the notes: the
        // threshold's at the right, the suggestion's at the left, shortened
        // where the two would meet (a phone).
        const thresholdLabel = `threshold ${this.thresholdDb.toFixed (2)} dB`;
        context.fillStyle = colours.threshold;
        context.textAlign = 'end';
        context.fillText (thresholdLabel, right - 4, strip);

        if (this.suggestedDb !== null)
        {
            const y = this.yOfDb (this.suggestedDb);
            context.setLineDash ([6, 4]);
            context.strokeStyle = colours.text;
            context.beginPath ();
            context.moveTo (margin.left, y);
            context.lineTo (right, y);
            context.stroke ();
            context.setLineDash ([]);

            const room = right - margin.left - 8 - context.measureText (thresholdLabel).width - 12;
            const long = `- - suggested ${this.suggestedDb.toFixed (1)} dB`, short = `- - ${this.suggestedDb.toFixed (1)} dB`;
            const label = context.measureText (long).width <= room ? long : short;
            context.fillStyle = colours.text;
            context.textAlign = 'start';

            if (context.measureText (label).width <= room)
                context.fillText (label, margin.left + 4, strip);
        }

        context.textAlign = 'start';

        for (const note of this.notes)
        {
            if (note.time < this.view.start || note.time > this.view.end)
                continue;

            const x = this.x (note.time), y = this.yOfDb (note.peakDb);
            context.fillStyle = note.peakDb > this.thresholdDb ? colours.pops : colours.ghosts;
            context.beginPath ();
            context.arc (x, y, 3.5, 0, 2 * Math.PI);
            context.fill ();

            if (note.conflict)
            {
                context.strokeStyle = colours.text;
                context.beginPath ();
                context.arc (x, y, 6, 0, 2 * Math.PI);
                context.stroke ();
            }
        }

        const y = this.yOfDb (this.thresholdDb);
        context.fillStyle = colours.threshold;
        context.fillRect (margin.left, y - 1, right - margin.left, 2);

        if (this.playhead !== null && this.playhead >= this.view.start && this.playhead <= this.view.end)
        {
            context.fillStyle = colours.text;
            context.fillRect (this.x (this.playhead), margin.top, 1, this.height - margin.top - margin.bottom);
        }
    }

    // The handle that carries the threshold line for the keyboard, at its right end.
    placeHandle ()
    {
        const scale = this.canvas.clientHeight / this.height;
        this.handle.hidden = false;
        this.handle.style.top = `${this.yOfDb (this.thresholdDb) * scale}px`;
    }

    // What a screen reader says of the handle, as soon as the threshold
    // moves: the drawing waits for the next frame, which a busy or hidden
    // tab may hold back.
    describeHandle ()
    {
        this.handle.setAttribute ('aria-valuenow', this.thresholdDb.toFixed (2));
        this.handle.setAttribute ('aria-valuetext', `${this.thresholdDb.toFixed (2)} dB`);
    }

    // Dragging in the notes lane (mouse, pen or touch) sets the threshold;
    // dragging elsewhere scrolls; the wheel zooms; the handle takes the keys.
    listen ()
    {
        const local = (event) =>
        {
            const box = this.canvas.getBoundingClientRect ();
            return { x: (event.clientX - box.left) * this.width / box.width,
                     y: (event.clientY - box.top) * this.height / box.height };
        };
        let dragging = null;

        this.canvas.addEventListener ('pointerdown', (event) =>
        {
            const { x, y } = local (event), lane = this.lanes ().notes;
            dragging = y >= lane.y && y <= lane.y + lane.height ? { kind: 'threshold' } : { kind: 'scroll', x, start: this.view.start };
            this.canvas.setPointerCapture (event.pointerId);
            move (event);
        });

        const move = (event) =>
        {
            if (! dragging)
                return;

            const { x, y } = local (event);

            if (dragging.kind === 'threshold')
                this.onThreshold (this.dbOfY (y));
            else
            {
                const span = this.view.end - this.view.start;
                const start = Math.min (Math.max (0, dragging.start - (x - dragging.x) / (this.width - margin.left - margin.right) * span),
                                        this.duration - span);
                this.view = { start, end: start + span };
                this.layerKey = null;
                this.draw ();
                this.onScroll?.();
            }
        };

        this.canvas.addEventListener ('pointermove', move);
        this.canvas.addEventListener ('pointerup', () => { dragging = null; });
        this.canvas.addEventListener ('pointercancel', () => { dragging = null; });
        this.canvas.addEventListener ('wheel', (event) =>
        {
            event.preventDefault ();
            this.zoom (event.deltaY > 0 ? 1.25 : 0.8, this.seconds (local (event).x));
            this.onScroll?.();
        }, { passive: false });

        this.handle.addEventListener ('keydown', (event) =>
        {
            const steps = { ArrowUp: 0.1, ArrowRight: 0.1, ArrowDown: -0.1, ArrowLeft: -0.1, PageUp: 3, PageDown: -3 };

            if (event.key in steps)
            {
                event.preventDefault ();
                this.onThreshold (this.thresholdDb + steps[event.key] * (event.shiftKey ? 10 : 1));
            }
        });
    }
}
