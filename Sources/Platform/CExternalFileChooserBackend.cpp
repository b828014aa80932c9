/*
 * Runs zenity or kdialog as a child process and turns its output and exit status into a chooser's
 * result. The static functions build argument lists, startFirst launches the first program that
 * starts, and the caller then polls the returned ExternalChooser, which polls its ChildProcess
 * without blocking. When zenity's version is not yet known, the first child only asks for it, and
 * a later poll starts the real chooser in the same object. The version is kept in one atomic
 * shared by the whole process. Questions take the same path as file choosers and differ only in
 * their arguments.
 */
#include "Platform/CExternalFileChooserBackend.h"

#include "Core/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

extern char** environ;

namespace tml {

namespace filechooser {

// zenity's version as major * 100 + minor; -1 until asked.
std::atomic<int> g_zenityVersion{-1};
// zenity stopped taking --attach, and confirms overwrites itself, with 3.91.
constexpr int kZenityOwnConfirm = 391;

// A program started with its standard output into a pipe read without blocking.
class ChildProcess {
public:
    enum class Progress { Running, Ended, TooLong };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Destroying a chooser ends its program, which can block the caller for about half a second
    // when the program ignores SIGTERM.
    ~ChildProcess() { terminate(); }

    // 0, or the error of the start (ENOENT: no such program on PATH).
    int spawn(const std::vector<std::string>& arguments) {
        // An earlier program must have ended before this is called, because its process id and
        // pipe are overwritten below.
        int fds[2];
        // Close-on-exec keeps the pipe out of programs that other threads start; a stray copy of
        // the write end would hold back the end of file.
        if (pipe2(fds, O_CLOEXEC) != 0) return errno;
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Nothing of the host's reaches the chooser but the three streams.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigfillset(&defaults);
        // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the
        // set.
        sigdelset(&defaults, SIGKILL);
        sigdelset(&defaults, SIGSTOP);
        // Group 0 makes the child the leader of a new group whose id is its own process id, which
        // is what terminate() relies on when it signals -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        // A signal mask survives exec, so a SIGTERM blocked in the calling thread would otherwise
        // stay blocked in the chooser.
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // argv needs writable char pointers; they point into these copies, which must stay
        // unchanged until the spawn returns.
        std::vector<std::string> copies(arguments);
        std::vector<char*> argv;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end has to go, or reading would not reach the end of file after the
        // child exits.
        close(fds[1]);
        if (result != 0) {
            close(fds[0]);
            return result;
        }
        // Only the reading end becomes non-blocking; the child's end is a separate open file
        // description and keeps its blocking writes.
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        m_pid = pid;
        m_fd = fds[0];
        m_output.clear();
        m_exited = false;
        m_exitCode = -1;
        return 0;
    }

    // Reads what the pipe holds and reaps the program once it has exited; Ended when it has exited
    // and its output is complete, TooLong (the program ended) when the output exceeds the limit.
    Progress poll() {
        while (m_fd >= 0) {
            char buffer[16384];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                // The limit is tested before appending, so exactly 1 MiB passes and one byte more
                // ends the program.
                if (m_output.size() + size_t(n) > CExternalFileChooserBackend::kMaxOutput) {
                    terminate();
                    return Progress::TooLong;
                }
                m_output.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            closePipe(); // end of file, or a pipe that cannot be read
        }
        // Exit and end of file are tracked apart, as either can be seen first. A program that
        // exits just after the read above still counts as running until a later poll has drained
        // the pipe.
        if (!m_exited && m_pid > 0) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_exited = true;
                // A program killed by SIGTERM (15) gives 143, following the shell's convention, so
                // it differs from the plain exit codes 0 and 1.
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else if (done < 0 && errno == ECHILD) {
                // The host reaps its children itself: the status is lost, the end of file tells.
                m_exited = m_fd < 0;
            }
        }
        return m_exited && m_fd < 0 ? Progress::Ended : Progress::Running;
    }

    // Ends a program that still runs: SIGTERM to its group, up to 0.5 s, then SIGKILL; reaped.
    void terminate() {
        closePipe();
        // Once the child is reaped its id may belong to another process, so nothing is signalled
        // after m_exited is set.
        if (m_pid <= 0 || m_exited) return;
        // The negative id addresses the whole group, including helpers that the program started
        // itself.
        kill(-m_pid, SIGTERM);
        // 50 rounds of 10 ms make up the half second of grace.
        for (int i = 0; i < 50 && !m_exited; ++i) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid || (done < 0 && errno == ECHILD))
                m_exited = true;
            else
                usleep(10000);
        }
        if (!m_exited) {
            kill(-m_pid, SIGKILL);
            int status = 0;
            // This wait blocks, but SIGKILL cannot be caught or ignored; it also keeps the child
            // from remaining a zombie.
            waitpid(m_pid, &status, 0);
            m_exited = true;
        }
    }

    const std::string& output() const { return m_output; }
    // The exit status; -1 when it was lost.
    int exitCode() const { return m_exitCode; }

private:
    void closePipe() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    // True before the first spawn, so that destroying an unused object signals nothing.
    bool m_exited = true;
    int m_exitCode = -1;
    std::string m_output;
};

