#pragma once
// The owner of an HTTP request: receives the request's "update-progress" reports. They are called
// on the request's own thread while it goes on receiving, so an owner that works on another thread
// hands them over to it; a report must not wait for the owner's thread while that thread may be
// stopping the request, or the two wait for each other.
namespace tml {

class CHttpRequest;
class CString;

class CHttpRequestListener {
public:
    virtual ~CHttpRequestListener() = default;

    // "update-progress": errorCode is one of CHttpRequest's result codes; contentLength the
    // expected length (-1 when the answer gave none); dataCapacity the answer's current length in
    // bytes; data the whole body, only with CHttpRequest::kResultComplete, else null.
    virtual void onUpdateProgress(CHttpRequest& request, int errorCode, int contentLength, int dataCapacity,
                                  const CString* data) = 0;
};

} // namespace tml
