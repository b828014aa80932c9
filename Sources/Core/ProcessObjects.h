#pragma once
// The process-wide objects of the library, set up in one fixed order when the library is attached
// and released at unload in the reverse order (after the life guard has finalised the application
// object). ProcessObjects.cpp lists them; each subsystem adds its objects to that list.
namespace tml {

// Makes every object of the list, in its order. Each object's clean-up is registered with the
// run-time library as the object is made, so the library's static clean-up releases them last
// first. Runs once, at the library's attach, before the start-up.
void setUpProcessObjects();

} // namespace tml
