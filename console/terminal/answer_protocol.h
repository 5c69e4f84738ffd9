// The flow control between the frames sent to a terminal and its answers.
// Pure, like FramePacer: time and bytes are inputs, and the terminal layer
// does the I/O.
//
// After a frame the terminal can be asked to report once it has shown it: a
// status request (CSI 5 n, answered CSI 0 n) or a cursor position request
// (CSI 6 n, answered CSI row ; column R). Either answer says that the
// terminal has read everything before its request. Some terminals answer
// only one kind, so each kind is probed on its own, and frames are paced by
// whichever the terminal answers:
// - no more than two requests are ever unanswered, and while two are, a
//   frame waits: a slow link gets the latest state, not a backlog;
// - a terminal that answers neither kind cannot say how fast it shows what
//   it is sent, so its frames are kept to a byte budget; the budget also
//   paces frames while answers are overdue, so the picture never freezes.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace console::terminal {

// What the terminal is asked. The first two pace the frames, in the order
// they are preferred: a status answer can never be mistaken for a key. The
// others are asked once, at the take-over: whether the terminal has the
// kitty keyboard protocol (CSI ? u, answered CSI ? flags u) and
// synchronized output (DECRQM CSI ? 2026 $ p, answered CSI ? 2026 ; Ps $ y).
enum class Request : std::uint8_t { kStatus, kCursor, kKeyboardFlags, kSyncMode };

// A token bucket below the pace of a slow link (a serial line at 19,200 baud
// takes 1,920 bytes a second): a reader of that pace, or one at 2 KB/s, then
// catches up with what it was sent instead of falling further behind, so
// what waits unread stays about a frame. A frame may go while the balance
// is positive; its bytes are taken,
// and the balance refills at the rate. Nothing is banked either way: the
// balance never grows past a quarter second's worth, and a frame that goes
// on a terminal's answers rather than on the budget leaves no debt older
// than itself.
class ByteBudget {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr long kBytesPerSecond = 1600;
  static constexpr long kMostBanked = kBytesPerSecond / 4;

  bool allows(Millis now);
  void spend(long bytes, Millis now);
  // When a frame will be allowed, if it is not now.
  std::optional<Millis> allowedAt(Millis now);

 private:
  void refill(Millis now);
  long balance_ = kMostBanked;
  std::optional<Millis> updated_;
};

// The answers the terminal still owes, in the order they were asked, which
// is the order a terminal answers in. An answer settles the oldest request
// of its kind, and the requests asked before that one are never going to be
// answered. Nothing is given up for lateness: an answer however late is
// still an answer, never a key (CSI 1 ; 2 R is otherwise Shift-F3), and a
// control sequence under way waits longer for its end while any is owed.
class AwaitedAnswers {
 public:
  // Requests kept at most; more would be a terminal that answers nothing,
  // and only the newest stay owed.
  static constexpr std::size_t kMostOwed = 16;

  bool awaits(Request kind) const { return std::find(owed_.begin(), owed_.end(), kind) != owed_.end(); }
  bool any() const { return !owed_.empty(); }
  int owed() const { return static_cast<int>(owed_.size()); }
  int owed(Request kind) const { return static_cast<int>(std::count(owed_.begin(), owed_.end(), kind)); }
  // An answer of this kind has been decoded; whether it was owed.
  bool arrived(Request kind);

 private:
  friend class AnswerProtocol;
  void asked(Request kind);
  void clear() { owed_.clear(); }
  // Oldest first; a handful at most, so a vector will do.
  std::vector<Request> owed_;
};

class AnswerProtocol {
 public:
  using Millis = std::chrono::milliseconds;

  static constexpr int kInFlight = 2;
  // A kind not answered within this long of its first request is taken to
  // be one the terminal never answers.
  static constexpr Millis kFirstAnswerWindow{1000};
  // Requests unanswered this long are overdue: frames then go on the budget.
  static constexpr Millis kOverdue{250};
  // A kind that answered before but has left its requests unanswered this
  // long is not asked again (until an answer does come).
  static constexpr Millis kSilencePatience{5000};
  // At the end, the answers still due are waited for this long: from a
  // terminal that keeps up; from one whose answers were overdue, which has
  // most likely stopped reading and will answer when it reads on (and from
  // one never heard from, counted from its first request: it may be silent,
  // or answer late); at least briefly; and after a signal.
  static constexpr Millis kEndPatience{2000};
  static constexpr Millis kStallPatience{10000};
  // A terminal never heard from is waited for until its first request is
  // this old: an answer 10 s late still comes in time.
  static constexpr Millis kUnheardPatience{12000};
  static constexpr Millis kFirstAnswerPatience{250};
  static constexpr Millis kSignalPatience{500};

  // `canAsk`: the terminal's answers come back as this program's input.
  // `unheardPatience`: kUnheardPatience, or less where a test plays a
  // terminal that never answers and need not wait it out.
  explicit AnswerProtocol(bool canAsk = false, Millis unheardPatience = kUnheardPatience)
      : canAsk_(canAsk), unheardPatience_(unheardPatience) {}

  bool canAsk() const { return canAsk_; }
  Millis unheardPatience() const { return unheardPatience_; }

  // A request went out at `now`.
  void asked(Request kind, Millis now);
  // Which answers the key decoder is to take for answers.
  AwaitedAnswers& awaited() { return awaited_; }
  const AwaitedAnswers& awaited() const { return awaited_; }
  // An answer that paces the frames came in at `now` (the decoder has
  // settled it among the owed ones already).
  void answered(Request kind, Millis now);

  // The request to send after a frame worth asking about, if any.
  std::optional<Request> requestFor(Millis now);
  // A frame of `bytes` went out at `now`.
  void frameSent(long bytes, Millis now);

  // Whether the link takes a frame now.
  bool allowsFrame(Millis now);
  // When it will, if it does not now and time alone can change that.
  std::optional<Millis> allowedAt(Millis now);

  // Whether an answer of this kind may still come: false once the kind was
  // given up without ever being answered, or has nothing left unanswered
  // after it stopped answering.
  bool expects(Request kind, Millis now);
  // Whether the terminal has fallen behind: it answers, and its answers are
  // overdue, so frames most likely wait unread.
  bool behind(Millis now);
  // Answers still owed, of every kind.
  int due() const { return awaited_.owed(); }

  enum class Ending : std::uint8_t { kNormal, kSignal, kHangUp };
  // Until when the answers still due are waited for at the end, counted
  // from `now`, the moment the terminal is handed back; nullopt for no wait.
  std::optional<Millis> endWaitUntil(Ending how, Millis now);

  // After a stop: what was asked before is answered or lost by now, and no
  // answer is awaited.
  void forget(Millis now);

 private:
  enum class Standing : std::uint8_t { kUntried, kProbing, kAnswering, kSilent };
  struct Line {
    Standing standing = Standing::kUntried;
    bool answeredOnce = false;
    int unanswered = 0;
    // When the oldest unanswered request went, or the last answer came.
    Millis since{0};
    Millis firstAsked{0};
  };

  Line& line(Request kind) { return lines_[static_cast<std::size_t>(kind)]; }
  static bool live(const Line& l);
  void update(Millis now);
  bool pacedByAnswers() const;
  int inFlight() const;
  bool overdue(Millis now) const;
  // The earliest moment a request in flight becomes overdue.
  std::optional<Millis> overdueAt() const;

  bool canAsk_;
  Millis unheardPatience_;
  std::array<Line, 2> lines_{};
  std::optional<Millis> firstAsked_;
  ByteBudget budget_;
  AwaitedAnswers awaited_;
};

}  // namespace console::terminal
