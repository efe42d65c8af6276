#include "platform/base/MemoryRoom.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// A small file's bytes (those of /proc and of a cgroup are read whole in
// one go); empty when it cannot be read.
std::string ReadSmallFile(const std::string& path)
{
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return bytes;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && bytes.size() < (1u << 20))
        bytes.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

// The number at the start of `text` ("max" and the like read as none).
bool ParseNumber(std::string_view text, uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data();
}

bool ReadNumber(const std::string& path, uint64_t& value)
{
    return ParseNumber(ReadSmallFile(path), value);
}

// The value of `key` in a file of "key value" lines (memory.stat).
uint64_t ReadKey(const std::string& path, std::string_view key)
{
    const std::string text = ReadSmallFile(path);
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        uint64_t value = 0;
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ' '
            && ParseNumber(line.substr(key.size() + 1), value))
            return value;
    }
    return 0;
}

struct Hierarchy {
    bool v2;
    std::string mountRoot;   // the group mounted at the mount point
    std::string mountPoint;
    std::string group;       // the process's group in it
};

// The mounts of the memory groups: the cgroup2 mount, and the cgroup v1
// mount of the memory controller.
std::vector<Hierarchy> MemoryMounts(const std::string& root)
{
    std::vector<Hierarchy> found;
    std::istringstream mounts(ReadSmallFile(root + "/proc/self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
        // id parent dev root mount-point options ... - type source super-options
        std::istringstream fields(line);
        std::string id, parent, dev, mountRoot, mountPoint;
        fields >> id >> parent >> dev >> mountRoot >> mountPoint;
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source, options;
        tail >> type >> source >> options;
        const bool v1Memory = type == "cgroup" && ("," + options + ",").find(",memory,") != std::string::npos;
        if (type == "cgroup2" || v1Memory)
            found.push_back({type == "cgroup2", mountRoot, mountPoint, ""});
    }
    return found;
}

// The process's memory groups, on those mounts. The process may have been
// moved since the last look: its groups are read each time.
std::vector<Hierarchy> MemoryHierarchies(std::vector<Hierarchy> found, const std::string& root)
{
    std::istringstream groups(ReadSmallFile(root + "/proc/self/cgroup"));
    for (std::string line; std::getline(groups, line);) {
        // hierarchy-id:controllers:path
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        const bool v1Memory = ("," + controllers + ",").find(",memory,") != std::string::npos;
        for (Hierarchy& h : found) {
            if ((h.v2 && v2) || (!h.v2 && v1Memory))
                h.group = line.substr(second + 1);
        }
    }
    return found;
}

// The room left under one group's limit, or SIZE_MAX without one.
uint64_t GroupRoom(const std::string& dir, bool v2)
{
    uint64_t limit = 0;
    uint64_t usage = 0;
    if (!ReadNumber(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"), limit)
        || !ReadNumber(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"), usage))
        return UINT64_MAX;
    const uint64_t droppable = ReadKey(dir + "/memory.stat", v2 ? "inactive_file" : "total_inactive_file");
    usage -= std::min(usage, droppable);
    return limit > usage ? limit - usage : 0;
}

size_t RoomOn(const std::vector<Hierarchy>& mounts, const std::string& root)
{
    uint64_t room = UINT64_MAX;
    for (const Hierarchy& h : MemoryHierarchies(mounts, root)) {
        // A group outside what is mounted cannot be read.
        const bool under = h.mountRoot == "/" || h.group == h.mountRoot || h.group.rfind(h.mountRoot + "/", 0) == 0;
        if (h.group.empty() || !under)
            continue;
        std::string group = h.mountRoot == "/" ? h.group : h.group.substr(h.mountRoot.size());
        // The group and each ancestor up to the mount's own: any of their
        // limits holds for the process.
        for (;;) {
            while (group.size() > 1 && group.back() == '/')
                group.pop_back();
            room = std::min(room, GroupRoom(root + h.mountPoint + (group == "/" ? "" : group), h.v2));
            if (group.empty() || group == "/")
                break;
            const size_t slash = group.rfind('/');
            group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
        }
    }
    // What the system can give: the memory available now, and the swap that
    // the kernel can make room in.
    const std::string meminfo = ReadSmallFile(root + "/proc/meminfo");
    auto field = [&meminfo](const std::string& name, uint64_t& kib) {
        const size_t at = meminfo.find(name + ":");
        if (at == std::string::npos)
            return false;
        const size_t digits = meminfo.find_first_not_of(' ', at + name.size() + 1);
        return digits != std::string::npos && ParseNumber(std::string_view(meminfo).substr(digits), kib);
    };
    // The address space left under the process's limit, where it has one:
    // every mapping counts, thread stacks and reserved heaps included.
    const std::string limits = ReadSmallFile(root + "/proc/self/limits");
    const size_t line = limits.find("Max address space");
    uint64_t limit = 0;
    if (line != std::string::npos) {
        std::istringstream fields(limits.substr(line + std::strlen("Max address space")));
        std::string soft;
        fields >> soft;
        if (ParseNumber(soft, limit)) {
            const std::string status = ReadSmallFile(root + "/proc/self/status");
            const size_t at = status.find("VmSize:");
            uint64_t mappedKib = 0;
            if (at != std::string::npos) {
                const size_t digits = status.find_first_not_of(" \t", at + 7);
                if (digits != std::string::npos)
                    ParseNumber(std::string_view(status).substr(digits), mappedKib);
            }
            room = std::min(room, limit > mappedKib * 1024 ? limit - mappedKib * 1024 : 0);
        }
    }
    uint64_t available = 0;
    if (field("MemAvailable", available)) {
        uint64_t swap = 0;
        field("SwapFree", swap);
        room = std::min(room, (available + swap) * 1024);
    }
    return room > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(room);
}

}  // namespace

size_t MemoryRoomUnder(const std::string& root)
{
    return RoomOn(MemoryMounts(root), root);
}

size_t MemoryRoom()
{
    // The mounts are read once: a process's file systems stay where they are.
    static const std::vector<Hierarchy> mounts = MemoryMounts("");
    return RoomOn(mounts, "");
}
