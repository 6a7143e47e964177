// The page's side of the worker (worker.js): calls that answer with a
// promise, report their progress, and can be cancelled.
export class EngineClient
{
    constructor ()
    {
        this.worker = new Worker (new URL ('worker.js', import.meta.url), { type: 'module' });
        this.pending = new Map ();
        this.nextId = 1;
        this.worker.onmessage = ({ data }) =>
        {
            const call = this.pending.get (data.id);

            if (! call)
                return;

            if (data.type === 'progress')
            {
                call.onProgress?.(data.share);
                return;
            }

            this.pending.delete (data.id);

            if (data.type === 'done')
                call.resolve (data.result);
            else
                call.reject (Object.assign (new Error (data.message), { refused: data.refused, cancelled: data.cancelled }));
        };
    }

    /** Sends a call; the promise has its id (for cancel) as .id. */
    call (type, args = {}, { onProgress = null, transfer = [] } = {})
    {
        const id = this.nextId++;
        const promise = new Promise ((resolve, reject) => this.pending.set (id, { resolve, reject, onProgress }));
        this.worker.postMessage ({ id, type, ...args }, transfer);
        promise.id = id;
        return promise;
    }

    cancel (id) { this.worker.postMessage ({ type: 'cancel', target: id }); }
}
