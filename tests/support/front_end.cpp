#include "support/front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace fe {

namespace fs = std::filesystem;

uint32_t Picture::rgb(uint8_t index) const {
    auto expand = [](uint8_t c) { return static_cast<uint32_t>((c * 255 + 31) / 63); };
    return expand(palette[3 * index]) << 16 | expand(palette[3 * index + 1]) << 8 |
           expand(palette[3 * index + 2]);
}

namespace {

void write_file(const fs::path &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

void put16(std::vector<uint8_t> &out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A 256-colour ZSoft PCX file: 128-byte header, run-length rows, 0x0C and the palette in
// 8-bit components. Widths are even, so rows need no padding.
std::vector<uint8_t> pcx_of(const Picture &p) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;  // ZSoft
    out[1] = 5;   // version
    out[2] = 1;   // run-length coded
    out[3] = 8;   // bits per pixel
    put16(out, 8, p.width - 1);
    put16(out, 10, p.height - 1);
    put16(out, 12, 320);
    put16(out, 14, 200);
    out[65] = 1;  // planes
    put16(out, 66, p.width);
    put16(out, 68, 1);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t *row = p.pixels.data() + y * p.width;
        for (int x = 0; x < p.width;) {
            int run = 1;
            while (x + run < p.width && run < 63 && row[x + run] == row[x]) ++run;
            if (run > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(row[x]);
            x += run;
        }
    }
    out.push_back(0x0C);
    for (uint8_t c : p.palette) out.push_back(static_cast<uint8_t>(c << 2));
    return out;
}

Picture bands(int width, int height, const std::vector<std::array<uint8_t, 3>> &colours,
              bool vertical) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c) p.palette[3 * (i + 1) + c] = colours[i][c];
    int n = static_cast<int>(colours.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[y * width + x] = static_cast<uint8_t>(
                1 + (vertical ? x * n / width : (x >= width / 2) + 2 * (y >= height / 2)));
    return p;
}

}  // namespace

Picture write_viewer_picture(const std::string &viewer, const fs::path &folder) {
    if (viewer == "crudo") {
        Picture p = bands(320, 200, {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}}, false);
        write_file(folder / "present.raw", p.pixels.data(), p.pixels.size());
        write_file(folder / "present.pal", p.palette.data(), p.palette.size());
        return p;
    }
    if (viewer == "pantalla") {
        Picture p = bands(320, 200, {{63, 63, 0}, {0, 63, 63}, {63, 0, 63}, {32, 32, 32}}, true);
        std::vector<uint8_t> file = pcx_of(p);
        write_file(folder / "eyes.pcx", file.data(), file.size());
        return p;
    }
    Picture p = bands(160, 100, {{63, 40, 0}}, true);
    p.palette[2] = 32;  // colour 0, around the picture: dark blue
    std::vector<uint8_t> file = pcx_of(p);
    write_file(folder / "toast.pcx", file.data(), file.size());
    return p;
}

Picture screen_of(const std::string &viewer, const Picture &picture) {
    if (viewer != "recuadro") return picture;
    Picture s = picture;
    s.width = 320;
    s.height = 200;
    s.pixels.assign(64000, 0);
    int left = (320 - picture.width) / 2, top = (200 - picture.height) / 2;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            s.pixels[(top + y) * 320 + left + x] = picture.pixels[y * picture.width + x];
    return s;
}

std::vector<std::string> environment_with(const std::vector<std::string> &settings) {
    static const char *replaced[] = {"PINCEL_DISPLAY=", "DISPLAY=",         "WAYLAND_DISPLAY=",
                                     "COLORTERM=",      "SDL_VIDEODRIVER=", "TERM="};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool keep = true;
        for (const char *r : replaced)
            if (std::strncmp(*e, r, std::strlen(r)) == 0) keep = false;
        if (keep) env.emplace_back(*e);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

Child::Child(const std::string &program, const fs::path &folder,
             const std::vector<std::string> &environment) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    std::vector<char *> envp;
    for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    std::string dir = folder.string();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec: the test has threads.
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void Child::type(const std::string &keys) {
    if (write(input_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write to child");
}

void Child::end_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

const std::string &Child::output() {
    char buf[4096];
    ssize_t n;
    while ((n = read(output_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    return out_;
}

bool Child::running() {
    if (status_) return false;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1 - WTERMSIG(st);
        return false;
    }
    return true;
}

std::optional<int> Child::wait(Milliseconds timeout) {
    eventually(
        [&] {
            output();
            return !running();
        },
        timeout);
    output();
    return status_;
}

}  // namespace fe
