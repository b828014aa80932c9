/* callshim.so: preloaded into a host (LD_PRELOAD), it measures the calls the host makes on the
   plug-in's entries from its audio threads, the threads that run the plug-in's blocks: how long
   each kind of call between blocks takes at the longest, how many take over a millisecond, the
   longest block, and the C heap calls made inside those calls. It wraps the record that
   VSTPluginMain returns, so the plug-in is unchanged. Every second it writes its figures to
   $CALLSHIM_OUT (default /tmp/callshim.txt); creating $CALLSHIM_OUT.reset starts them afresh. Build: gcc -O2 -shared -fPIC -o callshim.so callshim.c
   -ldl -lpthread (tools/walk/run-host does it). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

typedef struct AEffect AEffect;
typedef intptr_t (*HostCallback)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
typedef intptr_t (*Dispatcher)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
typedef void (*Process)(AEffect*, float**, float**, int32_t);
typedef void (*ProcessDouble)(AEffect*, double**, double**, int32_t);
typedef void (*SetParameter)(AEffect*, int32_t, float);
typedef float (*GetParameter)(AEffect*, int32_t);
struct AEffect {
  int32_t magic;
  Dispatcher dispatcher;
  Process process;
  SetParameter setParameter;
  GetParameter getParameter;
  int32_t numPrograms, numParams, numInputs, numOutputs, flags;
  intptr_t resvd1, resvd2;
  int32_t initialDelay, realQualities, offQualities;
  float ioRatio;
  void *object, *user;
  int32_t uniqueID, version;
  Process processReplacing;
  ProcessDouble processDoubleReplacing;
  char future[56];
};

/* The kinds of call measured between blocks; the last is the block itself. */
enum { kSet, kGet, kDispatch, kBlock, kKinds };
static const char* const kKindNames[kKinds] = {"setParameter", "getParameter", "dispatcher", "block"};
static _Atomic int64_t g_calls[kKinds], g_overMs[kKinds], g_longestNs[kKinds], g_heapCalls[kKinds];
/* Calls in which the thread gave the processor up of its own (it waited: a lock, a sleep, I/O), and
   the most processor time a call used (its own work, whatever preemption added to its wall time). */
static _Atomic int64_t g_waits[kKinds], g_longestCpuNs[kKinds];
static _Atomic int g_audioThreads;
/* The longest dispatcher call's opcode. */
static _Atomic int g_longestOpcode = -1;

static __thread int t_audio;   /* this thread ran a block */
static __thread int t_counting; /* inside a measured call: its heap calls count */
static __thread int64_t t_heap;

/* The originals of each wrapped record. */
#define kMaxEffects 256
static struct Saved {
  AEffect* effect;
  Dispatcher dispatcher;
  Process processReplacing;
  ProcessDouble processDoubleReplacing;
  SetParameter setParameter;
  GetParameter getParameter;
} g_saved[kMaxEffects];
static _Atomic int g_savedCount;

static struct Saved* savedOf(AEffect* e) {
  int n = atomic_load(&g_savedCount);
  for (int i = 0; i < n; i++)
    if (g_saved[i].effect == e) return &g_saved[i];
  return NULL;
}

static int64_t nowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

