/*
 * Records error windows and web addresses in lists and imitates a clipboard with a content kind, a
 * text and an availability flag. Each method takes the one mutex, so threads see whole states. The
 * getters return copies, which later calls do not change.
 */
#include "Platform/CHeadlessSystemBackend.h"

namespace tml {

void CHeadlessSystemBackend::showErrorWindow(const std::string& title, const std::string& apology,
                                             const std::string& details) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_errorWindows.push_back(ErrorWindow{title, apology, details});
}

bool CHeadlessSystemBackend::getClipboardText(std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    // On false the caller's text stays as it was. An empty text that was set still counts as Text
    // and succeeds.
    if (!m_available || m_content != ClipboardContent::Text) return false;
    text = m_clipboard;
    return true;
}

bool CHeadlessSystemBackend::setClipboardText(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A refused text leaves the former content in place.
    if (!m_available) return false;
    m_content = ClipboardContent::Text;
    m_clipboard = text;
    return true;
}

std::vector<CHeadlessSystemBackend::ErrorWindow> CHeadlessSystemBackend::errorWindows() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errorWindows;
}

void CHeadlessSystemBackend::clearErrorWindows() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_errorWindows.clear();
}

CHeadlessSystemBackend::ClipboardContent CHeadlessSystemBackend::clipboardContent() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_content;
}

std::string CHeadlessSystemBackend::clipboardText() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Ignores the availability flag, so the content can be checked even while getClipboardText
    // refuses.
    return m_clipboard;
}

void CHeadlessSystemBackend::putOtherOnClipboard() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_content = ClipboardContent::Other;
    // Without this, clipboardText would still return the text that was replaced.
    m_clipboard.clear();
}

void CHeadlessSystemBackend::setClipboardAvailable(bool available) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_available = available;
}

void CHeadlessSystemBackend::openUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_openedUrls.push_back(url);
}

std::vector<std::string> CHeadlessSystemBackend::openedUrls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_openedUrls;
}

void CHeadlessSystemBackend::clearOpenedUrls() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_openedUrls.clear();
}

} // namespace tml
