// The picture a window shows is the frame as drawn: upright, in its colours,
// whatever the depth of the screen. The client runs in a window on a virtual
// X server started here, and the test reads the screen back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HangBound.h"

namespace fs = std::filesystem;

namespace {

// The top-left quarter of the 960 x 640 view in one colour, the rest in
// another. The corner comes in the last frame drawn, after which the game
// stops its animation and says "ready": that frame must reach the window
// although no frame follows it.
const char* const kGame = R"(
local director = ge.Director:getInstance()
local scene = ge.Scene:create()
scene:addChild(ge.LayerColor:create({r = 10, g = 20, b = 230, a = 255}, 960, 640))
director:runWithScene(scene)
local frame = 0
director:getScheduler():scheduleScriptFunc(function()
  frame = frame + 1
  if frame == 5 then
    local corner = ge.LayerColor:create({r = 200, g = 100, b = 50, a = 255}, 480, 320)
    corner:setPosition(0, 320)
    scene:addChild(corner)
    director:stopAnimation()
    release_print("ready")
  end
end, 0, false)
)";

pid_t spawn(const std::vector<std::string>& command, const fs::path& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const auto& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Ends a process started here however the test leaves.
struct Stopper {
    pid_t pid;
    ~Stopper()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::string readFile(const fs::path& file)
{
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// A channel of a pixel read back, scaled to 8 bits.
int channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    for (; mask && !(mask & 1); mask >>= 1)
        ++shift;
    return static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
}

// A server whose GLX makes GL ES 2 contexts at the screen's depth has the
// window drawn through it. Elsewhere frames are read back: screens of 24
// bits take the frame's rows as they are read, others get each pixel
// converted. A server that shares memory reads the frames from it; one
// without the extension takes them through its socket.
struct Screen {
    int depth;
    bool sharesMemory;
    bool glx;
    const char* drawnBy; // the client's line naming the road its frames take
    bool realtime = true; // else frames are stepped as fast as they draw
};

// The titles (_NET_WM_NAME) of the top-level windows whose _NET_WM_PID is pid.
std::vector<std::string> titlesOfWindowsOf(Display* x, pid_t pid)
{
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(x, "_NET_WM_NAME", False);
    // A property's value, or "" without one.
    const auto property = [x](Window window, Atom name, Atom type, int* format, unsigned long* items) {
        Atom actual = None;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(x, window, name, 0, 1024, False, type, &actual, format, items, &after, &data) ==
                Success &&
            data) {
            value.assign(reinterpret_cast<const char*>(data), *format == 32 ? *items * sizeof(long) : *items);
            XFree(data);
        }
        return value;
    };
    std::vector<std::string> titles;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return titles;
    for (unsigned int i = 0; i < count; ++i) {
        int format = 0;
        unsigned long items = 0;
        const std::string owner = property(children[i], pidAtom, XA_CARDINAL, &format, &items);
        long windowPid = 0;
        if (format != 32 || items != 1 || owner.size() != sizeof windowPid)
            continue;
        std::memcpy(&windowPid, owner.data(), sizeof windowPid);
        if (windowPid == pid)
            titles.push_back(property(children[i], nameAtom, XInternAtom(x, "UTF8_STRING", False), &format, &items));
    }
    XFree(children);
    return titles;
}

void checkPictureOnAScreen(const Screen& screen)
{
    const int depth = screen.depth;
    const std::string name = std::to_string(depth) + (screen.sharesMemory ? "-shm" : "") + (screen.glx ? "-glx" : "") +
                             (screen.realtime ? "" : "-stepped");
    SCOPED_TRACE("screen " + name);
    const fs::path root = fs::temp_directory_path() / ("ge-window-picture-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root);
    fs::create_directories(root / "game" / "src");
    std::ofstream(root / "game" / "src" / "main.lua") << kGame;
    // Removed last, once the processes below have stopped.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removeRoot(
        &root, [](const fs::path* dir) { fs::remove_all(*dir); });

    // The server names its display on the pipe once it listens.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t server = fork();
    if (server == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        const std::string size = "1280x800x" + std::to_string(depth);
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(),  "-screen",
                                         "0",    size.c_str(), "-nolisten", "tcp"};
        for (const auto& [extension, served] : {std::pair{"MIT-SHM", screen.sharesMemory}, {"GLX", screen.glx}})
            if (!served)
                argv.insert(argv.end(), {"-extension", extension});
        argv.push_back(nullptr);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    const Stopper stopServer{server};
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;

    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    const fs::path log = root / "client.txt";
    std::vector<std::string> command = {GE_CLIENT,  "--game",   (root / "game").string(), "--every", "0", "--window",
                                        "--frames", "100000000"};
    if (screen.realtime)
        command.push_back("--realtime");
    const pid_t client = spawn(command, log);
    const Stopper stopClient{client};
    const auto deadline = std::chrono::steady_clock::now() + ge::test::kHangBound;
    while (readFile(log).find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(readFile(log).find("ready"), std::string::npos) << readFile(log);

    const struct {
        int x, y; // window pixels, top-left origin
        int r, g, b;
    } points[] = {{100, 100, 200, 100, 50},
                  {470, 310, 200, 100, 50},
                  {100, 500, 10, 20, 230},
                  {800, 100, 10, 20, 230},
                  {800, 600, 10, 20, 230}};
    // Channels of fewer bits keep the top bits of the frame's.
    const int tolerance = depth >= 24 ? 0 : 8;
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    // The last frame reaches the screen some time after "ready", when the
    // driver or the presenter has put it: the screen is read until it shows
    // that frame, and the last reading is the verdict.
    std::string mismatches;
    do {
        XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 960, 640, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        mismatches.clear();
        for (const auto& p : points) {
            const unsigned long pixel = XGetPixel(image, p.x, p.y);
            const int got[] = {channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                               channel(pixel, image->blue_mask)};
            if (std::abs(got[0] - p.r) > tolerance || std::abs(got[1] - p.g) > tolerance ||
                std::abs(got[2] - p.b) > tolerance)
                mismatches += "pixel " + std::to_string(p.x) + "," + std::to_string(p.y) + " is (" +
                              std::to_string(got[0]) + ", " + std::to_string(got[1]) + ", " + std::to_string(got[2]) +
                              ") where (" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " +
                              std::to_string(p.b) + ") was expected\n";
        }
        XDestroyImage(image);
        if (!mismatches.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!mismatches.empty() && std::chrono::steady_clock::now() < deadline);
    // Window tools find the window by the client's process and by the game's name.
    EXPECT_EQ(titlesOfWindowsOf(x, client), std::vector<std::string>{"ge client: game"});
    XCloseDisplay(x);
    EXPECT_EQ(mismatches, "");

    EXPECT_NE(readFile(log).find(std::string(screen.drawnBy) + ": drawing in an X11 window of 960x640"),
              std::string::npos)
        << readFile(log);
}

TEST(WindowPictureTest, TheWindowShowsTheFrameUprightInItsColours)
{
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs Xvfb";
    const Screen screens[] = {{24, true, true, "GLX"},   {24, false, true, "GLX"}, {24, true, false, "EGL"},
                              {24, false, false, "EGL"}, {16, true, true, "EGL"},  {24, true, true, "GLX", false}};
    for (const Screen& screen : screens)
        checkPictureOnAScreen(screen);
}

} // namespace
