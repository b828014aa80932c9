#pragma once
// Real discrete Fourier transforms of power-of-two sizes over FFTW (double precision), for the DSP
// kernels: a size query, a set-up written into memory the caller provides, in-place forward and
// inverse transforms in the packed ("Perm") layout, and the element-wise complex product and
// multiply-add over arrays of (real, imaginary) pairs.
//
// Packed layout of the spectrum X of N real samples (N = 2^order), N doubles:
//   [Re X0, Re X(N/2), Re X1, Im X1, Re X2, Im X2, ..., Re X(N/2-1), Im X(N/2-1)]
// Neither direction scales: inverse(forward(x)) = N * x. The sign convention is FFTW's (the forward
// transform uses exp(-2 pi i jk / N)).
//
// FFTW's planner allocates and is not thread-safe, so the orders are planned on threads that may use
// the heap, one planning at a time, on 32-byte aligned buffers: the orders the effect's graphs take
// (up to kCommonMaxOrder) in one go by the first call of ensurePlanned (an instance's first resume, on
// the host's thread: a host that only scans the library plans nothing), a larger order when a set-up
// of it is first made on such a thread (ensurePlanned(order)), or, when a thread that must not reach
// the heap made it, by the next planRequested on such a thread. The larger orders' plans and twiddle
// tables take most of the planner's memory (about 1 MB for orders 12 to 15 against 0.13 MB for the
// orders up to 11), so that a process never taking them never holds them. The planning starts from the wisdom
// that the build recorded by planning the same arrangement with the same FFTW (tools/fft-wisdom.cpp), so that
// it takes the solvers the planner's search would pick without searching; FFTW refuses wisdom from a
// configuration unlike its own (a processor without the vector units of the building one), and the planner
// then searches as it would without it. Setting up and running a transform afterwards neither plans, locks
// nor allocates: a set-up is a small record of the order, and the transforms run the order's plans (read
// through an atomic, so a set-up made before the planning works once the plans exist) with FFTW's new-array
// execute functions (which are thread-safe) in the set-up's own work area, aligned to 32 bytes as the plans
// were, in place or out of place as the plans were, and repack between FFTW's half-complex array of N + 2
// doubles and the packed layout. The forward transform runs in place in the work area; the inverse writes its
// real output behind the spectrum in the work area, since FFTW's in-place inverse solvers allocate a buffer
// on each execution.
#include <cstddef>

namespace tml::realFFT {

// The orders the DSP kernels use: the FIR engine's transforms (its partition orders up to 14, plus
// one) and the spectrum analysis (6 to 15).
constexpr int kMinOrder = 1;
constexpr int kMaxOrder = 15;
// The largest order the effect's graphs take: the linear-phase FIR stages transform blocks of order 8
// and the spectrum analysis at its block size order 11.
constexpr int kCommonMaxOrder = 11;
// Alignment of the buffers the plans were made on, and of every work area they run on.
constexpr size_t kAlignment = 32;

// Plans the forward and inverse transforms of every order from kMinOrder to kMaxOrder that is not
// planned yet, on one thread with no other planning. True when every order is planned. The first call
// after start-up or releaseAll gives the planner the build's wisdom unless startFromWisdom is false
// (for tests, which compare the plans of the two ways).
bool planAll(bool startFromWisdom = true);
// Whether the planner holds the build's wisdom (FFTW accepted it) since the last releaseAll.
bool plannedFromWisdom();
// Plans the orders from kMinOrder to kCommonMaxOrder once per process, for any thread that may use
// the heap: the first call plans (a few milliseconds from the wisdom), calls beside it wait for it,
// later calls answer at once. True when those orders are planned.
bool ensurePlanned();
// Plans one order unless it is planned, for any thread that may use the heap, beside other planning.
// True when the order is planned (false for an order outside the range).
bool ensurePlanned(int order);
// Notes an order that a thread which must not reach the heap found unplanned: lock-free, no heap.
// Its set-ups leave the data as it is until planRequested, on a thread that may use the heap, plans it.
void requestPlan(int order);
// Plans the orders requested since the last call; one atomic load when none was.
void planRequested();
// The requests made since start-up (one per set-up of an unplanned order on a heap-free thread), for
// tests and diagnostics.
long requestCount();
// Destroys the plans and FFTW's planner state (library unload, end of a test program) and forgets the
// requested orders. Every set-up stops transforming (its transforms leave the data as it is) until the orders
// are planned again.
void releaseAll();
bool isPlanned(int order);

// Bytes a set-up of one order needs: the storage of its descriptor (the descriptor is placed at an aligned
// address inside it), scratch memory for initialising the descriptor, and the work area of the transforms.
struct Sizes {
    int descriptorBytes = 0;
    int initBytes = 0;
    int workBytes = 0;
};
// False, with zero sizes, for an order outside kMinOrder to kMaxOrder.
bool querySizes(int order, Sizes& sizes);

// Writes the descriptor of a transform of the given order into descriptorStorage (at least descriptorBytes
// bytes) and returns its address inside that storage; initScratch (initBytes bytes) may be null when
// initBytes is 0. Neither plans nor allocates. Null for an order outside the range. A descriptor of an order
// that is not planned is written too; its transforms leave the data as it is until the order is planned.
void* initDescriptor(int order, void* descriptorStorage, void* initScratch);
// The order a descriptor was initialised for.
int descriptorOrder(const void* descriptor);

// In-place forward transform of the N = 2^order doubles at data (real samples to the packed
// spectrum), and the inverse (packed spectrum to real samples), unscaled. work is the set-up's work
// area (workBytes bytes, any address: the transform aligns inside it). data may have any alignment of
// a double and must not overlap the work area.
void forward(double* data, const void* descriptor, void* work);
void inverse(double* data, const void* descriptor, void* work);

// Over `pairs` complex values given as (real, imaginary) pairs of doubles:
//   complexMul:    out[k] = a[k] * b[k]
//   complexMulAdd: out[k] = out[k] + a[k] * b[k]
// with the product (ar*br - ai*bi, ar*bi + ai*br), each sum taken in that order. Each pair is read
// before it is written, so out may be a or b.
void complexMul(const double* a, const double* b, double* out, int pairs);
void complexMulAdd(const double* a, const double* b, double* out, int pairs);

} // namespace tml::realFFT
