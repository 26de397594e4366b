#include "app/download/host_allowance.h"

#include <algorithm>
#include <optional>

#include "web/transfer/http/address_normal_form.h"
#include "web/transfer/http/http_address.h"

namespace pictavo {

std::string HostKeyOf(const std::string& address) {
  // The normal form writes the host in lower case, and a port left out is the scheme's, so
  // one host spelt two ways shares its allowance. An address the service refuses keys only
  // itself.
  const std::optional<HttpAddress> parsed = ParseHttpAddress(NormalAddress(address));
  if (!parsed) return address;
  return std::string(parsed->secure ? "https://" : "http://") + parsed->host + ":" + std::to_string(parsed->port);
}

void HostAllowance::SetCeiling(int most) {
  ceiling_ = std::max(1, most);
  // A host that has turned nothing away since the set began is sent the new choice at once.
  for (auto& [key, host] : hosts_) host.allowance = host.served > 0 ? std::min(host.allowance, ceiling_) : ceiling_;
}

HostAllowance::Host& HostAllowance::At(const std::string& host) {
  auto [it, added] = hosts_.try_emplace(host);
  if (added) it->second.allowance = ceiling_;
  return it->second;
}

const HostAllowance::Host* HostAllowance::Find(const std::string& host) const {
  const auto it = hosts_.find(host);
  return it == hosts_.end() ? nullptr : &it->second;
}

bool HostAllowance::HasRoom(const std::string& host) const {
  const Host* found = Find(host);
  return !found || (!found->givenUp && found->inFlight < found->allowance);
}

bool HostAllowance::HasRoomForReturned(const std::string& host) const {
  const Host* found = Find(host);
  if (!found) return true;
  const int most = found->served > 0 ? std::min(found->allowance, found->served) : found->allowance;
  return !found->givenUp && found->inFlight < most;
}

bool HostAllowance::GivenUp(const std::string& host) const {
  const Host* found = Find(host);
  return found && found->givenUp;
}

int HostAllowance::AllowanceOf(const std::string& host) const {
  const Host* found = Find(host);
  return found ? found->allowance : ceiling_;
}

int HostAllowance::InFlight(const std::string& host) const {
  const Host* found = Find(host);
  return found ? found->inFlight : 0;
}

void HostAllowance::Started(const std::string& host) { ++At(host).inFlight; }

void HostAllowance::Ended(const std::string& host, bool served) {
  Host& state = At(host);
  state.inFlight = std::max(0, state.inFlight - 1);
  if (!served) return;
  state.allowance = std::min(ceiling_, state.allowance + 1);
  state.busySince.reset();
  state.givenUp = false;
}

HostAllowance::Answer HostAllowance::TurnedAway(const std::string& host, int busyAnswers,
                                                std::optional<std::chrono::milliseconds> retryAfter,
                                                Clock::time_point now) {
  Host& state = At(host);
  // It serves fewer than were in flight when it said so, this one among them.
  state.allowance = std::max(1, std::min(state.allowance, state.inFlight - 1));
  state.served = state.allowance;
  state.inFlight = std::max(0, state.inFlight - 1);
  if (!state.busySince) state.busySince = now;
  Answer answer;
  if (state.givenUp || now - *state.busySince >= waits_.hostGivesUp) {
    state.givenUp = true;
    answer.verdict = Verdict::kHostGivenUp;
    return answer;
  }
  if (busyAnswers >= waits_.busyAnswersPerPicture) {
    answer.verdict = Verdict::kPictureFails;
    return answer;
  }
  std::chrono::milliseconds wait = waits_.longestBackoff;
  if (retryAfter) {
    wait = std::clamp(*retryAfter, std::chrono::milliseconds(0), waits_.longestWait);
  } else {
    // 1, 2, 4, 8, 16 s: the shift stops well before the longest.
    wait = waits_.firstBackoff;
    for (int i = 1; i < busyAnswers && wait < waits_.longestBackoff; ++i) wait *= 2;
    wait = std::min(wait, waits_.longestBackoff);
  }
  answer.notBefore = now + wait;
  return answer;
}

void HostAllowance::NewSet() {
  for (auto& [key, host] : hosts_) {
    host.givenUp = false;
    host.busySince.reset();
    host.served = 0;
  }
}

}  // namespace pictavo
