#pragma once
#include "runtime/result.hpp"

namespace quorvane::runtime {

/// The Windows form of the rule that no child outlives the program: the child, created
/// suspended, joins the program's one job object, which kills every process in it when its
/// last handle closes, that is when the program ends, however it ends. The launcher resumes
/// the child only once this has succeeded and ends it otherwise, so no child ever runs untied.
/// Programs opened for the user (spawn_detached) never join it. On Linux the same rule is the
/// parent-death signal that process.cpp sets in the child.
Result<void> tie_to_program(void* process_handle);

} // namespace quorvane::runtime
