#pragma once
#include "runtime/job_limit.hpp"

namespace quorvane::media {

/// The one limit every FFprobe run goes through: FFprobe spends its time on the processor, so
/// more runs at once than there are processors make none of them sooner, and each one holds
/// its memory while it waits. The probe of a file the user opened goes first (the first
/// rank), then the probes of the editor, crop detection and compression (the second), then
/// the files of bulk sets, each set a batch that is dropped once the user leaves it.
runtime::JobLimit& probe_slots();

} // namespace quorvane::media
