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

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace console::terminal {

// The two requests, in the order they are preferred for pacing: a status
// answer can never be mistaken for a key.
enum class Request : std::uint8_t { kStatus, kCursor };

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

// The answers the key decoder should take as answers rather than keys: one
// per request sent and not yet answered. While a cursor report is awaited,
// CSI row ; column R is one (CSI 1 ; 2 R is otherwise Shift-F3), and a
// control sequence under way waits longer for its end. AnswerProtocol
// counts the requests and gives them up; the decoder takes the answers.
class AwaitedAnswers {
 public:
  bool awaits(Request kind) const { return count(kind) > 0; }
  bool any() const { return awaits(Request::kStatus) || awaits(Request::kCursor); }
  // An answer of this kind has been decoded.
  void arrived(Request kind) {
    if (count(kind) > 0) --count(kind);
  }

 private:
  friend class AnswerProtocol;
  int& count(Request kind) { return counts_[static_cast<std::size_t>(kind)]; }
  int count(Request kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  std::array<int, 2> counts_{};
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
  // most likely stopped reading and will answer when it reads on; from one
  // not yet heard from within its first window; and after a signal.
  static constexpr Millis kEndPatience{2000};
  static constexpr Millis kStallPatience{10000};
  static constexpr Millis kFirstAnswerPatience{250};
  static constexpr Millis kSignalPatience{500};

  // `canAsk`: the terminal's answers come back as this program's input.
  explicit AnswerProtocol(bool canAsk = false) : canAsk_(canAsk) {}

  bool canAsk() const { return canAsk_; }

  // A request went out at `now`.
  void asked(Request kind, Millis now);
  // Which answers the key decoder is to take for answers.
  AwaitedAnswers& awaited() { return awaited_; }
  // The decoder takes for answers only what may still come: the requests of
  // a kind no longer expected are given up, and the same bytes are keys
  // again.
  void giveUpUnexpected(Millis now);
  // An answer came in at `now`.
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
  // Answers still to come: of kinds the terminal answers or is still being
  // probed for, and of a kind that answered before and then went quiet. No
  // more than kInFlight are ever due.
  int due(Millis now);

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
  std::array<Line, 2> lines_{};
  ByteBudget budget_;
  AwaitedAnswers awaited_;
};

}  // namespace console::terminal
