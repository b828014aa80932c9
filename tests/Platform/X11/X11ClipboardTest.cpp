// The clipboard of the X11 window system against other clients of the display server: the window
// system is made by the editor pump as an opened editor makes it, and a second connection of the
// test plays the other program on the desktop. The text model's copy and paste go through it too.
#include "X11TestSupport.h"

#include "Platform/X11/CX11SystemBackend.h"
#include "UI/CEditorPump.h"
#include "UI/CTextWrapper.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/UIKeyCode.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <poll.h>

using namespace tml;
using namespace tml::x11test;

namespace x11cliptest {

// What a client got back for a conversion.
struct Reply {
    // False after the two seconds of waiting in convert(). A refusal is a different result:
    // answered is true and property is None.
    bool answered = false;
    Atom property = None;
    Atom type = None;
    std::string bytes;
    std::vector<Atom> atoms;
};

// The window system's log lines while a case collects them.
std::vector<std::string> g_logLines;
// The log sink is set as a plain function pointer and so can carry no state, which is why the
// lines go into a global that the case clears first.
void collectLogLine(const char* line) {
    g_logLines.emplace_back(line);
}

// Reads the property that an answer named, and deletes it.
void readReply(Display* display, Window window, Reply& reply) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts units of four bytes, so 1 << 24 allows 64 MiB in one call. The server
    // deletes the property only when the read reaches its end, and the deletion lets the next
    // conversion reuse the same property name.
    if (XGetWindowProperty(display, window, reply.property, 0, 1L << 24, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success) {
        reply.type = type;
        if (data && format == 8) reply.bytes.assign(reinterpret_cast<const char*>(data), count);
        // Xlib hands over format 32 data as an array of long, whatever the width of long, and Atom
        // is an unsigned long. The count is therefore the number of atoms, not of bytes.
        if (data && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            reply.atoms.assign(atoms, atoms + count);
        }
    }
    // Outside the success branch, so the buffer is released even when its type or format was of no
    // use.
    if (data) XFree(data);
}

// Another program that owns the clipboard and answers on a thread of its own, with a connection
// of its own that no other thread touches.
class PeerOwner {
public:
    // InParts announces an incremental transfer but sends no parts. Refusal answers with no
    // property, and Silence sends no answer at all.
    enum class Answer { Utf8, Latin1, InParts, Refusal, Silence };

