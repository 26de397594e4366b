#pragma once
// How many pictures at once each host is sent, when several pictures are in flight. A
// host that turns a picture away ("503", "429", a refused or reset connection) is sent
// fewer: as many as were in flight when it said so, less one, at least one; each picture
// it serves gives one back, up to the user's choice. The picture turned away waits and is
// tried again: as long as the host's "Retry-After" asks (cut to a longest wait), or 1, 2,
// 4, 8, 16 s without one, and fails once it has been turned away busyAnswersPerPicture
// times. A picture turned away goes again only while fewer are in flight than the host
// served when it last turned one away: trying for more is left to pictures it has not
// turned away yet, so that the last pictures of a set are not sent back again and again.
// A host that has given nothing but such answers for hostGivesUp is given up: its
// remaining pictures of the set fail.
//
// Platform-free and without a lock: its owner guards it.

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace pictavo {

struct HostWaits {
  std::chrono::milliseconds longestWait{30000};
  std::chrono::milliseconds firstBackoff{1000};
  std::chrono::milliseconds longestBackoff{16000};
  int busyAnswersPerPicture = 8;
  std::chrono::milliseconds hostGivesUp{120000};
};

// The key of an address's host: scheme's port and host as a connection is made to them.
std::string HostKeyOf(const std::string& address);

class HostAllowance {
 public:
  using Clock = std::chrono::steady_clock;

  explicit HostAllowance(HostWaits waits = {}) : waits_(waits) {}

  // The user's choice of pictures at once: every host's allowance starts there and never
  // climbs past it; a host that has turned nothing away since the set began takes a new
  // choice at once.
  void SetCeiling(int most);

  // Whether one more picture may go to the host now: a new one, or one it turned away.
  bool HasRoom(const std::string& host) const;
  bool HasRoomForReturned(const std::string& host) const;
  bool GivenUp(const std::string& host) const;
  int AllowanceOf(const std::string& host) const;
  int InFlight(const std::string& host) const;

  void Started(const std::string& host);
  // A picture ended otherwise than turned away; one the host served gives one back.
  void Ended(const std::string& host, bool served);

  enum class Verdict { kTryAgain, kPictureFails, kHostGivenUp };
  struct Answer {
    Verdict verdict = Verdict::kTryAgain;
    Clock::time_point notBefore{};  // kTryAgain: when the picture may go again
  };
  // A picture was turned away (and has ended); `busyAnswers` counts this picture's, this
  // one included; `retryAfter` is what the host asked for, if it did.
  Answer TurnedAway(const std::string& host, int busyAnswers, std::optional<std::chrono::milliseconds> retryAfter,
                    Clock::time_point now);

  // A new set begins: a host given up gets another chance.
  void NewSet();

 private:
  struct Host {
    int allowance = 0;
    int inFlight = 0;
    int served = 0;                              // the allowance its last busy answer left; 0: none since the set began
    std::optional<Clock::time_point> busySince;  // the first busy answer since it last served one
    bool givenUp = false;
  };
  Host& At(const std::string& host);
  const Host* Find(const std::string& host) const;

  HostWaits waits_;
  int ceiling_ = 1;
  std::map<std::string, Host> hosts_;
};

}  // namespace pictavo
