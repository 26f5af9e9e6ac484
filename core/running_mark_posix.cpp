#include "core/running_mark.h"

namespace quorvel {

struct RunningMark::Handle {};

RunningMark::RunningMark() = default;
RunningMark::~RunningMark() = default;

bool RunningMark::shown() const {
    return false;
}

}  // namespace quorvel