    // All calls on the connection from the test's thread come before the thread starts; from then
    // on serve() has it to itself. Without a display no thread is started and owns() stays false.
    PeerOwner(Answer answer, std::string text) : m_answer(answer), m_text(std::move(text)) {
        m_display = openTestDisplay();
        if (!m_display) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_incremental = XInternAtom(m_display, "INCR", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        // The question makes a round trip to the server, so the ownership has taken effect there
        // when the constructor returns.
        m_owner = XGetSelectionOwner(m_display, m_clipboard) == m_window;
        m_thread = std::thread([this] { serve(); });
    }
    // The thread has to end before its connection is closed. It sees the flag after at most one
    // poll of 5 ms plus the events in hand. Closing the connection also gives up the selection.
    ~PeerOwner() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_display) XCloseDisplay(m_display);
    }
    bool owns() const { return m_owner; }

private:
    // The events are drained before the poll because Xlib may already have read them into its own
    // queue, where a poll of the socket would not see them. The short timeout keeps the stop flag
    // checked.
    void serve() {
        while (!m_stop) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
            }
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            poll(&connection, 1, 5);
        }
    }
    // Answers one request in the order that the selection protocol asks for: first the data goes
    // into the requestor's property, then SelectionNotify tells the requestor to read it.
    void answer(const XSelectionRequestEvent& request) {
        if (m_answer == Answer::Silence) return;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // A notification whose property is None is how an owner says that it cannot convert.
        reply.xselection.property = m_answer == Answer::Refusal ? None : request.property;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
        if (m_answer == Answer::Utf8)
            XChangeProperty(m_display, request.requestor, request.property, m_utf8, 8, PropModeReplace, bytes,
                            int(m_text.size()));
        if (m_answer == Answer::Latin1)
            XChangeProperty(m_display, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                            bytes, int(m_text.size()));
        if (m_answer == Answer::InParts) {
            // The value of an INCR property is a size in bytes, here 1048576. It is a long because
            // Xlib takes format 32 data as longs.
            const long size = 1 << 20;
            XChangeProperty(m_display, request.requestor, request.property, m_incremental, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        // Sends the buffered answer at once, so the requestor's wait doesn't depend on the next
        // turn of the loop.
        XFlush(m_display);
    }

    const Answer m_answer;
    const std::string m_text;
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = None;
    Atom m_utf8 = None;
    Atom m_incremental = None;
    bool m_owner = false;
    // Set by the test's thread and read by the serving thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Holds both ends of the exchange on one thread: the peer connection plays the other program, and
// the editor pump drives our window system. The editors counter keeps attach and detach in
// balance, whichever way a case ends.
class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY: the X11 cases run under xvfb-run (tools/test)";
        peer = openTestDisplay();
        ASSERT_NE(peer, nullptr) << "cannot open the display " << std::getenv("DISPLAY");
        peerWindow = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
        clipboardAtom = XInternAtom(peer, "CLIPBOARD", False);
        utf8Atom = XInternAtom(peer, "UTF8_STRING", False);
        // Taken before the first editor opens, because opening installs the X11 backend as the
        // current one. The case that closes the last editor compares against it.
        previousBackend = &CSystemBackend::current();
        openEditor();
        system = dynamic_cast<CX11WindowSystem*>(CNativeWindowSystem::installed());
        ASSERT_NE(system, nullptr);
        clipboard = &system->systemBackend();
        ASSERT_EQ(&CSystemBackend::current(), clipboard);
    }
    // Also runs after a skip or a failed setup, hence the counter and the null check.
    void TearDown() override {
        while (editors > 0) closeEditor();
        if (peer) XCloseDisplay(peer);
    }

    void openEditor() {
        CEditorPump::attach(CEditorPump::Backend{&CX11MessageLoop::make, &CX11WindowSystem::make});
        ++editors;
    }
    void closeEditor() {
        CEditorPump::detach();
        --editors;
    }

    // The peer asks for the clipboard as the target while our side pumps, at most two seconds.
    Reply convert(Atom target, Atom property) {
        XConvertSelection(peer, clipboardAtom, target, property, peerWindow, CurrentTime);
        // The pump works on another connection and would not send what is buffered on this one.
        XFlush(peer);
        Reply reply;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            CEditorPump::pump();
            XEvent event;
            // Takes just the notification for this window and leaves other events of the peer in
            // its queue.
            if (XCheckTypedWindowEvent(peer, peerWindow, SelectionNotify, &event)) {
                reply.answered = true;
                reply.property = event.xselection.property;
                if (reply.property != None) readReply(peer, peerWindow, reply);
                return reply;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return reply;
    }
    Atom atom(const char* name) { return XInternAtom(peer, name, False); }

    Display* peer = nullptr;
    Window peerWindow = 0;
    Atom clipboardAtom = None;
    Atom utf8Atom = None;
    CSystemBackend* previousBackend = nullptr;
    int editors = 0;
    CX11WindowSystem* system = nullptr;
    CX11SystemBackend* clipboard = nullptr;
};

} // namespace x11cliptest

using namespace x11cliptest;

