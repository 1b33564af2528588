// The user's terminal, put back as it was on every way out: normal end, exit, and the
// signals that end or stop the program. Restoring uses async-signal-safe calls only.
#pragma once

namespace pc::terminal {

// Bytes written to the terminal before its settings are restored, at exit, on a fatal
// signal and on Ctrl-Z (the terminal front end leaves its alternate screen with them).
// Copied into storage of the terminal's own; an empty string writes nothing.
void set_leave_sequence(const char *bytes);

// Bytes written when the program goes on after Ctrl-Z and `fg`, after the terminal's
// settings are taken up again (the front end re-enters its alternate screen).
void set_resume_sequence(const char *bytes);

// True once after each resume from Ctrl-Z: a front end then redraws everything.
bool take_resumed();

// The console's side. Saves the terminal's settings and puts it in the program's mode:
// no echo, keys as they come, signals on. From then on, until the program ends, the
// settings are restored at exit, on SIGINT, SIGTERM, SIGHUP and SIGQUIT and on a crash
// (the signal then ends the program as it would have), and around a stop by Ctrl-Z. Standard input
// that is not a terminal keeps its settings; the leave sequence is written all the same.
void take();

// While a key is awaited, Ctrl-C, Ctrl-Z and the rest are keys like any other.
void set_key_wait(bool waiting);

// Run on the way out, after the terminal is restored: at exit with `in_signal` false, and
// on a fatal signal with it true (async-signal-safe calls only, then). Not on Ctrl-Z.
void set_exit_hook(void (*hook)(bool in_signal));

// The leave sequence, then the saved settings. Async-signal-safe.
void restore();

}  // namespace pc::terminal