using ArgumentsForVersion = std::function<std::vector<std::string>(int version)>;

// A chooser or question run by an external program; zenity's first run asks its version.
class ExternalChooser : public CFileChooser {
public:
    // The arguments come from a function rather than a list because zenity's depend on a version
    // that may be learned only after begin().
    ExternalChooser(std::string program, ArgumentsForVersion arguments)
        : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

    // 0 or the error of the start.
    int begin() {
        // The version stays -1 if this start fails, and the error lets startFirst go on to the
        // other program.
        if (m_program == "zenity" && g_zenityVersion.load() < 0) {
            m_askingVersion = true;
            return m_process.spawn({"zenity", "--version"});
        }
        return m_process.spawn(m_arguments(g_zenityVersion.load()));
    }

    State poll(std::vector<std::string>& names, std::string& failure) override {
        // A result is delivered once; polling again after it, or after terminate(), gives Failed
        // and leaves failure untouched.
        if (m_done) return State::Failed;
        const ChildProcess::Progress progress = m_process.poll();
        if (progress == ChildProcess::Progress::Running) return State::Running;
        if (progress == ChildProcess::Progress::TooLong) return finish(failure, "its output exceeds 1 MiB");
        // The child that ended was the version query. Its output is parsed before spawn clears it,
        // and the caller sees Running as if one program had run throughout.
        if (m_askingVersion) {
            m_askingVersion = false;
            const int version = m_process.exitCode() == 0
                                    ? CExternalFileChooserBackend::parseVersion(m_process.output())
                                    : -1;
            // A version that cannot be read is taken as an old one.
            g_zenityVersion.store(version < 0 ? 0 : version);
            if (const int error = m_process.spawn(m_arguments(g_zenityVersion.load())))
                return finish(failure, std::strerror(error));
            return State::Running;
        }
        m_done = true;
        const std::string& output = m_process.output();
        const int code = m_process.exitCode();
        // With the exit status lost (-1), output is taken as a choice and no output as a cancel.
        // Exit 0 without output gives Chosen and no names, which is how a yes to a question
        // arrives.
        if (code == 0 || (code == -1 && !output.empty())) {
            size_t start = 0;
            // "/a\n/b\n" gives "/a" and "/b"; empty lines are skipped, and a last line without a
            // newline still counts.
            while (start < output.size()) {
                size_t end = output.find('\n', start);
                if (end == std::string::npos) end = output.size();
                if (end > start) names.push_back(output.substr(start, end - start));
                start = end + 1;
            }
            return State::Chosen;
        }
        if (code == 1 || code == -1) return State::Cancelled;
        return finish(failure, ("exit status " + std::to_string(code)).c_str());
    }

    void terminate() override {
        m_process.terminate();
        m_done = true;
    }

private:
    State finish(std::string& failure, const char* reason) {
        m_done = true;
        failure = m_program + ": " + reason;
        logLine("File chooser failed: %s", failure.c_str());
        return State::Failed;
    }

    std::string m_program;
    ArgumentsForVersion m_arguments;
    ChildProcess m_process;
    // While this is set, m_process is the version query and not the chooser itself.
    bool m_askingVersion = false;
    bool m_done = false;
};

bool kdeFirst() {
    // The variable can hold several names separated by colons, so KDE is searched for anywhere in
    // it; an unset variable means no.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop && std::strstr(desktop, "KDE");
}

// The first program of the desktop's order that starts.
std::unique_ptr<CFileChooser> startFirst(const ArgumentsForVersion& zenity,
                                         const std::vector<std::string>& kdialog, std::string& failure) {
    const char* order[2] = {"zenity", "kdialog"};
    if (kdeFirst()) std::swap(order[0], order[1]);
    for (const char* program : order) {
        const bool isZenity = std::strcmp(program, "zenity") == 0;
        auto chooser = std::make_unique<ExternalChooser>(
            program, isZenity ? zenity : ArgumentsForVersion([kdialog](int) { return kdialog; }));
        // Only a failed start leads to the other program. One that starts and fails later is
        // reported by poll() and is not replaced.
        const int error = chooser->begin();
        if (error == 0) return chooser;
        logLine("Unable to start %s: %s", program, std::strerror(error));
    }
    failure = "No file chooser was found (zenity or kdialog).";
    return nullptr;
}

// The start location: the folder and the proposed name.
std::string startPath(const CFileChooserOptions& options) {
    // "/home/u" with "a.wav" gives "/home/u/a.wav". With no file name the result keeps its final
    // slash, which marks it as a folder.
    if (options.initialFolder.empty()) return options.fileName;
    std::string path = options.initialFolder;
    if (path.back() != '/') path += '/';
    return path + options.fileName;
}

std::string overwriteText(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return "A file named \"" + name + "\" already exists. Do you want to replace it?";
}

} // namespace filechooser