TEST_F(X11ClipboardTest, AnotherClientReadsOurTextAsEachTarget) {
    // The literals are split before each "e" because it is a hex digit and would otherwise become
    // part of the escape in front of it.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x80\x93 1\xE2\x82\xAC\n";
    ASSERT_TRUE(clipboard->setClipboardText(text));
    EXPECT_EQ(XGetSelectionOwner(peer, clipboardAtom), Window(clipboard->window()));

    struct Case {
        const char* target;
        // Such a client sends None as the property, and the owner then stores the data under the
        // target's own atom. That is why the check below expects the property to equal the target.
        bool namesProperty; // false: a client of the old conventions
        Atom type;          // None: refused
        std::string bytes;
    };
    // As STRING the text is Latin-1: the bytes C3 BC become the single byte FC, and the two
    // characters that Latin-1 lacks become question marks. An image target is refused.
    const Case cases[] = {
        {"UTF8_STRING", true, utf8Atom, text},
        {"TEXT", true, utf8Atom, text},
        {"STRING", true, XA_STRING,
         "Gr\xFC\xDF"
         "e ? 1?\n"},
        {"UTF8_STRING", false, utf8Atom, text},
        {"image/png", true, None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.namesProperty ? "" : " without a property"));
        const Atom target = atom(c.target);
        const Reply reply = convert(target, c.namesProperty ? atom("TEST_CLIP") : None);
        ASSERT_TRUE(reply.answered);
        if (c.type == None) {
            EXPECT_EQ(reply.property, None);
            continue;
        }
        EXPECT_EQ(reply.property, c.namesProperty ? atom("TEST_CLIP") : target);
        EXPECT_EQ(reply.type, c.type);
        EXPECT_EQ(reply.bytes, c.bytes);
    }
    const Reply targets = convert(atom("TARGETS"), atom("TEST_CLIP"));
    ASSERT_TRUE(targets.answered);
    EXPECT_EQ(targets.type, XA_ATOM);
    // The four names must be in the list; further targets beside them are allowed.
    for (const char* name : {"TARGETS", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_NE(std::find(targets.atoms.begin(), targets.atoms.end(), atom(name)), targets.atoms.end())
            << name;

    // Our own text comes back without asking the server; other threads get nothing.
    std::string read;
    EXPECT_TRUE(clipboard->getClipboardText(read));
    EXPECT_EQ(read, text);
    // Both start as true, so a false afterwards can only come from the calls. The join comes
    // before the values are read.
    bool otherThreadGot = true;
    bool otherThreadSet = true;
    std::thread([&] {
        std::string ignored;
        otherThreadGot = clipboard->getClipboardText(ignored);
        otherThreadSet = clipboard->setClipboardText("elsewhere");
    }).join();
    EXPECT_FALSE(otherThreadGot);
    EXPECT_FALSE(otherThreadSet);
}

TEST_F(X11ClipboardTest, RequestsThatCannotBeAnsweredWholeAreRefusedAndLaterOnesStillAnswered) {
    // A text longer than one request to the server can carry.
    long units = XExtendedMaxRequestSize(peer);
    // The extended size is 0 on a server without big requests. Both sizes count units of four
    // bytes, so units * 4 bytes of text fill a whole request and leave no room for its header;
    // 65535 units, for example, give 262140 bytes.
    if (units <= 0) units = XMaxRequestSize(peer);
    ASSERT_TRUE(clipboard->setClipboardText(std::string(size_t(units) * 4, 'x')));
    const Reply tooLong = convert(utf8Atom, atom("TEST_CLIP"));
    ASSERT_TRUE(tooLong.answered);
    EXPECT_EQ(tooLong.property, None);
    // Shows that the refusal cost neither the ownership nor the ability to answer the next
    // request.
    const Reply targets = convert(atom("TARGETS"), atom("TEST_CLIP"));
    EXPECT_EQ(targets.type, XA_ATOM);

    // A request whose requestor has gone leaves nothing behind, not even a logged error.
    g_logLines.clear();
    CNativeWindowSystem::setLogSink(&collectLogLine);
    ASSERT_TRUE(clipboard->setClipboardText("short"));
    // The window is made and destroyed so that its id is well formed but names nothing when our
    // side tries to write to it.
    const Window gone = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(peer, gone);
    XEvent request{};
    // Built by hand because convert() always names the live peer window. With an empty event mask
    // the server delivers it to the client that created the target window, which is our side.
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.owner = clipboard->window();
    request.xselectionrequest.requestor = gone;
    request.xselectionrequest.selection = clipboardAtom;
    request.xselectionrequest.target = utf8Atom;
    request.xselectionrequest.property = atom("TEST_CLIP");
    XSendEvent(peer, clipboard->window(), False, NoEventMask, &request);
    // Sent on the same connection after the forged request, so it reaches our side behind it. Its
    // answer therefore proves that the bad request has already been dealt with.
    const Reply after = convert(utf8Atom, atom("TEST_CLIP"));
    EXPECT_EQ(after.bytes, "short");
    EXPECT_FALSE(system->isConnectionLost());
    CNativeWindowSystem::setLogSink(nullptr);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(g_logLines.empty()) << g_logLines.front();
}

TEST_F(X11ClipboardTest, TextOwnedByAnotherClientIsReadWithOnlyTheAnswerTakenFromTheQueue) {
    // Starts with our side as owner, so the first case also covers losing the selection to another
    // client.
    ASSERT_TRUE(clipboard->setClipboardText("ours"));
    struct Case {
        PeerOwner::Answer answer;
        std::string text;
        // Whether the read should succeed. An owner with an empty text gives true and an empty
        // string, while a refusal gives false.
        bool read;
        std::string expected;
    };
    const std::string unicode = "\xC3\x9C"
                                "n\xC3\xAF"
                                "c\xC3\xB6"
                                "d\xC3\xA9 \xE2\x9C\x93";
    // The Latin-1 row is the reverse of the conversion above: the byte FC has to arrive as C3 BC.
    // Of the three failing rows, the first two get an answer that yields no text and the last gets
    // none.
    const Case cases[] = {
        {PeerOwner::Answer::Utf8, unicode, true, unicode},
        {PeerOwner::Answer::Utf8, "", true, ""},
        {PeerOwner::Answer::Latin1, "Gr\xFC\xDF", true, "Gr\xC3\xBC\xC3\x9F"},
        {PeerOwner::Answer::InParts, "", false, ""},
        {PeerOwner::Answer::Refusal, "", false, ""},
        {PeerOwner::Answer::Silence, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Lives for one turn of the loop, so its thread and connection are gone before the next
        // case takes the selection.
        PeerOwner owner(c.answer, c.text);
        ASSERT_TRUE(owner.owns());
        // Our side hears that it lost the selection when it pumps.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (clipboard->isOwner() && std::chrono::steady_clock::now() < end) {
            CEditorPump::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(clipboard->isOwner());

        // An event for the next pump, already on its way when the conversion starts.
        XEvent note{};
        note.xclient.type = ClientMessage;
        note.xclient.window = clipboard->window();
        note.xclient.message_type = atom("TEST_NOTE");
        note.xclient.format = 32;
        XSendEvent(peer, clipboard->window(), False, NoEventMask, &note);
        // Waits until the server has handled the event, so it stands ahead of the conversion's
        // answer in our queue.
        XSync(peer, False);

        // A marker: a failed read has to leave the caller's string as it was.
        std::string read = "unchanged";
        const auto start = std::chrono::steady_clock::now();
        // Blocks this thread without a pump until the answer or the timeout, which works because
        // the peer answers on a thread of its own.
        EXPECT_EQ(clipboard->getClipboardText(read), c.read);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(read, c.read ? c.expected : "unchanged");
        if (c.answer == PeerOwner::Answer::Silence) {
            // The lower bound shows that the whole timeout was waited out, the upper one that the
            // wait ends.
            EXPECT_GE(waited.count(), CX11SystemBackend::kConversionTimeoutMs);
            EXPECT_LT(waited.count(), 5000);
        }
        XEvent queued;
        // The note must still be queued after the read, or the conversion would have swallowed an
        // event meant for the pump. The check also removes it, so it can't stand in for the note
        // of the next case.
        EXPECT_TRUE(XCheckTypedWindowEvent(system->display(), clipboard->window(), ClientMessage, &queued));
    }
}

TEST_F(X11ClipboardTest, TheSelectionIsGivenUpWhenTheLastEditorCloses) {
    openEditor(); // a second editor on the same thread shares the window system
    ASSERT_TRUE(clipboard->setClipboardText("kept while an editor is open"));
    // Kept by value so that the comparison after closing doesn't need to ask the backend again.
    const Window ours = clipboard->window();
    // Goes from two editors to one, so the selection and the backend have to stay.
    closeEditor();
    EXPECT_EQ(XGetSelectionOwner(peer, clipboardAtom), ours);
    EXPECT_EQ(&CSystemBackend::current(), clipboard);
    // Goes from one editor to none; TearDown then finds nothing left to close.
    closeEditor();
    EXPECT_EQ(XGetSelectionOwner(peer, clipboardAtom), Window(None));
    EXPECT_EQ(&CSystemBackend::current(), previousBackend);
}

TEST_F(X11ClipboardTest, TheTextModelCopiesToAnotherClientAndPastesWhatItOwns) {
    std::unique_ptr<CFontObject> fonts(textmodeltest::makeTestFontObject());
    // Builds a focused model that holds exactly the given paragraphs. The models use the font
    // object that the lambda refers to, so fonts is declared before them and outlives them.
    auto makeModel = [&fonts](const std::vector<std::string>& texts) {
        auto model = std::make_unique<CTextWrapper>(nullptr);
        EXPECT_EQ(model->setFontObject(fonts.get()), nullptr);
        model->setWrapWidth(300.0);
        model->clearParagraphs();
        for (const std::string& text : texts) {
            CString unicode;
            unicode.assignUTF8(text.c_str());
            model->addParagraph(unicode);
        }
        model->gainFocus(true, false);
        return model;
    };
    auto press = [](CTextWrapper& model, int32_t code) {
        bool ended = false;
        model.handleKey(code, false, false, ended);
    };
    const std::vector<std::string> paragraphs = {"first line", "second\nhalf", "caf\xC3\xA9 \xE2\x82\xAC"};
    // The copied form: paragraphs are joined by CR LF with none after the last, and a line break
    // inside a paragraph is written as [BR].
    const std::string copied = "first line\r\nsecond[BR]half\r\ncaf\xC3\xA9 \xE2\x82\xAC";

    // Three paragraphs copied: the other client reads them as UTF8_STRING.
    std::unique_ptr<CTextWrapper> source = makeModel(paragraphs);
    press(*source, uiKey::kCopy);
    EXPECT_TRUE(clipboard->isOwner());
    const Reply reply = convert(utf8Atom, atom("TEST_CLIP"));
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.type, utf8Atom);
    EXPECT_EQ(reply.bytes, copied);

    // The other client then owns the clipboard with that text; pasting it into an empty text gives
    // the three paragraphs back.
    PeerOwner owner(PeerOwner::Answer::Utf8, reply.bytes);
    ASSERT_TRUE(owner.owns());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The paste has to wait for this, since an owner gets its own text back without asking the
    // server, and the round trip would go untested.
    while (clipboard->isOwner() && std::chrono::steady_clock::now() < end) {
        CEditorPump::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(clipboard->isOwner());
    // Starts with one empty paragraph. The count of three after the paste shows that the first
    // pasted paragraph goes into it and does not follow it.
    std::unique_ptr<CTextWrapper> target = makeModel({""});
    press(*target, uiKey::kPaste);
    ASSERT_EQ(target->paragraphCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // The UTF-8 string is kept in a variable so that the pointer from chars8() stays valid.
        // The second paragraph compares equal only if [BR] has turned back into a newline.
        const CString text = target->getParagraph(i)->text.toUTF8();
        EXPECT_EQ(std::string(text.chars8(), size_t(text.length())), paragraphs[size_t(i)]) << i;
    }
}
