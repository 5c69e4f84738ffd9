// The keystroke source shared by the line editor and pollKey: a first-in
// first-out queue that the platform fills, plus a look-ahead slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace console {

// A keystroke as the PC keyboard reports it. Character code 0 marks an
// extended key; the scan code then says which.
struct KeyStroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend constexpr bool operator==(KeyStroke, KeyStroke) = default;
};

// PC scan codes of the extended keys the program knows by name.
namespace scan {
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kF1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

class Keyboard;

// How far a key source may go when asked for keys.
enum class Fetch : std::uint8_t {
  // Only what input waits already; never blocks.
  kNow,
  // The program has finished a picture and looks at the keyboard, as the
  // caption loop does once a pass: the display is brought up to date first,
  // waiting for its next frame as a PC waits for the retrace when one is not
  // due yet. A key already waiting, or arriving, cuts the wait short: the
  // picture is then shown at once. It never waits for a key.
  kPictureFinished,
  // The program waits for a key: everything is shown, then it blocks until
  // at least one keystroke has been pushed.
  kKey,
};

// Where keystrokes come from: the platform; tests push keys straight into
// the queue and need none.
class KeySource {
 public:
  // Reads whatever input is waiting and pushes its keystrokes, going as far
  // as `how` allows. Throws SessionEnded when input has ended and nothing
  // more will come, or the display has gone away: the one place the program
  // is told that it is to end.
  virtual void fetchKeys(Keyboard& keyboard, Fetch how) = 0;

 protected:
  ~KeySource() = default;
};

class Keyboard {
 public:
  // Keys beyond this many waiting are dropped, as a full PC buffer drops them.
  static constexpr std::size_t kQueueCapacity = 4096;

  void attach(KeySource* source) { source_ = source; }

  // The platform (and tests) queue a keystroke.
  void push(KeyStroke key);

  // True when a keystroke waits; never waits for a key, never consumes.
  // With Fetch::kPictureFinished and nothing queued the source may first wait for the
  // display's next frame.
  bool keyWaiting(Fetch how = Fetch::kNow);
  // The next keystroke, waiting for one. Without a source and with nothing
  // queued there is nothing to wait for: SessionEnded.
  KeyStroke readKey();

  std::size_t queued() const { return queue_.size() + (slot_ ? 1 : 0); }
  // How many more keystrokes the queue takes before it is full; a source
  // reads no more input than this, so nothing typed is ever dropped.
  std::size_t room() const { return kQueueCapacity - queue_.size(); }

 private:
  std::deque<KeyStroke> queue_;
  std::optional<KeyStroke> slot_;
  KeySource* source_ = nullptr;
};

}  // namespace console
