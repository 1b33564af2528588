/*
 * Drives a tmux server through shell command lines, all naming one socket so that they reach the
 * same server. The constructor starts it with a single pane, queries print a format or a capture
 * into a pipe, and the destructor kills it. A program pane first writes a script that leaves the
 * process id and terminal settings in files, which the accessors read back.
 */
#include "support/tmux_pane.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testing_support {

std::string shell_quoted(const std::string &s) {
    std::string q = "'";
    // A quote inside single quotes has to close them, add an escaped quote and open them again:
    // it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TmuxPane::TmuxPane(const std::filesystem::path &folder, int cols, int rows,
                   const std::string &command)
    : socket_((folder / "tmux.sock").string()) {
    // Quoting leaves the command a single word after the shell that starts tmux, for tmux's own
    // shell to split. The empty configuration keeps a user's settings out.
    run("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
        " " + shell_quoted(command));
}

TmuxPane::~TmuxPane() {
    run("kill-server");
}

int TmuxPane::run(const std::string &args) {
    return std::system(
        ("tmux -S " + shell_quoted(socket_) + " " + args + " >/dev/null 2>&1").c_str());
}

std::string TmuxPane::output(const std::string &args) {
    std::string out;
    FILE *p =
        popen(("tmux -S " + shell_quoted(socket_) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string TmuxPane::flag(const std::string &name) {
    std::string v = output("display-message -p '#{" + name + "}'");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

std::string TmuxPane::text() {
    return output("capture-pane -p");
}

bool TmuxPane::shows(const std::string &s) {
    return text().find(s) != std::string::npos;
}

std::string TmuxPane::everything() {
    return output("capture-pane -p -J -S -");
}

std::string TmuxPane::with_escapes() {
    return output("capture-pane -e -p -N");
}

namespace {

// Writes the pane's script into `folder` and gives the command that runs it.
std::string program_script(const std::filesystem::path &folder, const std::string &program,
                           const std::vector<std::string> &settings) {
    // The stream closes on return, so the script is complete before the base constructor starts
    // the pane.
    std::ofstream script(folder / "run.sh");
    script << "cd " << shell_quoted(folder.string()) << "\n"
           << "unset DISPLAY WAYLAND_DISPLAY\n";
    for (const std::string &setting : settings)
        script << "export " << shell_quoted(setting) << "\n";
    // The inner shell notes its own process id and then becomes the program by exec, so the id
    // stays right. The echo of $? must come straight after it, and the sleep keeps the pane open
    // for captures.
    script << "stty -a > stty-before.txt\n"
           << "sh -c 'echo $$ > program.pid; exec \"$0\"' " << shell_quoted(program) << "\n"
           << "echo \"rc=$?\"\n"
           << "stty -a > stty-after.txt\n"
           << "exec sleep 600\n";
    return "sh " + shell_quoted((folder / "run.sh").string());
}

}  // namespace

ProgramPane::ProgramPane(const std::filesystem::path &folder, const std::string &program, int cols,
                         int rows, const std::vector<std::string> &settings)
    : TmuxPane(folder, cols, rows, program_script(folder, program, settings)), folder_(folder) {}

pid_t ProgramPane::pid() const {
    // Gives 0 while the file is missing or empty, which kill() would take as the caller's own
    // process group.
    return static_cast<pid_t>(std::atoi(read_text(folder_ / "program.pid").c_str()));
}

std::string ProgramPane::settings_before() const {
    return read_text(folder_ / "stty-before.txt");
}

std::string ProgramPane::settings_after() const {
    return read_text(folder_ / "stty-after.txt");
}

}  // namespace testing_support