/* The times the thread gave up the processor of its own so far. */
static long voluntarySwitches(void) {
  struct rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

static void raiseTo(_Atomic int64_t* longest, int64_t ns) {
  int64_t seen = atomic_load(longest);
  while (ns > seen && !atomic_compare_exchange_weak(longest, &seen, ns)) {
  }
}

static int64_t cpuNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void note(int kind, int64_t ns, int64_t heap, long waited, int64_t cpu) {
  atomic_fetch_add(&g_calls[kind], 1);
  if (waited) atomic_fetch_add(&g_waits[kind], 1);
  raiseTo(&g_longestCpuNs[kind], cpu);
  atomic_fetch_add(&g_heapCalls[kind], heap);
  if (ns > 1000000) atomic_fetch_add(&g_overMs[kind], 1);
  raiseTo(&g_longestNs[kind], ns);
}

#define BEGIN()                                                                                     \
  const int measured = t_audio;                                                                     \
  const int64_t heapBefore = t_heap;                                                                \
  const long voluntary = measured ? voluntarySwitches() : 0;                                        \
  const int64_t startCpu = measured ? cpuNs() : 0;                                                  \
  const int64_t start = measured ? nowNs() : 0;                                                     \
  if (measured) t_counting++
#define END(kind)                                                                                   \
  if (measured) {                                                                                   \
    const int64_t ns = nowNs() - start;                                                             \
    const int64_t cpu = cpuNs() - startCpu;                                                         \
    t_counting--;                                                                                   \
    note(kind, ns, t_heap - heapBefore, voluntarySwitches() - voluntary, cpu);                      \
  }

static intptr_t shimDispatcher(AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
  struct Saved* s = savedOf(e);
  BEGIN();
  intptr_t answer = s->dispatcher(e, op, index, value, ptr, opt);
  if (measured) {
    int64_t ns = nowNs() - start;
    if (ns > atomic_load(&g_longestNs[kDispatch])) atomic_store(&g_longestOpcode, op);
  }
  END(kDispatch);
  return answer;
}
static void shimSet(AEffect* e, int32_t index, float value) {
  struct Saved* s = savedOf(e);
  BEGIN();
  s->setParameter(e, index, value);
  END(kSet);
}
static float shimGet(AEffect* e, int32_t index) {
  struct Saved* s = savedOf(e);
  BEGIN();
  float value = s->getParameter(e, index);
  END(kGet);
  return value;
}
static void markAudio(void) {
  if (!t_audio) {
    t_audio = 1;
    atomic_fetch_add(&g_audioThreads, 1);
  }
}
static void shimProcess(AEffect* e, float** in, float** out, int32_t n) {
  struct Saved* s = savedOf(e);
  markAudio();
  BEGIN();
  s->processReplacing(e, in, out, n);
  END(kBlock);
}
static void shimProcessDouble(AEffect* e, double** in, double** out, int32_t n) {
  struct Saved* s = savedOf(e);
  markAudio();
  BEGIN();
  s->processDoubleReplacing(e, in, out, n);
  END(kBlock);
}

static void* reporter(void* unused) {
  (void)unused;
  const char* path = getenv("CALLSHIM_OUT");
  if (!path) path = "/tmp/callshim.txt";
  char reset[4096];
  snprintf(reset, sizeof reset, "%s.reset", path);
  for (;;) {
    sleep(1);
    /* A file PATH.reset starts the figures afresh. */
    if (unlink(reset) == 0) {
      for (int k = 0; k < kKinds; k++) {
        atomic_store(&g_calls[k], 0);
        atomic_store(&g_overMs[k], 0);
        atomic_store(&g_longestNs[k], 0);
        atomic_store(&g_heapCalls[k], 0);
        atomic_store(&g_waits[k], 0);
        atomic_store(&g_longestCpuNs[k], 0);
      }
      atomic_store(&g_longestOpcode, -1);
    }
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.new", path);
    FILE* f = fopen(temporary, "w");
    if (!f) continue;
    fprintf(f, "audio threads %d\n", atomic_load(&g_audioThreads));
    for (int k = 0; k < kKinds; k++)
      fprintf(f,
              "%-13s calls %lld  longest %.3f ms  over 1 ms %lld  waited %lld  most CPU %.3f ms  "
              "heap calls %lld\n",
              kKindNames[k], (long long)atomic_load(&g_calls[k]), atomic_load(&g_longestNs[k]) / 1e6,
              (long long)atomic_load(&g_overMs[k]), (long long)atomic_load(&g_waits[k]),
              atomic_load(&g_longestCpuNs[k]) / 1e6, (long long)atomic_load(&g_heapCalls[k]));
    fprintf(f, "longest dispatcher opcode %d\n", atomic_load(&g_longestOpcode));
    fclose(f);
    rename(temporary, path);
  }
  return NULL;
}

typedef AEffect* (*Entry)(HostCallback);
static Entry g_realEntry;

static void startReporter(void) {
  pthread_t thread;
  if (pthread_create(&thread, NULL, reporter, NULL) == 0) pthread_detach(thread);
}

/* The plug-in's entry as the host gets it: the record's entries wrapped. */
static AEffect* shimEntry(HostCallback host) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  AEffect* e = g_realEntry(host);
  if (!e) return e;
  int i = atomic_load(&g_savedCount);
  if (i < kMaxEffects) {
    g_saved[i] = (struct Saved){e, e->dispatcher, e->processReplacing, e->processDoubleReplacing, e->setParameter,
                                e->getParameter};
    atomic_store(&g_savedCount, i + 1);
    e->dispatcher = shimDispatcher;
    e->setParameter = shimSet;
    e->getParameter = shimGet;
    if (e->processReplacing) e->processReplacing = shimProcess;
    if (e->processDoubleReplacing) e->processDoubleReplacing = shimProcessDouble;
  }
  pthread_once(&once, startReporter);
  return e;
}

/* dlsym of the host, which the plug-in's entry goes through. */
void* dlsym(void* handle, const char* name) {
  static void* (*real)(void*, const char*);
  if (!real) {
    real = (void* (*)(void*, const char*))dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!real) real = (void* (*)(void*, const char*))dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
  }
  void* found = real(handle, name);
  if (found && (strcmp(name, "VSTPluginMain") == 0 || strcmp(name, "main") == 0) &&
      found != (void*)shimEntry) {
    Dl_info info;
    /* Only our plug-in's entry: the library that holds it is the one under test. */
    const char* only = getenv("CALLSHIM_PLUGIN");
    if (!only || (dladdr(found, &info) && info.dli_fname && strstr(info.dli_fname, only))) {
      g_realEntry = (Entry)found;
      return (void*)shimEntry;
    }
  }
  return found;
}

/* The C heap, counted inside the measured calls. */
extern void* __libc_malloc(size_t);
extern void __libc_free(void*);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
#define HIT()                                                                                       \
  do {                                                                                              \
    if (t_counting) t_heap++;                                                                       \
  } while (0)
void* malloc(size_t n) {
  HIT();
  return __libc_malloc(n);
}
void free(void* p) {
  if (p) HIT();
  __libc_free(p);
}
void* calloc(size_t a, size_t b) {
  HIT();
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  HIT();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  HIT();
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  HIT();
  return __libc_memalign(a, n);
}
int posix_memalign(void** r, size_t a, size_t n) {
  HIT();
  void* p = __libc_memalign(a, n);
  if (!p) return 12;
  *r = p;
  return 0;
}
