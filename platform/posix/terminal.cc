#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace vorn_platform {

namespace {

// The terminal settings to restore while a line is read without echo, for
// restoreEcho() on another thread. Never destroyed: a stop request may come
// during static destruction.
struct EchoOff {
  std::mutex lock;
  bool active = false;
  int fd = -1;
  termios saved{};
};

EchoOff& echoOff() {
  static EchoOff* const state = new EchoOff;
  return *state;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

int terminalColumns(std::FILE* stream) {
  winsize size{};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

struct Terminal::Device {
  int fd;
};

Terminal::Terminal() {
  const int fd = ::open(deviceName(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) device_.reset(new Device{fd});
}

Terminal::~Terminal() {
  if (device_) ::close(device_->fd);
}

const char* Terminal::deviceName() { return "/dev/tty"; }
const char* Terminal::kind() { return "terminal"; }

bool Terminal::readLineWithoutEcho(const char* prompt, std::string& line) {
  line.clear();
  const int tty = device_->fd;
  // Echo off but for the line end (ECHONL), so the cursor still moves on;
  // the terminal is restored whatever is read. Where the device is no real
  // terminal, it is read as it is. The echo goes off (dropping whatever was
  // typed before) before the prompt is shown: an answer typed as soon as
  // the prompt appears is then neither echoed nor thrown away.
  termios saved{};
  const bool canSetEcho = ::tcgetattr(tty, &saved) == 0;
  EchoOff& state = echoOff();
  if (canSetEcho) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    std::lock_guard<std::mutex> guard(state.lock);
    state.active = true;
    state.fd = tty;
    state.saved = saved;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  bool gotLine = false;
  if (::write(tty, prompt, std::strlen(prompt)) >= 0) {
    char c;
    while (::read(tty, &c, 1) == 1) {
      if (c == '\n') {
        gotLine = true;
        break;
      }
      line += c;
    }
  }
  if (canSetEcho) {
    std::lock_guard<std::mutex> guard(state.lock);
    state.active = false;
    ::tcsetattr(tty, TCSAFLUSH, &saved);
  }
  return gotLine;
}

void Terminal::restoreEcho() {
  EchoOff& state = echoOff();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.active) return;
  state.active = false;
  ::tcsetattr(state.fd, TCSANOW, &state.saved);
  if (::write(state.fd, "\n", 1) < 0) return;  // the line was cut short anyway
}

}  // namespace vorn_platform
