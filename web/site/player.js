// Playback: the file's audio, decoded by the engine (the samples the
// renderer reads), from an AudioBufferSourceNode through the chain in an
// AudioWorklet, at the file's own sample rate. Up to ten minutes from the
// playhead are decoded at a time; a loop plays the view.
const maxPlayableSeconds = 600;
const workletUrl = new URL ('playback-worklet.js', import.meta.url);

/** The chain as an AudioWorkletNode in a context (loading the worklet's module once). */
async function chainNode (context, { wasmBytes, channels, given, schedule = [] })
{
    if (! context.quillanthorpeLoaded)
    {
        await context.audioWorklet.addModule (workletUrl);
        context.quillanthorpeLoaded = true;
    }

    return new AudioWorkletNode (context, 'quillanthorpe-chain', {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [channels],
        channelCount: channels, channelCountMode: 'explicit', channelInterpretation: 'discrete',
        processorOptions: { wasmBytes, channels, given, schedule },
    });
}

function audioBuffer (context, channels, sampleRate)
{
    const buffer = context.createBuffer (channels.length, channels[0].length, sampleRate);
    channels.forEach ((samples, c) => buffer.copyToChannel (samples, c));
    return buffer;
}

export class Player
{
    constructor (client, wasmBytes, { onMeter, onEnded, onError })
    {
        this.onError = onError;
        this.client = client;
        this.wasmBytes = wasmBytes;
        this.onMeter = onMeter;
        this.onEnded = onEnded;
        this.context = null;
        this.playing = null;
    }

    /** Plays from startSeconds (to endSeconds, looping when loop is set). */
    async play ({ info, startSeconds, endSeconds, loop, given, listen })
    {
        this.stop ();

        if (! this.context || this.context.sampleRate !== info.sampleRate)
        {
            await this.context?.close ();
            this.context = new AudioContext ({ sampleRate: info.sampleRate, latencyHint: 'interactive' });
        }

        // A browser without a sound device (or that holds audio back) never
        // starts the context: say so rather than wait for ever.
        await Promise.race ([this.context.resume (), new Promise ((resolve, reject) => setTimeout (
            () => this.context.state !== 'running' && reject (new Error ('the browser has not started its audio output (is a sound device available?)')),
            3000))]);
        const start = Math.floor (startSeconds * info.sampleRate);
        const end = Math.min (info.frames, Math.ceil ((loop ? endSeconds : startSeconds + maxPlayableSeconds) * info.sampleRate));
        const channels = await this.client.call ('decode', { start, frames: Math.max (1, end - start) });
        const node = await chainNode (this.context, { wasmBytes: this.wasmBytes, channels: info.numChannels, given });
        node.port.postMessage ({ listen });
        node.port.onmessage = ({ data }) =>
        {
            if (data.error)
            {
                this.stop ();
                this.onError?.(data.error);
            }
            else if (data.keyDb !== undefined)
                this.onMeter?.(data, this.position ());
        };

        const source = this.context.createBufferSource ();
        source.buffer = audioBuffer (this.context, channels, info.sampleRate);
        source.loop = loop;
        source.connect (node).connect (this.context.destination);
        source.onended = () => { if (this.playing?.source === source) { this.stop (); this.onEnded?.(); } };
        source.start ();
        this.playing = { source, node, startSeconds, startedAt: this.context.currentTime, loopSeconds: loop ? (end - start) / info.sampleRate : 0 };
    }

    /** The playhead, in seconds of the file. */
    position ()
    {
        if (! this.playing)
            return null;

        const elapsed = this.context.currentTime - this.playing.startedAt;
        return this.playing.startSeconds + (this.playing.loopSeconds > 0 ? elapsed % this.playing.loopSeconds : elapsed);
    }

    set (id, value) { this.playing?.node.port.postMessage ({ set: id, value }); }
    listen (to) { this.playing?.node.port.postMessage ({ listen: to }); }

    stop ()
    {
        if (! this.playing)
            return;

        const { source, node } = this.playing;
        this.playing = null;
        source.onended = null;
        source.stop ();
        source.disconnect ();
        node.disconnect ();
    }
}

/** The chain over whole channels of audio in an OfflineAudioContext, as
    playback runs it: the worklet's output, a Float32Array per channel. */
export async function renderOffline ({ wasmBytes, channels, sampleRate, given = {}, schedule = [] })
{
    const context = new OfflineAudioContext (channels.length, channels[0].length, sampleRate);
    const node = await chainNode (context, { wasmBytes, channels: channels.length, given, schedule });
    const source = context.createBufferSource ();
    source.buffer = audioBuffer (context, channels, sampleRate);
    let failure = null;
    node.port.onmessage = ({ data }) => { failure ??= data.error; };
    source.connect (node).connect (context.destination);
    source.start (0);
    const rendered = await context.startRendering ();

    if (failure)
        throw new Error (`the chain did not start: ${failure}`);

    return Array.from ({ length: rendered.numberOfChannels }, (_, c) => rendered.getChannelData (c));
}
