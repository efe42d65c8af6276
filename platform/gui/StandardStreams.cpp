/*
 * Fills whichever of descriptors 0 to 2 are closed, in ascending order.
 */
#include "platform/gui/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace gui {

void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Another number means fd was not the lowest free.
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

}  // namespace gui
