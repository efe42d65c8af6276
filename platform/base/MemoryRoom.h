#pragma once

#include <cstddef>
#include <string>

// The memory this process may still take before the system or its control
// group refuses it (the out-of-memory killer ends a process over its
// group's limit; no allocation fails first): the smallest of the system's
// available memory (MemAvailable) and, for each memory control group the
// process is in and each of their ancestors, of cgroup v2 or v1, the
// group's limit less its usage, and the process's address-space limit less
// what it maps. File cache the kernel may drop (inactive file pages) does
// not count as usage. SIZE_MAX where nothing limits it.
size_t MemoryRoom();

// MemoryRoom() with every file it reads (/proc/..., the cgroup mounts)
// taken below `root` instead of "/", for tests.
size_t MemoryRoomUnder(const std::string& root);
