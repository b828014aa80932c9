// The URL opener: blanks encoded, the address handed to the system backend as UTF-8 at every
// "open-url", and addresses of other schemes opened nowhere.
#include "Core/ObjectTestSupport.h"

#include "Platform/CHeadlessSystemBackend.h"
#include "UI/CUIClassTags.h"
#include "UI/CURLOpener.h"

using namespace tml;
using namespace tml::objecttest;

namespace urlopenertest {

class URLOpenerTest : public TreeTestBase {
protected:
    void SetUp() override {
        setUpTrees({CUIClassTags::rows()});
        previous = CSystemBackend::install(&backend);
    }
    void TearDown() override {
        // The installed backend is a member of this fixture, so the previous one is put back
        // before the member is destroyed.
        CSystemBackend::install(previous);
        TreeTestBase::TearDown();
    }
    // Makes a new opener, runs "open-url" the given number of times and returns what the backend
    // recorded. The record is emptied afterwards, so one case can't affect the next. A refused
    // address is no error: the event gives an empty message for it too.
    std::vector<std::string> open(const std::string& url, int times = 1) {
        CString text;
        text.assignUTF8(url.c_str());
        CObject* opener = nullptr;
        EXPECT_EQ(create(root, "ui:url-opener", "opener", {}, &opener), "");
        EXPECT_EQ(opener->setAttribute(CString("url"), text, true), nullptr);
        for (int i = 0; i < times; ++i) EXPECT_EQ(takeMessage(opener->runEvent(CString("open-url"))), "");
        CObject::destroyTree(opener);
        std::vector<std::string> opened = backend.openedUrls();
        backend.clearOpenedUrls();
        return opened;
    }

    CHeadlessSystemBackend backend;
    CSystemBackend* previous = nullptr;
};

using Urls = std::vector<std::string>;

TEST_F(URLOpenerTest, BlanksAreEncodedAndOnlyWebAddressesOpen) {
    // Each blank becomes its own "%20", while a "%20" already in the address is not encoded again.
    // The scheme is compared without regard to case, and the address keeps its spelling.
    const std::pair<const char*, Urls> cases[] = {
        {"https://example.org/check?product=Orlan Compressor&v=1",
         {"https://example.org/check?product=Orlan%20Compressor&v=1"}},
        {"http://example.org/a  b%20c ", {"http://example.org/a%20%20b%20c%20"}},
        // A leading blank is encoded too, which leaves no web address.
        {" http://example.org/", {}},
        {"HTTP://example.org/", {"HTTP://example.org/"}},
        {"https://example.org/caf\xc3\xa9", {"https://example.org/caf\xc3\xa9"}},
        {"ftp://example.org/file", {}},
        {"file:///etc/passwd", {}},
        {"", {}},
    };
    for (const auto& [url, opened] : cases) EXPECT_EQ(open(url), opened) << url;
    // Running the event again opens the same address each time, without a change to it.
    EXPECT_EQ(open("http://example.org/again", 3), Urls(3, "http://example.org/again"));
    EXPECT_EQ(CURLOpener::prepareUrl(CString(" a b ")), "%20a%20b%20");
}

} // namespace urlopenertest
