#include <windows.h>

#include "core/running_mark.h"

namespace quorvel {

// In the global namespace, so that an installer started in another user's session sees it too.
// A mutex that another instance made already is opened, not an error: the mark stands until the
// last instance ends, as the system destroys the mutex with its last handle.
struct RunningMark::Handle {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Global\\Quorvel-running");
};

RunningMark::RunningMark() : handle_(std::make_unique<Handle>()) {}

RunningMark::~RunningMark() {
    if (handle_->mutex != nullptr) {
        ::CloseHandle(handle_->mutex);
    }
}

bool RunningMark::shown() const {
    return handle_->mutex != nullptr;
}

}  // namespace quorvel
