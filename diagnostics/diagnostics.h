// Lines a player reads on standard error. A client hears nothing back from the
// server, so this is where a failure says why: one line per cause, the same
// cause repeated printing one line, and anything a client or a file chose
// shown cut to a sensible length with its control bytes escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The word each line starts with: "soundserver" unless a program says so.
void diagnosticsSetProgram(std::string_view name);

// --quiet: only the lines of diagnoseFatal are written.
void diagnosticsSetQuiet(bool quiet);
bool diagnosticsQuiet();

// Writes "program: line" and a newline in one write, unless quiet. Safe from
// any thread.
void diagnose(std::string_view line);

// Always written: the lines of a program that ends.
void diagnoseFatal(std::string_view line);

// Writes the line the first time `cause` is given in this run of the program;
// true when it did (a quiet program says nothing but still remembers).
bool diagnoseOnce(std::string_view cause, std::string_view line);

// How many bytes of a client's or a file's text a line shows.
inline constexpr std::size_t CLIENT_TEXT_SHOWN_BYTES = 200;

// A client's or a file's text, fit for one line of a terminal: control bytes,
// bytes that are not UTF-8 and the C1 controls as \xNN, a backslash as it
// stands; beyond CLIENT_TEXT_SHOWN_BYTES it is cut and says how long it was.
std::string clientText(std::string_view text);
