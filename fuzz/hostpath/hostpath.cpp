// Host-name resolution of a CP932 path against its rule, in a small tree
// made once: a component whose direct conversion names nothing is the one
// entry of its directory that converts to its bytes (or, for bytes that are
// not UTF-8, the entry of those very bytes); where none does, it and
// every later component keep their direct conversion; where several do, the
// whole path is the direct conversion. The input, up to its first zero
// byte, is a path inside the tree.

#include "fuzz/Check.h"
#include "platform/base/Cp932.h"
#include "platform/base/HostPath.h"
#include "platform/base/TextEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Tree {
    std::string root;  // ASCII, without a trailing '/'
    // Each directory (relative to the root, "" for the root) and its entries.
    std::map<std::string, std::vector<std::string>> entries;
    ~Tree()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const Tree& TheTree()
{
    static Tree tree = [] {
        Tree t;
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-hostpath-XXXXXX";
        fuzz::Expect(mkdtemp(templ.data()) != nullptr, "a folder for the tree can be made");
        t.root = templ;
        const fs::path root(t.root);
        // Names CP932 holds as they are, only as another character, or not
        // at all; two that look alike in CP932; a name that is not UTF-8.
        for (const char* dir : {"a", "表", "〜", "naïve"})
            fs::create_directory(root / dir);
        for (const char* file : {"café", "é1", "è1", "ﾌｧｲﾙ", "\xFF" "bin", "表/x.txt", "〜/naïve.txt", "〜/ｱ",
                                 "naïve/〜", "a/～"})
            std::ofstream(root / file).put('x');
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string rel = e.path().parent_path().lexically_relative(root).string();
            t.entries[rel == "." ? "" : rel].push_back(e.path().filename().string());
            if (e.is_directory())
                t.entries[e.path().lexically_relative(root).string()];
        }
        return t;
    }();
    return tree;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names) {
        if (n == name)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Tree& tree = TheTree();
    std::string_view rel(reinterpret_cast<const char*>(data), size);
    rel = rel.substr(0, rel.find('\0'));
    const std::string path = tree.root + "/" + std::string(rel);
    const std::string direct = Cp932ToUtf8(path);
    const std::string got = ResolveHostPath(path);

    // The model walks the input's components from the root.
    std::string want = tree.root + "/";
    std::vector<std::string> at;  // where the walk stands, relative to the root
    bool looking = true;
    bool known = true;  // false once the walk leaves what the model knows
    // False once the walk has passed a file or a missing name: the host then
    // finds nothing further, not even by "..".
    bool inDirectory = true;
    size_t start = 0;
    while (true) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos)
            end = rel.size();
        const std::string_view component = rel.substr(start, end - start);
        std::string name = Cp932ToUtf8(component);
        std::string dir;
        for (const std::string& d : at)
            dir += (dir.empty() ? "" : "/") + d;
        const auto listed = tree.entries.find(dir);
        static const std::vector<std::string> none;
        const std::vector<std::string>& names = !inDirectory || listed == tree.entries.end() ? none : listed->second;
        if (component == "..") {
            if (!inDirectory)
                ;
            else if (at.empty())
                known = false;
            else
                at.pop_back();
        } else if (component.empty() || component == ".") {
        } else if (looking && !Has(names, name) && ValidUtf8Prefix(component) < component.size()
                   && Has(names, std::string(component))) {
            // A name that is not UTF-8 is already in the code page.
            name = std::string(component);
            at.push_back(name);
        } else if (looking && !Has(names, name)) {
            std::vector<std::string> alike;
            for (const std::string& n : names) {
                if (Utf8ToCp932(n) == component)
                    alike.push_back(n);
            }
            if (alike.size() > 1) {
                fuzz::ExpectEq(got, direct, "two entries alike: the path is its direct conversion");
                return 0;
            }
            if (alike.size() == 1)
                name = alike[0];
            else
                looking = false;
            at.push_back(name);
        } else {
            at.push_back(name);
        }
        if (!known)
            return 0;  // above the tree: the host's own folders decide
        if (!component.empty() && component != "." && component != "..") {
            std::string now;
            for (const std::string& d : at)
                now += (now.empty() ? "" : "/") + d;
            inDirectory = inDirectory && tree.entries.count(now) != 0;
        }
        want += name;
        if (end == rel.size())
            break;
        want += '/';
        start = end + 1;
    }
    fuzz::ExpectEq(got, want, "each missing component is its directory's one entry of the same CP932 form");
    return 0;
}
