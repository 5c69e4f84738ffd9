#include "console/terminal/answer_protocol.h"

#include <algorithm>

namespace console::terminal {

void ByteBudget::refill(Millis now) {
  if (updated_ && now > *updated_) {
    balance_ = std::min(kMostBanked, balance_ + (now - *updated_).count() * kBytesPerSecond / 1000);
  }
  if (!updated_ || now > *updated_) updated_ = now;
}

bool ByteBudget::allows(Millis now) {
  refill(now);
  return balance_ > 0;
}

void ByteBudget::spend(long bytes, Millis now) {
  refill(now);
  // A frame sent with the balance spent went on the terminal's answers: the
  // debt before it was shown, as they said.
  balance_ = std::max(balance_, 0L) - bytes;
}

std::optional<ByteBudget::Millis> ByteBudget::allowedAt(Millis now) {
  if (allows(now)) return std::nullopt;
  // One byte more than the debt, at the refill rate, rounded up.
  return now + Millis{((1 - balance_) * 1000 + kBytesPerSecond - 1) / kBytesPerSecond};
}

void AwaitedAnswers::asked(Request kind) {
  if (owed_.size() == kMostOwed) owed_.erase(owed_.begin());
  owed_.push_back(kind);
}

bool AwaitedAnswers::arrived(Request kind) {
  const auto it = std::find(owed_.begin(), owed_.end(), kind);
  if (it == owed_.end()) return false;
  // What was asked before it would have been answered first.
  owed_.erase(owed_.begin(), it + 1);
  return true;
}

void AnswerProtocol::update(Millis now) {
  for (Line& l : lines_) {
    if (l.standing == Standing::kProbing && now - l.firstAsked >= kFirstAnswerWindow) {
      // Never answered: nothing of it is due.
      l.standing = Standing::kSilent;
      l.unanswered = 0;
    } else if (l.standing == Standing::kAnswering && l.unanswered > 0 && now - l.since >= kSilencePatience) {
      // Stopped answering, or stopped reading: what it was asked stays due.
      l.standing = Standing::kSilent;
    }
  }
}

void AnswerProtocol::asked(Request kind, Millis now) {
  awaited_.asked(kind);
  if (!firstAsked_) firstAsked_ = now;
  if (kind != Request::kStatus && kind != Request::kCursor) return;
  Line& l = line(kind);
  if (l.unanswered++ == 0) l.since = now;
  if (l.standing == Standing::kUntried) {
    l.standing = Standing::kProbing;
    l.firstAsked = now;
  }
}

void AnswerProtocol::answered(Request kind, Millis now) {
  Line& l = line(kind);
  l.unanswered = std::max(0, l.unanswered - 1);
  l.since = now;
  l.answeredOnce = true;
  l.standing = Standing::kAnswering;
  // Requests of the other kind asked before this one's are not answered.
  for (Request other : {Request::kStatus, Request::kCursor}) {
    line(other).unanswered = std::min(line(other).unanswered, awaited_.owed(other));
  }
}

// A kind whose answers may still come: one being tried, one that answers,
// and one that answered before and has gone quiet with requests unanswered.
bool AnswerProtocol::live(const Line& l) {
  switch (l.standing) {
    case Standing::kProbing:
    case Standing::kAnswering: return true;
    case Standing::kSilent: return l.answeredOnce && l.unanswered > 0;
    case Standing::kUntried: break;
  }
  return false;
}

bool AnswerProtocol::pacedByAnswers() const {
  return std::any_of(lines_.begin(), lines_.end(), [](const Line& l) {
    return l.standing == Standing::kProbing || l.standing == Standing::kAnswering;
  });
}

int AnswerProtocol::inFlight() const {
  int n = 0;
  for (const Line& l : lines_) {
    if (live(l)) n += l.unanswered;
  }
  return n;
}

std::optional<AnswerProtocol::Millis> AnswerProtocol::overdueAt() const {
  std::optional<Millis> at;
  for (const Line& l : lines_) {
    if (live(l) && l.unanswered > 0) {
      const Millis t = l.since + kOverdue;
      if (!at || t < *at) at = t;
    }
  }
  return at;
}

bool AnswerProtocol::overdue(Millis now) const {
  const auto at = overdueAt();
  return at && now >= *at;
}

std::optional<Request> AnswerProtocol::requestFor(Millis now) {
  if (!canAsk_) return std::nullopt;
  update(now);
  if (inFlight() >= kInFlight) return std::nullopt;
  // Each kind is tried on its own: the status request is preferred, so it
  // is probed even when cursor reports already come.
  if (line(Request::kStatus).standing == Standing::kUntried) return Request::kStatus;
  for (Standing wanted : {Standing::kAnswering, Standing::kProbing}) {
    for (Request kind : {Request::kStatus, Request::kCursor}) {
      if (line(kind).standing == wanted) return kind;
    }
  }
  return std::nullopt;
}

void AnswerProtocol::frameSent(long bytes, Millis now) {
  if (canAsk_) budget_.spend(bytes, now);
}

bool AnswerProtocol::allowsFrame(Millis now) {
  if (!canAsk_) return true;
  update(now);
  if (pacedByAnswers()) {
    if (inFlight() < kInFlight) return true;
    if (!overdue(now)) return false;
  }
  return budget_.allows(now);
}

std::optional<AnswerProtocol::Millis> AnswerProtocol::allowedAt(Millis now) {
  if (allowsFrame(now)) return std::nullopt;
  // Answers in time lift the wait; otherwise the budget does, once they are
  // overdue; and a kind that goes silent changes how frames are paced.
  if (pacedByAnswers() && !overdue(now)) {
    std::optional<Millis> at = overdueAt();
    for (const Line& l : lines_) {
      const Millis given = l.firstAsked + kFirstAnswerWindow;
      if (l.standing == Standing::kProbing && (!at || given < *at)) at = given;
    }
    return at;
  }
  return budget_.allowedAt(now);
}

bool AnswerProtocol::expects(Request kind, Millis now) {
  if (!canAsk_) return false;
  update(now);
  return live(line(kind));
}

bool AnswerProtocol::behind(Millis now) {
  if (!canAsk_) return false;
  update(now);
  // Only a terminal that has answered can be seen to fall behind: one that
  // never did may be a fast one that does not answer.
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
    return l.answeredOnce && l.unanswered > 0 && now - l.since >= kOverdue;
  });
}

std::optional<AnswerProtocol::Millis> AnswerProtocol::endWaitUntil(Ending how, Millis now) {
  if (how == Ending::kHangUp || due() == 0) return std::nullopt;
  update(now);
  const bool heardFrom = std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.answeredOnce; });
  Millis until{0};
  if (heardFrom) {
    const bool quiet = std::any_of(lines_.begin(), lines_.end(), [](const Line& l) {
      return l.standing == Standing::kSilent && l.answeredOnce && l.unanswered > 0;
    });
    until = now + (overdue(now) || quiet ? kStallPatience : kEndPatience);
  } else {
    // A terminal never heard from may answer nothing, or answer late.
    until = std::max(now + kFirstAnswerPatience, firstAsked_.value_or(now) + unheardPatience_);
  }
  if (how == Ending::kSignal) until = std::min(until, now + kSignalPatience);
  return until;
}

void AnswerProtocol::forget(Millis now) {
  awaited_.clear();
  for (Line& l : lines_) {
    l.unanswered = 0;
    l.since = now;
  }
}

}  // namespace console::terminal
