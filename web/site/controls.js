// The nine parameters as controls, with the plug-in's names, ranges,
// defaults and two-decimal text: a slider and a text box for each
// continuous one (typed text is read as a number and kept in the range, as
// the plug-in reads it), a checkbox for each switch.
const steps = { dB: 0.1, ms: 0.5 };

export class Controls
{
    constructor (container, parameters, onChange)
    {
        this.parameters = parameters;
        this.onChange = onChange;
        this.values = Object.fromEntries (parameters.map ((p) => [p.id, p.default]));
        this.inputs = {};

        for (const p of parameters)
            container.append (p.switch ? this.makeSwitch (p) : this.makeSlider (p));
    }

    makeSlider (p)
    {
        const row = element ('div', { class: 'control' });
        const slider = element ('input', { type: 'range', id: `control-${p.id}`, min: p.minimum, max: p.maximum,
                                           step: steps[p.unit] || 0.01, value: p.default });
        const label = element ('label', { for: slider.id }, p.name);
        const text = element ('input', { type: 'text', inputmode: 'decimal', 'aria-label': `${p.name} value${p.unit ? ` in ${p.unit}` : ''}`,
                                         value: p.default.toFixed (2), size: 6 });
        const unit = element ('span', { class: 'unit' }, p.unit);
        const cell = element ('span', {}, text, ' ', unit);

        slider.addEventListener ('input', () => this.change (p, Number (slider.value)));
        text.addEventListener ('change', () =>
        {
            const typed = Number.parseFloat (text.value.replace (',', '.'));
            this.change (p, Number.isFinite (typed) ? typed : this.values[p.id]);
        });

        this.inputs[p.id] = { slider, text };
        row.append (label, slider, cell);
        return row;
    }

    makeSwitch (p)
    {
        const row = element ('div', { class: 'control switch' });
        const box = element ('input', { type: 'checkbox', id: `control-${p.id}` });
        box.checked = p.default >= 0.5;
        const label = element ('label', { for: box.id }, p.name);
        box.addEventListener ('change', () => this.change (p, box.checked ? 1 : 0));
        this.inputs[p.id] = { box };
        row.append (label, box);
        return row;
    }

    /** Sets a parameter as if the user had (in its own unit), and says so. */
    change (p, value)
    {
        this.show (p.id, value);
        this.onChange (p.id, this.values[p.id]);
    }

    /** Shows a value without telling anyone: kept in the range, two decimals. */
    show (id, value)
    {
        const p = this.parameters.find ((q) => q.id === id);
        const kept = p.switch ? (value >= 0.5 ? 1 : 0) : Math.min (p.maximum, Math.max (p.minimum, Math.round (value * 100) / 100));
        this.values[id] = kept;
        const { slider, text, box } = this.inputs[id];

        if (box)
            box.checked = kept >= 0.5;
        else
        {
            slider.value = kept;
            text.value = kept.toFixed (2);
        }
    }

    setAll (values)
    {
        for (const [id, value] of Object.entries (values))
            this.show (id, value);
    }
}

export function element (tag, attributes = {}, ...children)
{
    const node = document.createElement (tag);

    for (const [name, value] of Object.entries (attributes))
        node.setAttribute (name, value);

    node.append (...children);
    return node;
}
