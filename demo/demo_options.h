// SPDX-License-Identifier: Zlib
// demo_options.h: the command line both demos share: the data options
// (rules, dictionaries, user dictionary, encoding), the shipped data they
// default to, and the one-line messages a demo exits with.
#ifndef ZAMOKU_DEMO_OPTIONS_H
#define ZAMOKU_DEMO_OPTIONS_H

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <zamoku.h>

namespace demo {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

struct Encoding {
    const char *name;     // option value and data-file suffix
    ZAMOKU_Encoding code;
    const char *charset;  // iconv's name; null for UTF-8, which needs no conversion
};

struct DataOptions {
    const Encoding *encoding;
    std::string rules;
    std::vector<std::string> dicts;
    std::string user_dict;
};

// A demo's own option: its long name, whether it takes a value, and what
// to do with it (the value, or null for a flag).
struct ExtraOption {
    const char *name;
    bool takes_value;
    std::function<void(const char *value)> apply;
};

// What a demo says about itself in --help and in its messages.
struct Program {
    const char *name;
    const char *usage;        // the "Usage: ..." lines
    const char *intro;        // the paragraph before the options
    const char *own_options;  // help lines of its ExtraOptions
    const char *footer;       // the paragraph after the options
};

// Parses argv: the data options, --help and the extra options.  The data
// options left out default to the shipped files for the encoding chosen.
// Exits with status 2 and a usage message on a bad command line.
DataOptions parse_options(const Program &program, std::span<const ExtraOption> extras, int argc, char **argv);

// The shipped data directory, at the same place relative to the program in
// the build tree and in an installed tree.
std::string data_dir();

// "name: message" on stderr, then exit with status 1 (fatal) or 2 (usage).
[[noreturn]] void fatal(const std::string &message);
[[noreturn]] void usage_error(const std::string &message);
// "name: message" on stderr without exiting.
void warn(const std::string &message);

} // namespace demo

#endif
