// Running queries as a user who may read the catalogue but write neither it
// nor its directory: a forked child that drops to uid and gid 65534 when
// the tests run as root (as CI does), or stays the unprivileged user the
// tests already run as.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace velk_test {

constexpr uid_t nobody = 65534;
// The child's exit status when it could not give up root.
constexpr int cannot_drop_privileges = 77;

inline bool running_as_root() { return geteuid() == 0; }

// Writes all of `text` to `fd`; false when the pipe broke.
inline bool write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// A forked child running `body(fd)` unprivileged, `fd` the write end of a
// pipe whose read end is read_fd(); it exits with body's result. Fork it
// before starting threads. The destructor kills and reaps a child still
// running, so a failed assertion does not leave it behind.
class unprivileged_child {
public:
    explicit unprivileged_child(const std::function<int(int fd)>& body) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const bool dropped = !running_as_root() || (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 &&
                                                        setuid(nobody) == 0 && geteuid() == nobody);
            if (!dropped) {
                write_all(fds[1], std::string("cannot drop privileges: ") + std::strerror(errno));
                _exit(cannot_drop_privileges);
            }
            _exit(body(fds[1]));
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~unprivileged_child() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    unprivileged_child(const unprivileged_child&) = delete;
    unprivileged_child& operator=(const unprivileged_child&) = delete;

    bool started() const { return pid_ > 0 && fd_ >= 0; }
    int read_fd() const { return fd_; }
    // Reads what is left in the pipe, then waits: the exit status, or -1
    // when the child did not exit normally.
    int finish(std::string* rest) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) rest->append(buf, size_t(n));
        int status = 0;
        const bool waited = waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

struct child_answer {
    int status;
    std::string out;  // what the child wrote
};

// Runs `body` in an unprivileged child to its end.
inline child_answer run_unprivileged(const std::function<int(int fd)>& body) {
    unprivileged_child child(body);
    if (!child.started()) return {-1, "cannot fork: " + std::string(std::strerror(errno))};
    child_answer a{0, ""};
    a.status = child.finish(&a.out);
    return a;
}

// Gives others read access to `dirs` (0755) and `files` (0644), as an owner
// shares a catalogue; when the tests do not run as root, the child is the
// owner itself, so the owner's write bits go too (0555, 0444). The
// destructor gives the owner its write bits back.
class shared_read_only {
public:
    shared_read_only(std::vector<std::string> dirs, std::vector<std::string> files)
        : dirs_(std::move(dirs)), files_(std::move(files)) {
        const bool owner_too = !running_as_root();
        for (const std::string& d : dirs_) chmod(d.c_str(), owner_too ? 0555 : 0755);
        for (const std::string& f : files_) chmod(f.c_str(), owner_too ? 0444 : 0644);
    }
    ~shared_read_only() {
        for (const std::string& d : dirs_) chmod(d.c_str(), 0755);
        for (const std::string& f : files_) chmod(f.c_str(), 0644);
    }
    shared_read_only(const shared_read_only&) = delete;
    shared_read_only& operator=(const shared_read_only&) = delete;

private:
    std::vector<std::string> dirs_, files_;
};

}  // namespace velk_test
