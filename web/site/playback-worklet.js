// The AudioWorkletProcessor that plays through the plug-in's processing
// chain, 128 frames a block at the file's own sample rate, with the engine
// compiled from the bytes the page hands over (a worklet can neither fetch
// nor wait). Settings change at once (port messages: { set, value },
// { listen }) or at a frame (processorOptions.schedule: [frame, id, value]).
// It reports the key level and whether the gate is open about every 40 ms.
import { loadEngineSync } from './quillanthorpe.js';

class ChainProcessor extends AudioWorkletProcessor
{
    constructor ({ processorOptions })
    {
        super ();
        const { wasmBytes, channels, given = {}, schedule = [] } = processorOptions;

        try
        {
            this.engine = loadEngineSync (new WebAssembly.Module (wasmBytes));
            this.live = this.engine.live (sampleRate, channels, 128);
        }
        catch (e)
        {
            // The page hears of it (it would otherwise play silence).
            this.port.postMessage ({ error: String (e.message || e) });
            throw e;
        }

        this.port.postMessage ({ ready: true });
        this.channels = channels;
        this.silence = Array.from ({ length: channels }, () => new Float32Array (128));
        this.schedule = [...schedule].sort ((a, b) => a[0] - b[0]);
        this.meterEvery = Math.max (1, Math.round (0.04 * sampleRate / 128));
        this.blocks = 0;

        for (const [id, value] of Object.entries (given))
            this.live.set (id, value);

        this.port.onmessage = ({ data }) =>
        {
            if (data.set !== undefined)
                this.live.set (data.set, data.value);

            if (data.listen !== undefined)
                this.live.listen (data.listen);
        };
    }

    process (inputs, outputs)
    {
        while (this.schedule.length > 0 && this.schedule[0][0] <= currentFrame)
        {
            const [, id, value] = this.schedule.shift ();
            this.live.set (id, value);
        }

        const input = inputs[0].length > 0 ? inputs[0] : this.silence;
        const output = outputs[0];
        this.live.process (input.map ((c) => c.subarray (0, output[0].length)), output);

        if (++this.blocks % this.meterEvery === 0)
            this.port.postMessage ({ keyDb: this.live.keyDb, gateOpen: this.live.gateOpen, frame: currentFrame });

        return true;
    }
}

registerProcessor ('quillanthorpe-chain', ChainProcessor);
