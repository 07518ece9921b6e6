// The program end to end: the real binary in a pseudo-terminal, its output
// shown by a terminal emulator, keys typed through that emulator's keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/screens/screen_images.h"
#include "frames.h"
#include "screens/text_screen.h"
#include "shell/shell.h"
#include "vterm_screen.h"

extern char** environ;

namespace mv {
namespace {

using test::menuScreen;
using test::pageScreen;
using test::Screen;
using test::VtermScreen;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(20);

// The program running in a pseudo-terminal of 100x30 that claims true
// colour, and the emulator showing what it writes.
class PtySession {
public:
  PtySession() : term(30, 100) {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    tcgetattr(slave_, &before);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      // No graphical display either: the program is to pick the terminal.
      if (std::strncmp(*e, "TERM=", 5) != 0 && std::strncmp(*e, "COLORTERM=", 10) != 0 &&
          std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) {
        env.emplace_back(*e);
      }
    }
    env.emplace_back("TERM=xterm-256color");
    env.emplace_back("COLORTERM=truecolor");
    std::vector<char*> envp;
    for (auto& e : env) {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("morvante"), nullptr};

    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (slave_ > 2) {
        close(slave_);
      }
      execve(MORVANTE_BINARY, argv, envp.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  // Reads what the program wrote for up to `ms` and shows it. False once
  // the terminal has no writer left.
  bool pump(int ms) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) {
      return true;
    }
    char buffer[8192];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        term.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else {
        return n < 0 && errno == EAGAIN;
      }
    }
  }

  bool waitFor(const std::function<bool()>& done) {
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      if (done()) {
        return true;
      }
      pump(20);
    }
    return done();
  }

  // Waits until the terminal shows `s` centred; on failure says what differs.
  std::string waitForScreen(const Screen& s) {
    waitFor([&] { return term.differences(s.data(), 2, 10).empty(); });
    return term.differences(s.data(), 2, 10);
  }

  void press(VTermKey key) {
    vterm_keyboard_key(term.vt(), key, VTERM_MOD_NONE);
    send(term.takeOutput());
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    term.resize(rows, columns);
    ioctl(master_, TIOCSWINSZ, &size);  // the program gets SIGWINCH
  }
  void signal(int number) { kill(pid_, number); }

  // Waits for the program to end; then reads the terminal's modes and
  // everything the program wrote. Returns the wait status, -1 on timeout.
  int waitExit() {
    int status = -1;
    if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
      return -1;
    }
    exited_ = true;
    tcgetattr(slave_, &after);
    close(slave_);
    slave_ = -1;
    for (auto end = Clock::now() + kPatience; Clock::now() < end && pump(100);) {
    }
    return status;
  }

  VtermScreen term;
  termios before{}, after{};

private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

void expectSameModes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

TEST(EndToEnd, MenuPagesAndQuit) {
  PtySession s;
  EXPECT_EQ(s.waitForScreen(menuScreen(1)), "");
  EXPECT_TRUE(s.term.altScreen());
  EXPECT_FALSE(s.term.cursorVisible());

  s.press(VTERM_KEY_DOWN);
  EXPECT_EQ(s.waitForScreen(menuScreen(2)), "");

  const InfoPage& page = infoPage(2);
  s.press(VTERM_KEY_ENTER);
  EXPECT_EQ(s.waitForScreen(pageScreen(page.image, 0)), "");
  s.press(VTERM_KEY_PAGEDOWN);
  EXPECT_EQ(s.waitForScreen(pageScreen(page.image, 15)), "");
  s.press(VTERM_KEY_END);
  EXPECT_EQ(s.waitForScreen(pageScreen(page.image, page.highestTop)), "");
  s.press(VTERM_KEY_UP);
  EXPECT_EQ(s.waitForScreen(pageScreen(page.image, page.highestTop - 1)), "");
  s.press(VTERM_KEY_HOME);
  EXPECT_EQ(s.waitForScreen(pageScreen(page.image, 0)), "");
  s.press(VTERM_KEY_ESCAPE);
  EXPECT_EQ(s.waitForScreen(menuScreen(2)), "");
  s.press(VTERM_KEY_UP);
  EXPECT_EQ(s.waitForScreen(menuScreen(1)), "");

  s.press(VTERM_KEY_ESCAPE);
  int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_FALSE(s.term.altScreen());
  EXPECT_TRUE(s.term.cursorVisible());
  EXPECT_EQ(s.term.rowText(0), kCreditLine);
  for (int c = 0; c < 32; ++c) {
    EXPECT_EQ(s.term.cell(0, c).fg, (Rgb{255, 255, 255})) << "column " << c + 1;
    EXPECT_EQ(s.term.cell(0, c).bg, (Rgb{0, 0, 0})) << "column " << c + 1;
  }
  for (int r = 1; r < 30; ++r) {
    EXPECT_EQ(s.term.rowText(r), "") << "row " << r + 1;
  }
  EXPECT_EQ(s.term.cursorRow(), 1);
  EXPECT_EQ(s.term.cursorColumn(), 0);
  expectSameModes(s.before, s.after);
}

TEST(EndToEnd, ResizeBelow80x25ShowsTheMessageAndBackRepaints) {
  PtySession s;
  EXPECT_EQ(s.waitForScreen(menuScreen(1)), "");
  s.resize(20, 70);
  bool told = s.waitFor([&] {
    for (int r = 0; r < 20; ++r) {
      if (s.term.rowText(r).find("this one is 70x20") != std::string::npos) {
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(told);
  s.resize(30, 100);
  EXPECT_EQ(s.waitForScreen(menuScreen(1)), "");
  s.press(VTERM_KEY_DOWN);
  EXPECT_EQ(s.waitForScreen(menuScreen(2)), "");
  s.press(VTERM_KEY_ESCAPE);
  int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndToEnd, InterruptionGivesTheTerminalBack) {
  struct Case {
    const char* how;
    int exitCode;
  };
  for (Case c : {Case{"Ctrl-C", 128 + SIGINT}, Case{"SIGTERM", 128 + SIGTERM},
                 Case{"SIGHUP", 128 + SIGHUP}}) {
    SCOPED_TRACE(c.how);
    PtySession s;
    EXPECT_EQ(s.waitForScreen(menuScreen(1)), "");
    if (std::strcmp(c.how, "Ctrl-C") == 0) {
      s.send("\x03");
    } else {
      s.signal(c.exitCode - 128);
    }
    int status = s.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_FALSE(s.term.altScreen());
    EXPECT_TRUE(s.term.cursorVisible());
    expectSameModes(s.before, s.after);
  }
}

TEST(EndToEnd, RefusesToRunWithoutATerminal) {
  std::FILE* p =
      popen("env -u DISPLAY -u WAYLAND_DISPLAY " MORVANTE_BINARY " </dev/null 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
    output += buffer;
  }
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(output.find("morvante: standard input is not a terminal"), std::string::npos) << output;
}

}  // namespace
}  // namespace mv
