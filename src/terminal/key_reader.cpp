#include "terminal/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include "platform/host.h"
#include "platform/key_table.h"

namespace mv {

KeyAction translateKey(const TermKeyKey& key) {
  const bool ctrl = (key.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  const bool alt = (key.modifiers & TERMKEY_KEYMOD_ALT) != 0;
  auto stroke = [](std::uint16_t k) { return KeyAction{KeyAction::Kind::Keystroke, k}; };
  if (key.type == TERMKEY_TYPE_UNICODE) {
    const long cp = key.code.codepoint;
    if (ctrl && !alt && cp == 'c') {
      return KeyAction{KeyAction::Kind::Interrupt, 0};
    }
    if (ctrl && !alt && cp == 'j') {
      return stroke(keystrokeOf(ProgramKey::Enter));  // a bare line feed
    }
    const std::uint16_t typed = characterKeystroke(static_cast<char32_t>(cp));
    if (ctrl || alt || typed == 0) {
      return {};
    }
    return stroke(typed);
  }
  if (key.type != TERMKEY_TYPE_KEYSYM || ctrl || alt) {
    return {};
  }
  switch (key.code.sym) {
    case TERMKEY_SYM_UP:
      return stroke(keystrokeOf(ProgramKey::Up));
    case TERMKEY_SYM_DOWN:
      return stroke(keystrokeOf(ProgramKey::Down));
    case TERMKEY_SYM_LEFT:
      return stroke(keystrokeOf(ProgramKey::Left));
    case TERMKEY_SYM_RIGHT:
      return stroke(keystrokeOf(ProgramKey::Right));
    case TERMKEY_SYM_PAGEUP:
      return stroke(keystrokeOf(ProgramKey::PageUp));
    case TERMKEY_SYM_PAGEDOWN:
      return stroke(keystrokeOf(ProgramKey::PageDown));
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:
      return stroke(keystrokeOf(ProgramKey::Home));
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:
      return stroke(keystrokeOf(ProgramKey::End));
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return stroke(keystrokeOf(ProgramKey::Enter));
    case TERMKEY_SYM_ESCAPE:
      return stroke(keystrokeOf(ProgramKey::Escape));
    case TERMKEY_SYM_SPACE:
      return stroke(characterKeystroke(U' '));
    default:
      return {};
  }
}

KeyReader::KeyReader(int inputFd, int signalFd, int flags)
    : termkey_(termkey_new(inputFd, flags)), inputFd_(inputFd), signalFd_(signalFd) {
  if (termkey_ == nullptr) {
    throw std::runtime_error("cannot set up keyboard input on the terminal");
  }
}

KeyReader::~KeyReader() { termkey_destroy(termkey_); }

void KeyReader::stop() {
  if (termkey_is_started(termkey_)) {
    termkey_stop(termkey_);
  }
}

int KeyReader::waitTime() const { return termkey_get_waittime(termkey_); }
void KeyReader::setWaitTime(int ms) { termkey_set_waittime(termkey_, ms); }

int KeyReader::drainSignals() {
  if (signalFd_ < 0) {
    return 0;
  }
  int resized = 0;
  unsigned char numbers[64];
  ssize_t n;
  while ((n = read(signalFd_, numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (numbers[i] == SIGWINCH) {
        resized = 1;
      } else {
        throw HostInterrupted{numbers[i]};
      }
    }
  }
  return resized;
}

KeyEvent KeyReader::next() {
  for (;;) {
    if (drainSignals() != 0) {
      return KeyEvent{KeyEvent::Kind::Resize, 0};
    }
    TermKeyKey key;
    TermKeyResult result = termkey_getkey(termkey_, &key);
    int timeout = -1;
    if (result == TERMKEY_RES_AGAIN) {
      // Part of a sequence, or a lone Esc: wait a little for the rest.
      timeout = termkey_get_waittime(termkey_);
    } else if (result == TERMKEY_RES_EOF) {
      throw HostInterrupted{SIGHUP};
    }
    if (result != TERMKEY_RES_KEY) {
      pollfd fds[2] = {{inputFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
      int ready = poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) {
          continue;
        }
        throw std::system_error(errno, std::generic_category(), "waiting for keys");
      }
      bool inputEnded = false;
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
        const TermKeyResult took = termkey_advisereadable(termkey_);
        if (took == TERMKEY_RES_ERROR) {
          throw HostInterrupted{SIGHUP};  // the terminal is gone
        }
        // Readable, yet nothing came: the input has ended.
        inputEnded = took == TERMKEY_RES_NONE;
      }
      if (ready > 0 && !(inputEnded && result == TERMKEY_RES_AGAIN)) {
        continue;
      }
      // The wait for the rest of a sequence is over, or the input ended in
      // the middle of one: take the bytes as they stand.
      result = termkey_getkey_force(termkey_, &key);
    }
    if (result != TERMKEY_RES_KEY) {
      continue;
    }
    KeyAction action = translateKey(key);
    if (action.kind == KeyAction::Kind::Interrupt) {
      throw HostInterrupted{SIGINT};
    }
    if (action.kind == KeyAction::Kind::Keystroke) {
      return KeyEvent{KeyEvent::Kind::Keystroke, action.keystroke};
    }
  }
}

}  // namespace mv
