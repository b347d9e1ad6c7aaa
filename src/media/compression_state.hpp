#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace quorvane::media {

/// Whether a cancel has reached one job. Cheap to copy; a job looks at it as often as it likes.
class JobCancel {
public:
  JobCancel(std::shared_ptr<const std::atomic<std::uint64_t>> reached, std::uint64_t arrival)
      : reached_(std::move(reached)), arrival_(arrival) {}
  bool requested() const { return reached_->load() > arrival_; }

private:
  std::shared_ptr<const std::atomic<std::uint64_t>> reached_;
  std::uint64_t arrival_;
};

/// Managed state of the compression commands: which jobs a cancel reaches. The page's calls
/// are counted as they arrive (Invocation::arrival), and a cancel reaches every job whose call
/// came before it and none whose call comes after, whatever order their tasks then run in.
/// So a cancel sent at once after its job is never lost, and a job started at once after a
/// cancel is never stopped by it.
struct CompressionState {
  static constexpr const char* state_name = "CompressionState";

  /// Every job whose call arrived before `arrival` is cancelled.
  void cancel_before(std::uint64_t arrival) {
    std::uint64_t reached = reached_->load();
    while (reached < arrival && !reached_->compare_exchange_weak(reached, arrival)) {
    }
  }
  /// Every job is cancelled, running or yet to come: the program is ending.
  void cancel_all() { reached_->store(std::numeric_limits<std::uint64_t>::max()); }

  /// The cancel of the job whose call arrived as `arrival`.
  JobCancel job(std::uint64_t arrival) const { return JobCancel(reached_, arrival); }

private:
  /// Jobs that arrived before this mark are cancelled.
  std::shared_ptr<std::atomic<std::uint64_t>> reached_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
};

} // namespace quorvane::media
