// SPDX-License-Identifier: Zlib
// A program that learns words into a user dictionary and saves it, the way an
// application does, on the public header alone: the process tests and
// scripts/torture start many of them at once over one user file.
//
//   learner --user FILE [--system FILE]... [--order user-first|system-first]
//           [--sessions N | --seconds S] [--wait-stdin] JOB...
//
// A session loads the dictionaries (in the order given), runs the jobs in
// turn and frees the dictionary; --sessions runs N of them one after another,
// --seconds as many as begin within S seconds.  --wait-stdin holds the first
// save of each session until stdin reaches its end, so that a caller can
// release many learners' saves at once.  In READING and WORD, {n} stands for
// the session's number and {pid} for the process id.
//
//   commit READING INDEX   commits the INDEX-th candidate (0 is the first)
//                          of READING, then saves
//   register READING WORD  registers WORD as a new candidate of READING,
//                          then saves
//   save N                 saves N times, or for ever when N is 0
//
// Every line of output is written as it happens, tab-separated:
//   session N                 a session began
//   load user|system 1|0 FILE what ZAMOKU_Dict_load returned
//   learnt READING WORD       the candidate that the next successful save
//                             must put in the file
//   save 1                    ZAMOKU_Dict_save_user_dict returned 1
//   save 0 MESSAGE            it returned 0, with ZAMOKU_GetError's message
//
// Exit status: 0 when every save returned 1, 1 when one returned 0, 2 for
// bad arguments or a system dictionary that does not load, 3 for a reading
// without the candidate asked for.
#include <zamoku.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Job {
    enum Kind { Commit, Register, Save } kind;
    std::string a, b;  // reading and word, or reading and index
    long count = 0;    // the index to commit, or the saves to make
};

struct Options {
    std::string user;
    std::vector<std::string> systems;
    bool user_first = true;
    long sessions = 1;
    double seconds = 0;
    bool wait_stdin = false;
    std::vector<Job> jobs;
};

bool usage(const std::string &why)
{
    std::fprintf(stderr, "learner: %s\n(see the comment at the top of tests/learner.cpp)\n", why.c_str());
    return false;
}

bool parse_count(const char *s, long &out)
{
    char *end;
    out = std::strtol(s, &end, 10);
    return *s != 0 && *end == 0 && out >= 0;
}

// Fills o from argv; false after printing why not.
bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool more = i + 1 < argc;
        if (arg == "--user" && more) o.user = argv[++i];
        else if (arg == "--system" && more) o.systems.push_back(argv[++i]);
        else if (arg == "--order" && more) {
            std::string order = argv[++i];
            if (order != "user-first" && order != "system-first") return usage("--order is user-first or system-first");
            o.user_first = order == "user-first";
        } else if (arg == "--sessions" && more) {
            if (!parse_count(argv[++i], o.sessions) || o.sessions == 0) return usage("--sessions takes a count");
        } else if (arg == "--seconds" && more) o.seconds = std::atof(argv[++i]);
        else if (arg == "--wait-stdin") o.wait_stdin = true;
        else if ((arg == "commit" || arg == "register") && i + 2 < argc) {
            Job j{arg == "commit" ? Job::Commit : Job::Register, argv[i + 1], argv[i + 2]};
            if (j.kind == Job::Commit && !parse_count(argv[i + 2], j.count)) return usage("commit takes an index");
            o.jobs.push_back(j);
            i += 2;
        } else if (arg == "save" && more) {
            Job j{Job::Save, "", ""};
            if (!parse_count(argv[++i], j.count)) return usage("save takes a count");
            o.jobs.push_back(j);
        } else {
            return usage("cannot use the argument " + arg);
        }
    }
    if (o.user.empty()) return usage("--user is needed");
    if (o.jobs.empty()) return usage("no job given");
    return true;
}

