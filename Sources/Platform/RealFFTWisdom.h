#pragma once
// The FFTW wisdom that the build records for the real transforms' plans: FFTW's text form, or empty.
// The build generates the source that defines it (tools/fft-wisdom.cpp writes it by planning every
// order with the transform layer); the generating tool itself links an empty one.
namespace tml::realFFT {

extern const char kPlanWisdom[];

} // namespace tml::realFFT
