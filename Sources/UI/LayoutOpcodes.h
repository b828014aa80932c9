#pragma once
// The codes of a layout formula (CLayoutFormula, CLayoutExprStore): postfix operations on a stack
// of floats. opPushConst and opPushVar are followed by one operand code, the index of a constant
// of the store's table or of a variable. Below, "top" is the last value pushed and "second" the
// one under it; A, B, C name the top three, C the topmost. Any other code is skipped.
#include <cstdint>

namespace tml {

enum LayoutOpcode : uint16_t {
    opPushConst = 0,     // pushes the constant named by the operand
    opDivide = 1,        // second / top
    opDivideGuarded = 2, // C when abs(B) <= 1e-4, else A / B
    opHalve = 3,         // top x 0.5
    opFloor = 4,         // the largest integer not above top
    opMax = 5,           // the greater of second and top
    opMaxOfN = 6,        // top is a count N (rounded): the greatest of the N values below it, at least
                         // -1e20; a count below 1 becomes 0 in its place and pops nothing else
    opMin = 7,           // the smaller of second and top
    opClamp = 8,         // max(A, B) limited by C: the upper bound C wins when the bounds cross
    opSubtract = 9,      // second - top
    opMultiply = 10,     // second x top
    opAdd = 11,          // second + top
    opRound = 12,        // half away from zero
    opPushVar = 13,      // pushes the current value of the variable named by the operand
};

} // namespace tml
