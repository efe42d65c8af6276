#include "platform/gui/ClipboardKeeperReply.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace gui::keeper {

void Answer(char status)
{
    while (write(STDOUT_FILENO, &status, 1) < 0 && errno == EINTR) {
    }
    // From here on the keeper holds nothing of the program's streams.
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        close(devnull);
    }
}

}  // namespace gui::keeper
