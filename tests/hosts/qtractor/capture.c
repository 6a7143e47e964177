/* A JACK client that records what a host plays: it connects an input of its
   own to each of the given output ports, locates the JACK transport to frame 0, starts
   it and keeps FRAMES frames from the first cycle in which the transport
   rolls, one cycle after the other; then it stops the transport and writes
   them as a 32-bit float WAV file, a channel for each port. No xrun may happen (an xrun shifts
   the host's timeline by a period): one makes the run fail.

   The host's timeline need not start where the transport's frame count says
   (Qtractor's runs a few periods ahead of it): the recording is aligned
   with what it should hold by its content.

     capture OUT.wav FRAMES TIMEOUT_SECONDS PORT...

   The server is JACK_DEFAULT_SERVER's. Exit status 0 when all FRAMES came
   without an xrun, 1 otherwise. */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE

#include <jack/jack.h>
#include <jack/transport.h>

#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static jack_client_t* client;
enum
{
    maxPorts = 32
};
static int numPorts;
static jack_port_t* inputs[maxPorts];
static float* recorded[maxPorts];
static jack_nframes_t total;
static atomic_long framesIn, xruns;

static int process (jack_nframes_t frames, void* unused)
{
    (void) unused;

    if (jack_transport_query (client, NULL) != JackTransportRolling)
        return 0;

    const long done = atomic_load (&framesIn);
    const long n = done + (long) frames <= (long) total ? (long) frames : (long) total - done;

    if (n > 0)
    {
        for (int c = 0; c < numPorts; ++c)
            memcpy (recorded[c] + done, jack_port_get_buffer (inputs[c], frames), (size_t) n * sizeof (float));

        atomic_store (&framesIn, done + n);
    }

    return 0;
}

static int xrun (void* unused)
{
    (void) unused;
    atomic_fetch_add (&xruns, 1);
    return 0;
}

static void put32 (FILE* f, uint32_t v)
{
    const unsigned char b[4] = { (unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16),
                                 (unsigned char) (v >> 24) };
    fwrite (b, 1, 4, f);
}

static void put16 (FILE* f, uint16_t v)
{
    const unsigned char b[2] = { (unsigned char) v, (unsigned char) (v >> 8) };
    fwrite (b, 1, 2, f);
}

static int writeWav (const char* path, uint32_t rate)
{
    FILE* f = fopen (path, "wb");

    if (f == NULL)
        return 0;

    const uint32_t frameSize = 4u * (uint32_t) numPorts, dataSize = total * frameSize;
    fwrite ("RIFF", 1, 4, f);
    put32 (f, 4 + 8 + 16 + 8 + dataSize);
    fwrite ("WAVEfmt ", 1, 8, f);
    put32 (f, 16);
    put16 (f, 3); /* IEEE float */
    put16 (f, (uint16_t) numPorts);
    put32 (f, rate);
    put32 (f, rate * frameSize);
    put16 (f, (uint16_t) frameSize);
    put16 (f, 32);
    fwrite ("data", 1, 4, f);
    put32 (f, dataSize);

    for (jack_nframes_t i = 0; i < total; ++i)
        for (int c = 0; c < numPorts; ++c)
        {
            uint32_t bits;
            memcpy (&bits, &recorded[c][i], 4);
            put32 (f, bits);
        }

    return fclose (f) == 0;
}

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

int main (int argc, char** argv)
{
    numPorts = argc - 4;

    if (numPorts < 1 || numPorts > maxPorts)
    {
        fprintf (stderr, "usage: capture OUT.wav FRAMES TIMEOUT_SECONDS PORT... (1 to %d ports)\n", maxPorts);
        return 2;
    }

    total = (jack_nframes_t) strtoul (argv[2], NULL, 10);
    const double timeout = strtod (argv[3], NULL);

    for (int c = 0; c < numPorts; ++c)
        if ((recorded[c] = calloc (total, sizeof (float))) == NULL)
            return 1;

    jack_status_t status;
    client = jack_client_open ("capture", JackNoStartServer, &status);

    if (client == NULL)
    {
        fprintf (stderr, "capture: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    for (int c = 0; c < numPorts; ++c)
    {
        char name[16];
        snprintf (name, sizeof name, "in_%d", c + 1);

        if ((inputs[c] = jack_port_register (client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)) == NULL)
        {
            fprintf (stderr, "capture: cannot register %s\n", name);
            return 1;
        }
    }

    jack_set_process_callback (client, process, NULL);
    jack_set_xrun_callback (client, xrun, NULL);

    if (jack_activate (client) != 0)
    {
        fprintf (stderr, "capture: cannot activate the client\n");
        return 1;
    }

    for (int c = 0; c < numPorts; ++c)
        if (jack_connect (client, argv[4 + c], jack_port_name (inputs[c])) != 0)
        {
            fprintf (stderr, "capture: cannot connect %s\n", argv[4 + c]);
            return 1;
        }

    jack_transport_stop (client);
    jack_transport_locate (client, 0);
    usleep (500000);
    const double started = now();
    jack_transport_start (client);

    while (atomic_load (&framesIn) < (long) total && now() - started < timeout)
        usleep (20000);

    jack_transport_stop (client);
    usleep (100000);
    const uint32_t rate = jack_get_sample_rate (client);
    const jack_nframes_t period = jack_get_buffer_size (client);
    jack_deactivate (client);
    jack_client_close (client);

    printf ("capture: %ld of %u frames in periods of %u at %u Hz, %ld xruns\n", atomic_load (&framesIn), total, period,
            rate, atomic_load (&xruns));

    if (! writeWav (argv[1], rate))
    {
        fprintf (stderr, "capture: cannot write %s\n", argv[1]);
        return 1;
    }

    return atomic_load (&framesIn) == (long) total && atomic_load (&xruns) == 0 ? 0 : 1;
}
