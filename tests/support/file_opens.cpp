/*
 * Counts how often a path is opened, through inotify. The constructor sets up a non-blocking watch
 * for opens and closes. Each Opens call drains the events queued since the last call and adds them
 * to a running count, so the counter must be made before the opens it should see.
 */
#include "support/file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace pagefold::testing {

FileOpenCounter::FileOpenCounter(const std::string& path)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) {
    throw std::runtime_error("inotify_init1: " + std::system_category().message(errno));
  }
  // Closes are watched too, so that two opens in a row are not merged into one event.
  if (inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    // errno is saved first, since close may change it.
    const int error = errno;
    close(fd_);
    throw std::runtime_error("inotify_add_watch " + path + ": " +
                             std::system_category().message(error));
  }
}

FileOpenCounter::~FileOpenCounter() {
  close(fd_);
}

int FileOpenCounter::Opens() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    // With IN_NONBLOCK, an empty queue yields EAGAIN, which ends the drain.
    if (got < 0 && errno == EAGAIN) {
      return opens_;
    }
    // A read of 0 bytes counts as a failure too.
    if (got <= 0) {
      throw std::runtime_error("reading inotify events: " + std::system_category().message(errno));
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      // An overflow means events were dropped, so the count would come out too low.
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        throw std::runtime_error("too many inotify events to count");
      }
      if ((event.mask & IN_OPEN) != 0) {
        ++opens_;
      }
      // Each event's header is followed by len bytes of name, which are skipped.
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace pagefold::testing
