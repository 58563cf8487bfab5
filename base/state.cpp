// The run state's special members, defined where the output file's type is complete, so that
// the shared header needs no procedures' header.
#include "base/files.h"
#include "base/kztr.h"

namespace kztr {

RunOutputs::RunOutputs() = default;
RunOutputs::~RunOutputs() = default;
RunOutputs::RunOutputs(RunOutputs&&) noexcept = default;
RunOutputs& RunOutputs::operator=(RunOutputs&&) noexcept = default;

CompilerState::CompilerState() = default;
CompilerState::~CompilerState() = default;
CompilerState::CompilerState(CompilerState&&) noexcept = default;
CompilerState& CompilerState::operator=(CompilerState&&) noexcept = default;

}  // namespace kztr
