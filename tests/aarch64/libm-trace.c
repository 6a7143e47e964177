/* Preloaded into quillanthorpe-render (LD_PRELOAD) by tests/aarch64/run-tests.sh
   to compare the C library's results on aarch64 with those on x86-64 on the
   inputs the tests use. The plug-in's own exponentials do not come from the C
   library (source/dsp/Exponentials.h), but the renderer's analysis, plot and
   demo call these functions, and two C libraries need not round them alike.

   Each call is passed on to the C library, and its arguments and result are
   added into a digest per function; the digests are written to the file that
   QUILLANTHORPE_LIBM_TRACE names when the program ends, one line per function
   called: "<name> <calls> <digest>". A digest is the sum of a hash of each
   call's bits, so it does not depend on the calls' order (or their threads).
   With QUILLANTHORPE_LIBM_TRACE_CALLS naming a file, every call is also
   written there, "<name> <argument bits>... -> <result bits>" (sincos: the
   argument, the sine, the cosine), to find a
   difference the digests show. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*function) (void);

struct traced
{
    const char* name;
    function next;
    uint64_t calls;
    uint64_t digest;
};

static FILE* callLog;

static uint64_t hashBits (const uint64_t* bits, int count)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 64; b += 8)
            h = (h ^ ((bits[i] >> b) & 0xff)) * 0x100000001b3u;
    return h;
}

static void note (struct traced* t, const uint64_t* bits, int count)
{
    __atomic_add_fetch (&t->calls, 1, __ATOMIC_RELAXED);
    __atomic_add_fetch (&t->digest, hashBits (bits, count), __ATOMIC_RELAXED);

    if (callLog != NULL)
    {
        flockfile (callLog);
        fprintf (callLog, "%s", t->name);
        for (int i = 0; i < count; ++i)
            fprintf (callLog, i + 1 == count ? " -> %016llx" : " %016llx", (unsigned long long) bits[i]);
        fputc ('\n', callLog);
        funlockfile (callLog);
    }
}

/* The C library's function (dlsym's object pointer copied into a function
   pointer, as POSIX has it). */
static function nextOf (struct traced* t)
{
    function f = __atomic_load_n (&t->next, __ATOMIC_ACQUIRE);
    if (f == NULL)
    {
        void* found = dlsym (RTLD_NEXT, t->name);
        if (found == NULL)
        {
            fprintf (stderr, "libm-trace: no %s in the C library\n", t->name);
            abort();
        }
        memcpy (&f, &found, sizeof f);
        __atomic_store_n (&t->next, f, __ATOMIC_RELEASE);
    }
    return f;
}

static uint64_t bitsOfDouble (double x)
{
    uint64_t u;
    memcpy (&u, &x, sizeof u);
    return u;
}
static uint64_t bitsOfFloat (float x)
{
    uint32_t u;
    memcpy (&u, &x, sizeof u);
    return u;
}