// text with {n} and {pid} replaced.
std::string expand(const std::string &text, long session)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "{n}") == 0) {
            out += std::to_string(session);
            i += 3;
        } else if (text.compare(i, 5, "{pid}") == 0) {
            out += std::to_string(static_cast<long>(getpid()));
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

struct Session {
    explicit Session(const Options &opts) : o(opts), dict(ZAMOKU_Dict_new()) {}
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const Options &o;
    ZAMOKU_Dictionary *dict;
    bool waited = false;
    bool failed_save = false;
    std::vector<ZAMOKU_Char *> readings;  // held while the dictionary may refer to them

    ~Session()
    {
        ZAMOKU_Dict_delete(dict);
        for (ZAMOKU_Char *r : readings) std::free(r);
    }

    void save()
    {
        if (o.wait_stdin && !waited) {
            char c;
            while (read(0, &c, 1) > 0) {
            }
            waited = true;
        }
        ZAMOKU_ClearError();
        if (ZAMOKU_Dict_save_user_dict(dict, o.user.c_str()) == 1) {
            std::printf("save\t1\n");
        } else {
            std::printf("save\t0\t%s\n", ZAMOKU_GetError());
            failed_save = true;
        }
    }

    ZAMOKU_Char *reading(const std::string &utf8)
    {
        readings.push_back(ZAMOKU_Str_new2(utf8.c_str()));
        return readings.back();
    }

    void learnt(const std::string &reading, const ZAMOKU_Char *word)
    {
        char text[1024];
        if (ZAMOKU_Str_to_cstr(word, text, sizeof text) == nullptr) std::strcpy(text, "?");
        std::printf("learnt\t%s\t%s\n", reading.c_str(), text);
    }

    // 0, or the exit status that stops the program.
    int commit(const std::string &r, long index)
    {
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, reading(r));
        for (long i = 0; item != nullptr && i < index; i++) {
            if (ZAMOKU_DictItem_is_end(item)) {
                ZAMOKU_DictItem_delete(item);
                item = nullptr;
            } else {
                ZAMOKU_DictItem_next(item);
            }
        }
        if (item == nullptr) {
            std::fprintf(stderr, "learner: %s has no candidate %ld\n", r.c_str(), index);
            return 3;
        }
        learnt(r, ZAMOKU_DictItem_get_current(item));
        ZAMOKU_DictItem_commit(item);
        ZAMOKU_DictItem_delete(item);
        save();
        return 0;
    }

    int register_word(const std::string &r, const std::string &w)
    {
        ZAMOKU_Char *key = reading(r);
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, key);
        if (item == nullptr) {
            ZAMOKU_Char *yomi = ZAMOKU_Str_new(key);  // the dictionary keeps this one
            ZAMOKU_Dict_add_empty_yomi(dict, yomi);
            item = ZAMOKU_Dict_get(dict, key);
        }
        if (item == nullptr) {
            std::fprintf(stderr, "learner: no entry could be made for %s\n", r.c_str());
            return 3;
        }
        ZAMOKU_Char *word = ZAMOKU_Str_new2(w.c_str());
        ZAMOKU_DictItem_register_word(item, word);
        learnt(r, word);
        std::free(word);
        ZAMOKU_DictItem_delete(item);
        save();
        return 0;
    }

    int run(long n)
    {
        std::printf("session\t%ld\n", n);
        if (o.user_first) load_user();
        for (const std::string &s : o.systems) {
            int ok = ZAMOKU_Dict_load(dict, s.c_str(), 0);
            std::printf("load\tsystem\t%d\t%s\n", ok, s.c_str());
            if (!ok) return 2;
        }
        if (!o.user_first) load_user();
        for (const Job &j : o.jobs) {
            int status = 0;
            if (j.kind == Job::Commit) status = commit(expand(j.a, n), j.count);
            else if (j.kind == Job::Register) status = register_word(expand(j.a, n), expand(j.b, n));
            else
                for (long i = 0; j.count == 0 || i < j.count; i++) save();
            if (status != 0) return status;
        }
        return 0;
    }

    // A missing or unreadable user file is no reason to stop: the library
    // decides whether such a dictionary may be saved.
    void load_user()
    {
        std::printf("load\tuser\t%d\t%s\n", ZAMOKU_Dict_load(dict, o.user.c_str(), 1), o.user.c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a killed learner has told all it did
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool failed = false;
    for (long n = 0; o.seconds > 0 ? elapsed() < o.seconds : n < o.sessions; n++) {
        Session s(o);
        int status = s.run(n);
        if (status != 0) return status;
        failed = failed || s.failed_save;
    }
    return failed ? 1 : 0;
}
