// Times a program from its start to its tray icon on screen, and reads its resident memory once
// started, alternating two programs on the same X display:
//   startup_bench <runs> <class of A> <program A> <class of B> <program B>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A mapped window of the given class no larger than a tray icon.
bool findIcon(Display *display, Window window, const char *wantedClass)
{
    // Walks the window tree depth-first from the given window: a window matches when it is
    // viewable, at most 64 by 64 pixels, and its class hint's res_name equals the wanted class;
    // res_class is never compared.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable
        && attributes.width <= 64 && attributes.height <= 64) {
        XClassHint hint;
        if (XGetClassHint(display, window, &hint)) {
            const bool match = std::strcmp(hint.res_name, wantedClass) == 0;
            // Both strings from XGetClassHint are freed whether or not they match, so polling
            // every millisecond does not pile them up.
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (match)
                return true;
        }
    }
    // When this window does not match, its children are searched, and the loop stops at the first
    // child whose subtree matches.
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = findIcon(display, children[i], wantedClass);
    // XQueryTree can leave children null when there are none, so it is freed only when set.
    if (children)
        XFree(children);
    return found;
}

// Reads VmRSS from /proc/<pid>/status; atol skips the spaces and stops at " kB", so "VmRSS:   4520
// kB" gives 4520. Returns -1 when the file or the line is missing.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

struct Sample
{
    double milliseconds;
    long kib;
};

Sample measure(Display *display, const char *wantedClass, const char *program)
{
    // The clock starts before fork, so the time includes creating the process; the root window is
    // then polled every millisecond for up to 20 seconds.
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char *>(nullptr));
        // If exec fails, the child exits with 127, no icon appears, and milliseconds stays -1.
        _exit(127);
    }
    Sample sample { -1, -1 };
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (findIcon(display, DefaultRootWindow(display), wantedClass)) {
            sample.milliseconds
                = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Memory is read 1.5 seconds after the icon showed, or after the 20 seconds ran out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sample.kib = residentKiB(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return sample;
}

// Takes the values by copy so the caller's samples keep their run order; with an even count it
// picks the upper middle, so 4 values give index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s runs classA programA classB programB\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> timeA, timeB, memoryA, memoryB;
    // A and B alternate within each run, so changes on the display over time reach both alike; a
    // run where either icon fails ends the benchmark with status 1.
    for (int run = 0; run < runs; ++run) {
        const Sample a = measure(display, argv[2], argv[3]);
        const Sample b = measure(display, argv[4], argv[5]);
        if (a.milliseconds < 0 || b.milliseconds < 0) {
            std::fprintf(stderr, "run %d: an icon never showed\n", run);
            return 1;
        }
        timeA.push_back(a.milliseconds);
        timeB.push_back(b.milliseconds);
        memoryA.push_back(static_cast<double>(a.kib));
        memoryB.push_back(static_cast<double>(b.kib));
    }
    std::printf("%-12s %14s %14s\n", "", argv[2], argv[4]);
    // Ratios are A over B, so 1.20 means A took 20% longer, or kept 20% more memory, than B.
    std::printf("%-12s %11.1f ms %11.1f ms   ratio %.2f\n", "to icon", median(timeA), median(timeB),
        median(timeA) / median(timeB));
    std::printf("%-12s %10.0f KiB %10.0f KiB   ratio %.2f\n", "resident", median(memoryA),
        median(memoryB), median(memoryA) / median(memoryB));
    XCloseDisplay(display);
    return 0;
}
