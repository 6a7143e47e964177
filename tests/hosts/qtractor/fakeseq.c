/* LD_PRELOAD shim: a do-nothing ALSA sequencer, so a host that insists on
   snd_seq_open() (qtractor) can start where the kernel has no ALSA (/dev/snd).
   Only the calls that take a snd_seq_t* are replaced; struct helpers
   (*_sizeof, *_get_*, *_set_*) still come from the real libasound. */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#include <stdio.h>

static int pipefd[2] = { -1, -1 };
static int next_port = 0;
#define FAKE ((snd_seq_t*) (void*) &pipefd)

int snd_seq_open (snd_seq_t** h, const char* name, int streams, int mode)
{
    (void) streams;
    (void) mode;
    if (pipefd[0] < 0 && pipe (pipefd) < 0)
        return -errno;
    fprintf (stderr, "fakeseq: snd_seq_open(%s) -> fake\n", name ? name : "");
    *h = FAKE;
    return 0;
}
int snd_seq_close (snd_seq_t* h)
{
    (void) h;
    return 0;
}
int snd_seq_client_id (snd_seq_t* h)
{
    (void) h;
    return 128;
}
int snd_seq_set_client_name (snd_seq_t* h, const char* n)
{
    (void) h;
    (void) n;
    return 0;
}
int snd_seq_alloc_queue (snd_seq_t* h)
{
    (void) h;
    return 0;
}
int snd_seq_free_queue (snd_seq_t* h, int q)
{
    (void) h;
    (void) q;
    return 0;
}
int snd_seq_control_queue (snd_seq_t* h, int q, int t, int v, snd_seq_event_t* e)
{
    (void) h;
    (void) q;
    (void) t;
    (void) v;
    (void) e;
    return 0;
}
int snd_seq_create_simple_port (snd_seq_t* h, const char* n, unsigned int c, unsigned int t)
{
    (void) h;
    (void) n;
    (void) c;
    (void) t;
    return next_port++;
}
int snd_seq_delete_simple_port (snd_seq_t* h, int p)
{
    (void) h;
    (void) p;
    return 0;
}
int snd_seq_drain_output (snd_seq_t* h)
{
    (void) h;
    return 0;
}
int snd_seq_drop_input (snd_seq_t* h)
{
    (void) h;
    return 0;
}
int snd_seq_drop_output (snd_seq_t* h)
{
    (void) h;
    return 0;
}
int snd_seq_event_input (snd_seq_t* h, snd_seq_event_t** ev)
{
    (void) h;
    *ev = NULL;
    return -EAGAIN;
}
int snd_seq_event_input_pending (snd_seq_t* h, int f)
{
    (void) h;
    (void) f;
    return 0;
}
int snd_seq_event_output (snd_seq_t* h, snd_seq_event_t* e)
{
    (void) h;
    (void) e;
    return 0;
}
int snd_seq_event_output_direct (snd_seq_t* h, snd_seq_event_t* e)
{
    (void) h;
    (void) e;
    return 0;
}
int snd_seq_get_any_client_info (snd_seq_t* h, int c, snd_seq_client_info_t* i)
{
    (void) h;
    (void) c;
    (void) i;
    return -ENOENT;
}
int snd_seq_get_any_port_info (snd_seq_t* h, int c, int p, snd_seq_port_info_t* i)
{
    (void) h;
    (void) c;
    (void) p;
    (void) i;
    return -ENOENT;
}
int snd_seq_get_port_info (snd_seq_t* h, int p, snd_seq_port_info_t* i)
{
    (void) h;
    (void) p;
    (void) i;
    return 0;
}
int snd_seq_set_port_info (snd_seq_t* h, int p, snd_seq_port_info_t* i)
{
    (void) h;
    (void) p;
    (void) i;
    return 0;
}
int snd_seq_get_queue_status (snd_seq_t* h, int q, snd_seq_queue_status_t* s)
{
    (void) h;
    (void) q;
    (void) s;
    return 0;
}
int snd_seq_get_queue_tempo (snd_seq_t* h, int q, snd_seq_queue_tempo_t* t)
{
    (void) h;
    (void) q;
    (void) t;
    return 0;
}
int snd_seq_set_queue_tempo (snd_seq_t* h, int q, snd_seq_queue_tempo_t* t)
{
    (void) h;
    (void) q;
    (void) t;
    return 0;
}
int snd_seq_set_queue_timer (snd_seq_t* h, int q, snd_seq_queue_timer_t* t)
{
    (void) h;
    (void) q;
    (void) t;
    return 0;
}
int snd_seq_poll_descriptors_count (snd_seq_t* h, short ev)
{
    (void) h;
    (void) ev;
    return 1;
}
int snd_seq_poll_descriptors (snd_seq_t* h, struct pollfd* p, unsigned int n, short ev)
{
    (void) h;
    if (n < 1)
        return 0;
    p[0].fd = pipefd[0];
    p[0].events = ev;
    p[0].revents = 0;
    return 1;
}
int snd_seq_query_next_client (snd_seq_t* h, snd_seq_client_info_t* i)
{
    (void) h;
    (void) i;
    return -ENOENT;
}
int snd_seq_query_next_port (snd_seq_t* h, snd_seq_port_info_t* i)
{
    (void) h;
    (void) i;
    return -ENOENT;
}
int snd_seq_query_port_subscribers (snd_seq_t* h, snd_seq_query_subscribe_t* s)
{
    (void) h;
    (void) s;
    return -ENOENT;
}
int snd_seq_remove_events (snd_seq_t* h, snd_seq_remove_events_t* r)
{
    (void) h;
    (void) r;
    return 0;
}
int snd_seq_subscribe_port (snd_seq_t* h, snd_seq_port_subscribe_t* s)
{
    (void) h;
    (void) s;
    return 0;
}
int snd_seq_unsubscribe_port (snd_seq_t* h, snd_seq_port_subscribe_t* s)
{
    (void) h;
    (void) s;
    return 0;
}
