#pragma once
// The text view: labels, lists, read-outs and text fields. The window layer treats it apart in two
// places: a right press on a text view keeps the key focus where it is, and only text views receive
// "auto-click". The class's fields, its text model and its description are added with the text
// views themselves.
#include "UI/CView.h"

namespace tml {

class CTextView : public CView {
    TML_OBJECT_CLASS(CTextView)

public:
    CTextView() = default;
    ~CTextView() override = default;
};

} // namespace tml