/* One wrapper per function: double or float, one or two arguments. */
#define TRACE_1(type, bitsOf, name)                                                                                    \
 static struct traced traced_##name = { #name, NULL, 0, 0 };                                                           \
 type name (type x)                                                                                                    \
 {                                                                                                                     \
  const type r = ((type (*) (type)) nextOf (&traced_##name)) (x);                                                      \
  const uint64_t bits[] = { bitsOf (x), bitsOf (r) };                                                                  \
  note (&traced_##name, bits, 2);                                                                                      \
  return r;                                                                                                            \
 }

#define TRACE_2(type, bitsOf, name)                                                                                    \
 static struct traced traced_##name = { #name, NULL, 0, 0 };                                                           \
 type name (type x, type y)                                                                                            \
 {                                                                                                                     \
  const type r = ((type (*) (type, type)) nextOf (&traced_##name)) (x, y);                                             \
  const uint64_t bits[] = { bitsOf (x), bitsOf (y), bitsOf (r) };                                                      \
  note (&traced_##name, bits, 3);                                                                                      \
  return r;                                                                                                            \
 }

TRACE_1 (double, bitsOfDouble, exp)
TRACE_1 (double, bitsOfDouble, exp2)
TRACE_1 (double, bitsOfDouble, log)
TRACE_1 (double, bitsOfDouble, log2)
TRACE_1 (double, bitsOfDouble, log10)
TRACE_1 (double, bitsOfDouble, sin)
TRACE_1 (double, bitsOfDouble, cos)
TRACE_1 (double, bitsOfDouble, tan)
TRACE_1 (double, bitsOfDouble, atan)
TRACE_1 (double, bitsOfDouble, tanh)
TRACE_1 (double, bitsOfDouble, sinh)
TRACE_1 (double, bitsOfDouble, cosh)
TRACE_1 (double, bitsOfDouble, atanh)
TRACE_1 (double, bitsOfDouble, sqrt)
TRACE_2 (double, bitsOfDouble, pow)
TRACE_2 (double, bitsOfDouble, atan2)
TRACE_1 (float, bitsOfFloat, expf)
TRACE_1 (float, bitsOfFloat, exp2f)
TRACE_1 (float, bitsOfFloat, logf)
TRACE_1 (float, bitsOfFloat, log2f)
TRACE_1 (float, bitsOfFloat, log10f)
TRACE_1 (float, bitsOfFloat, sinf)
TRACE_1 (float, bitsOfFloat, cosf)
TRACE_1 (float, bitsOfFloat, tanf)
TRACE_1 (float, bitsOfFloat, atanf)
TRACE_1 (float, bitsOfFloat, tanhf)
TRACE_1 (float, bitsOfFloat, sqrtf)
TRACE_2 (float, bitsOfFloat, powf)
TRACE_2 (float, bitsOfFloat, atan2f)

/* GCC turns sin (x) and cos (x) of one x into a single sincos call. */
#define TRACE_SINCOS(type, bitsOf, name)                                                                               \
 static struct traced traced_##name = { #name, NULL, 0, 0 };                                                           \
 void name (type x, type* s, type* c)                                                                                  \
 {                                                                                                                     \
  ((void (*) (type, type*, type*)) nextOf (&traced_##name)) (x, s, c);                                                 \
  const uint64_t bits[] = { bitsOf (x), bitsOf (*s), bitsOf (*c) };                                                    \
  note (&traced_##name, bits, 3);                                                                                      \
 }

TRACE_SINCOS (double, bitsOfDouble, sincos)
TRACE_SINCOS (float, bitsOfFloat, sincosf)

static struct traced* const all[] = {
    &traced_exp,    &traced_exp2,   &traced_log,     &traced_log2,  &traced_log10, &traced_sin,   &traced_cos,
    &traced_tan,    &traced_atan,   &traced_tanh,    &traced_sinh,  &traced_cosh,  &traced_atanh, &traced_sqrt,
    &traced_pow,    &traced_atan2,  &traced_expf,    &traced_exp2f, &traced_logf,  &traced_log2f, &traced_log10f,
    &traced_sinf,   &traced_cosf,   &traced_tanf,    &traced_atanf, &traced_tanhf, &traced_sqrtf, &traced_powf,
    &traced_atan2f, &traced_sincos, &traced_sincosf,
};

__attribute__ ((constructor)) static void openCallLog (void)
{
    const char* path = getenv ("QUILLANTHORPE_LIBM_TRACE_CALLS");
    if (path != NULL && *path != '\0')
        callLog = fopen (path, "w");
}

__attribute__ ((destructor)) static void writeDigests (void)
{
    const char* path = getenv ("QUILLANTHORPE_LIBM_TRACE");
    FILE* out = path != NULL && *path != '\0' ? fopen (path, "a") : NULL;
    if (out == NULL)
        return;

    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i)
        if (all[i]->calls > 0)
            fprintf (out, "%s %llu %016llx\n", all[i]->name, (unsigned long long) all[i]->calls,
                     (unsigned long long) all[i]->digest);

    fclose (out);
    if (callLog != NULL)
        fclose (callLog);
}