std::unique_ptr<CFileChooser> CExternalFileChooserBackend::start(const CFileChooserOptions& options,
                                                                 std::string& failure) {
    // The options are captured by value because the function can be called from a later poll,
    // after this call has returned and the caller's object may be gone.
    return filechooser::startFirst([options](int version) { return zenityArguments(options, version); },
                                   kdialogArguments(options), failure);
}

// The returned chooser reports yes as Chosen with no names and no as Cancelled, since both
// programs exit with 1 for no.
std::unique_ptr<CFileChooser> CExternalFileChooserBackend::askOverwrite(const std::string& path,
                                                                        unsigned long ownerWindow,
                                                                        std::string& failure) {
    return filechooser::startFirst(
        [path, ownerWindow](int version) { return zenityQuestion(path, ownerWindow, version); },
        kdialogQuestion(path, ownerWindow), failure);
}

std::vector<std::string> CExternalFileChooserBackend::zenityArguments(const CFileChooserOptions& options,
                                                                      int version) {
    std::vector<std::string> out = {"zenity", "--file-selection"};
    if (options.mode == 1) out.emplace_back("--save");
    if (options.mode == 2) out.emplace_back("--directory");
    if (options.multiSelect && options.mode == 0) {
        out.emplace_back("--multiple");
        // The newline replaces zenity's own separator "|" and matches the splitting of lines in
        // ExternalChooser::poll.
        out.emplace_back("--separator=\n");
    }
    const std::string path = filechooser::startPath(options);
    if (!path.empty()) out.push_back("--filename=" + path);
    // Description "Wave" with extension "wav" becomes "--file-filter=Wave (*.wav) | *.wav".
    for (const CFileChooserFilter& filter : options.filters)
        out.push_back("--file-filter=" + filter.description + " (*." + filter.extension + ") | *." +
                      filter.extension);
    // 344 gets these options while 391 and 400 do not. An unreadable version was stored as 0 and
    // so gets them too.
    if (version < filechooser::kZenityOwnConfirm) {
        if (options.mode == 1) out.emplace_back("--confirm-overwrite");
        if (options.ownerWindow != 0) out.push_back("--attach=" + std::to_string(options.ownerWindow));
    }
    return out;
}

std::vector<std::string> CExternalFileChooserBackend::kdialogArguments(const CFileChooserOptions& options) {
    std::vector<std::string> out = {"kdialog"};
    if (options.ownerWindow != 0) {
        out.emplace_back("--attach");
        out.push_back(std::to_string(options.ownerWindow));
    }
    if (options.multiSelect && options.mode == 0) {
        out.emplace_back("--multiple");
        out.emplace_back("--separate-output");
    }
    out.emplace_back(options.mode == 1   ? "--getsavefilename"
                     : options.mode == 2 ? "--getexistingdirectory"
                                         : "--getopenfilename");
    // Pushed even when empty: kdialog takes the start path and the filter by position, so without
    // it the filter would be read as the path.
    out.push_back(filechooser::startPath(options));
    if (options.mode != 2 && !options.filters.empty()) {
        std::string filter;
        for (const CFileChooserFilter& entry : options.filters) {
            if (!filter.empty()) filter += '\n';
            // Two entries give "*.wav|Wave" and "*.aif|Aiff" joined by a newline, with the pattern
            // before the description, unlike zenity's form.
            filter += "*." + entry.extension + "|" + entry.description;
        }
        out.push_back(filter);
    }
    return out;
}

std::vector<std::string> CExternalFileChooserBackend::zenityQuestion(const std::string& path,
                                                                     unsigned long ownerWindow, int version) {
    // Without --no-markup a file name containing "&" or "<" would be parsed as Pango markup.
    std::vector<std::string> out = {"zenity", "--question", "--no-markup",
                                    "--text=" + filechooser::overwriteText(path)};
    if (version < filechooser::kZenityOwnConfirm && ownerWindow != 0)
        out.push_back("--attach=" + std::to_string(ownerWindow));
    return out;
}

std::vector<std::string> CExternalFileChooserBackend::kdialogQuestion(const std::string& path,
                                                                      unsigned long ownerWindow) {
    std::vector<std::string> out = {"kdialog"};
    if (ownerWindow != 0) {
        out.emplace_back("--attach");
        out.push_back(std::to_string(ownerWindow));
    }
    out.emplace_back("--warningyesno");
    // The text is the value of --warningyesno and has to follow it directly.
    out.push_back(filechooser::overwriteText(path));
    return out;
}

int CExternalFileChooserBackend::parseVersion(const std::string& text) {
    size_t i = 0;
    int major = 0;
    int minor = 0;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    // The bound stops major at six digits, so the result below stays under 100 million and fits an
    // int.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && major < 100000)
        major = major * 10 + (text[i++] - '0');
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && minor < 100)
            minor = minor * 10 + (text[i++] - '0');
    }
    // The minor part is capped to keep it out of the major's digits: "3.100" gives 399, not 400. A
    // missing minor counts as 0, so "4" gives 400.
    return major * 100 + (minor > 99 ? 99 : minor);
}

void CExternalFileChooserBackend::forgetVersion() {
    // A version query already running still stores its answer afterwards.
    filechooser::g_zenityVersion.store(-1);
}

} // namespace tml
