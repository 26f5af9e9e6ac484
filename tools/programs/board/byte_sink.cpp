#include "tools/programs/board/byte_sink.h"

#include <unistd.h>

#include "tools/programs/pty/write_all.h"

namespace quorvel {

void FdSink::write(std::string_view bytes) {
    write_all(fd_, bytes);
}

void FdSink::hang_up() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace quorvel
