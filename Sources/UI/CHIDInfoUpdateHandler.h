#pragma once
// What objects implement that must know when the program itself moves the pointer (drags): they
// register with the editor's CHIDInfo and are told after each such move.
namespace tml {

class CHIDInfoUpdateHandler {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void handleHIDInfoUpdate() = 0;
};

} // namespace tml
