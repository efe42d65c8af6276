// The templates' Japanese face stands for IPAPGothic; on a machine without
// it, another installed Japanese face must draw every text of both dialogs,
// and the dialog units must come from that face. Fonts are resolved once per
// process, so each machine set-up runs this executable again as a child, with
// a fontconfig configuration that offers only the font folders of its case.

#include "platform/base/Cp932.h"
#include "platform/gui/Afx.h"
#include "platform/gui/testing/TestDriver.h"
#include "res/ResourceIds.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace td = testdriver;

namespace {

constexpr char kProbe[] = "--probe-fonts";

// The child: opens both dialogs and reports, per dialog, the face its
// controls are drawn in, its client size and the characters without glyph;
// then the face of a message box and of the file chooser.
int Probe()
{
    for (const UINT id : {IDD_NUKITO_DIALOG, IDD_ABOUTBOX}) {
        CDialog dialog(id);
        td::WhileModal([&] { dialog.DoModal(); }, [&] {
            const td::Rect client = td::TopWindowGeometry();
            std::printf("%u.family=%s\n", id, td::TopWindowFontFamily().c_str());
            std::printf("%u.size=%dx%d\n", id, client.width, client.height);
            std::printf("%u.missing=%s\n", id, td::TopWindowCharactersWithoutGlyph().c_str());
        });
    }
    td::WhileModal([] { MessageBoxA(nullptr, Utf8ToCp932("ﾊﾟｽは無効です。").c_str(), nullptr, MB_ICONSTOP); },
                   [] { std::printf("box.family=%s\n", td::TopWindowFontFamily().c_str()); td::PressMessageBoxOk(); });
    CFileDialog chooser(TRUE);
    td::WhileModal([&] { chooser.DoModal(); },
                   [] { std::printf("chooser.family=%s\n", td::TopWindowFontFamily().c_str()); td::CancelFileChooser(); });
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string SelfPath()
{
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Runs the probe under the given fontconfig file; key=value lines.
std::map<std::string, std::string> RunProbe(const fs::path& config)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const std::string self = SelfPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(self.c_str(), self.c_str(), kProbe, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, std::string> values;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

struct FontCase {
    const char* name;
    // The font folders the machine has; Latin text has DejaVu everywhere.
    std::vector<const char*> folders;
    const char* family;  // the face the dialogs must be drawn in
    int baseX, baseY;    // its base units at 9 points and 96 dpi
};

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu";
const char kIpa[] = "/usr/share/fonts/opentype/ipafont-gothic";
const char kNoto[] = "/usr/share/fonts/opentype/noto";
const char kVl[] = "/usr/share/fonts/truetype/vlgothic";

class FontFallback : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontFallback, DrawsEveryTextInAnInstalledJapaneseFaceAndSizesTheDialogsByIt)
{
    const FontCase& c = GetParam();
    for (const char* folder : c.folders) {
        if (!fs::is_directory(folder))
            GTEST_SKIP() << folder << " is not installed (Debian package fonts-ipafont-gothic, fonts-noto-cjk or "
                         << "fonts-vlgothic)";
    }
    const fs::path dir = fs::path(::testing::TempDir()) / (std::string("fonts-") + c.name);
    fs::create_directories(dir);
    const fs::path config = dir / "fonts.conf";
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (const char* folder : c.folders)
            out << "  <dir>" << folder << "</dir>\n";
        out << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n";
        out << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    }

    std::map<std::string, std::string> got = RunProbe(config);
    ASSERT_FALSE(got.empty()) << "the probe failed";
    for (const UINT id : {IDD_NUKITO_DIALOG, IDD_ABOUTBOX}) {
        const std::string key = std::to_string(id);
        EXPECT_EQ(c.family, got[key + ".family"]) << "dialog " << id;
        EXPECT_EQ("", got[key + ".missing"]) << "dialog " << id << " shows these as empty boxes";
    }
    // The system's own boxes speak Japanese in the same face.
    EXPECT_EQ(c.family, got["box.family"]) << "message box";
    EXPECT_EQ(c.family, got["chooser.family"]) << "file chooser";
    // Template sizes: 187 x 243 and 263 x 229 dialog units.
    EXPECT_EQ(std::to_string(187 * c.baseX / 4) + "x" + std::to_string(243 * c.baseY / 8), got["102.size"]);
    EXPECT_EQ(std::to_string(263 * c.baseX / 4) + "x" + std::to_string(229 * c.baseY / 8), got["100.size"]);
}

INSTANTIATE_TEST_SUITE_P(Machines, FontFallback,
                         ::testing::Values(FontCase{"all", {kDejaVu, kIpa, kNoto, kVl}, "IPAPGothic", 7, 13},
                                           FontCase{"noIpa", {kDejaVu, kNoto, kVl}, "VL PGothic", 7, 12},
                                           FontCase{"notoOnly", {kDejaVu, kNoto}, "Noto Sans CJK JP", 7, 17}),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kProbe) == 0) {
        td::InitApplication(argc, argv);
        return Probe();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
