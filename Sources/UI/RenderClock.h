#pragma once
// The user-interface clock: seconds since the first render pass of the process, read by state
// morphs, fades and timers of the views. Render passes advance it; before the first it reads 0.
// It is one value for the process and is read and advanced only on the user-interface thread.

namespace tml {

// The clock's value at the last advance, in seconds.
double renderClock();

// Takes the current thread's message loop time: the first call makes that time the clock's zero.
// Without a message loop the clock stays where it is.
void advanceRenderClock();

// Sets the clock for tests; the next advance continues from the loop's time as before.
void setRenderClockForTesting(double seconds);
// Forgets the zero for tests: the next advance starts the clock afresh, as the first of the process.
void restartRenderClockForTesting();

} // namespace tml
