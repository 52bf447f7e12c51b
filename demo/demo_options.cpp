// SPDX-License-Identifier: Zlib
// demo_options.cpp: the shared command line of the demos and the shipped
// data it defaults to.
#include "demo_options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace demo {

namespace {

constexpr Encoding encodings[] = {
    {"utf8", ZAMOKU_UTF8, nullptr},
    {"eucjp", ZAMOKU_EUCJP, "EUC-JP"},
    {"sjis", ZAMOKU_SJIS, "SJIS"},
};

constexpr char data_options_help[] =
    "  --rules PATH       romaji-kana rule file (default: the shipped one)\n"
    "  --dict PATH        dictionary; repeatable, replaces the defaults (the starter\n"
    "                     dictionary, then the IPADIC one when built)\n"
    "  --user-dict PATH   user dictionary, loaded first and saved on exit\n"
    "  --encoding ENC     the library's encoding: utf8 (default), eucjp or sjis\n";
constexpr char help_option_help[] = "  --help             show this help\n";

const Program *current_program = nullptr;  // names the messages

const char *program_name() { return current_program != nullptr ? current_program->name : "zamoku"; }

const Encoding *find_encoding(const char *name)
{
    for (const Encoding &e : encodings)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

[[noreturn]] void print_help(const Program &p)
{
    std::printf("%s\n%s\n%s%s%s\n%s", p.usage, p.intro, data_options_help, p.own_options, help_option_help, p.footer);
    std::exit(0);
}

// Data options come first in the table, so an option's index tells which
// it is; the extras follow in their own order.
enum DataOption { opt_rules, opt_dict, opt_user_dict, opt_encoding, opt_help, data_option_count };

std::vector<option> option_table(std::span<const ExtraOption> extras)
{
    std::vector<option> table = {
        {"rules", required_argument, nullptr, 0},  {"dict", required_argument, nullptr, 0},
        {"user-dict", required_argument, nullptr, 0}, {"encoding", required_argument, nullptr, 0},
        {"help", no_argument, nullptr, 0},
    };
    for (const ExtraOption &x : extras) table.push_back({x.name, x.takes_value ? required_argument : no_argument, nullptr, 0});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

void apply_data_option(const Program &p, int index, DataOptions &o)
{
    switch (index) {
    case opt_rules: o.rules = optarg; break;
    case opt_dict: o.dicts.push_back(optarg); break;
    case opt_user_dict: o.user_dict = optarg; break;
    case opt_encoding:
        o.encoding = find_encoding(optarg);
        if (o.encoding == nullptr) usage_error(std::string("unknown encoding '") + optarg + "'");
        break;
    case opt_help: print_help(p);
    }
}

} // namespace

void warn(const std::string &message) { std::fprintf(stderr, "%s: %s\n", program_name(), message.c_str()); }

[[noreturn]] void fatal(const std::string &message)
{
    warn(message);
    std::exit(exit_failure);
}

[[noreturn]] void usage_error(const std::string &message)
{
    const char *usage = current_program != nullptr ? current_program->usage : "";
    std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more.\n", program_name(), message.c_str(), usage,
                 program_name());
    std::exit(exit_usage);
}

// Found from the program's own place as the install laid the data out (the
// build tree mirrors that layout), so that an installed tree works wherever
// it is put; the configured directory if /proc is missing.
std::string data_dir()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ZAMOKU_INSTALL_DATA_DIR;
    return (self.parent_path() / ZAMOKU_RELATIVE_DATA_DIR).lexically_normal().string();
}

namespace {

bool is_file(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);  // follows the build tree's links
}

// The IPADIC dictionary when it is installed or built (its image, which
// maps at once, else its text), then the starter dictionary.  Loaded in
// that order the starter only adds what the large dictionary lacks and
// never puts its own order before the large one's.
std::vector<std::string> default_dicts(const std::string &suffix)
{
    std::vector<std::string> dicts;
    std::string ipadic = data_dir() + "/ipadic" + suffix + ".dict";
    if (is_file(ipadic + ".img"))
        dicts.push_back(ipadic + ".img");
    else if (is_file(ipadic))
        dicts.push_back(ipadic);
    dicts.push_back(data_dir() + "/starter.dict" + suffix);
    return dicts;
}

} // namespace

DataOptions parse_options(const Program &program, std::span<const ExtraOption> extras, int argc, char **argv)
{
    current_program = &program;
    std::vector<option> table = option_table(extras);
    DataOptions o{&encodings[0], {}, {}, {}};
    int index = 0;
    for (int opt; (opt = getopt_long(argc, argv, "", table.data(), &index)) != -1;) {
        if (opt != 0) usage_error("bad option");  // getopt has said which
        if (index < data_option_count)
            apply_data_option(program, index, o);
        else
            extras[static_cast<size_t>(index - data_option_count)].apply(optarg);
    }
    if (optind < argc) usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    std::string suffix = std::string(".") + o.encoding->name;
    if (o.rules.empty()) o.rules = data_dir() + "/romkana" + suffix;
    if (o.dicts.empty()) o.dicts = default_dicts(suffix);
    return o;
}

} // namespace demo
