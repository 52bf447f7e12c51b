// SPDX-License-Identifier: Zlib
// Whole programs sharing one user dictionary: learners (tests/learner.cpp)
// started together in both load orders, racing an in-place rewriter of the
// file, killed part way through their saves and run under injected I/O
// faults.  Whatever happens, no word that was in the file or that a save
// reported saved may go missing, and the file is always whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string data_dir = ZAMOKU_DATA_DIR;
const std::string ipadic_image = data_dir + "/ipadic.utf8.dict.img";
const std::string ipadic_text = data_dir + "/ipadic.utf8.dict";
const std::string starter_text = data_dir + "/starter.dict.utf8";
const std::string starter_image = data_dir + "/starter.dict.utf8.img";

using Words = std::set<std::string>;  // "reading\tcandidate"

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Every reading/candidate pair of a dictionary text.
Words words_of(const std::string &text)
{
    Words words;
    for (const std::string &l : lines_of(text)) {
        size_t sp = l.find(" /");
        if (sp == std::string::npos || l[0] == ';') continue;
        for (size_t at = sp + 2, end; (end = l.find('/', at)) != std::string::npos; at = end + 1)
            words.insert(l.substr(0, sp) + "\t" + l.substr(at, end - at));
    }
    return words;
}

// The lines of a user file that are not a whole entry ("reading /a/b/"),
// with a note when its last line has no newline: what a torn file shows.
std::vector<std::string> torn_lines(const std::string &text)
{
    static const std::regex entry("[^ /;][^ /]* /([^/]+/)+");
    std::vector<std::string> bad;
    for (const std::string &l : lines_of(text))
        if (!std::regex_match(l, entry)) bad.push_back(l.substr(0, 80));
    if (!text.empty() && text.back() != '\n') bad.push_back("(no newline at the end)");
    return bad;
}

std::string missing(const Words &want, const Words &have)
{
    std::string out;
    int n = 0;
    for (const std::string &w : want)
        if (have.count(w) == 0 && n++ < 5) out += " [" + w + "]";
    return std::to_string(n) + " missing" + out;
}

size_t count_missing(const Words &want, const Words &have)
{
    return static_cast<size_t>(std::count_if(want.begin(), want.end(), [&](const std::string &w) { return have.count(w) == 0; }));
}

// A user file of n words of the user's own, none of them a system candidate.
std::string own_words(int n, const std::string &prefix)
{
    static const char *kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ",
                                 "さ", "し", "す", "せ", "そ", "た", "ち", "つ", "て", "と"};
    std::string text;
    for (int i = 0; i < n; i++)
        text += prefix + kana[i / 400 % 20] + kana[i / 20 % 20] + kana[i % 20] + " /" + prefix + "語" + std::to_string(i) +
                "/\n";
    return text;
}

// What the learners' outputs say was saved: the words each session learnt
// before a save of it returned 1.
struct Ledger {
    Words saved;
    int saves = 0, failed_saves = 0;

    void read(const std::string &output)
    {
        Words pending;
        for (const std::string &l : lines_of(output)) {
            if (l.rfind("session\t", 0) == 0) pending.clear();
            else if (l.rfind("learnt\t", 0) == 0) pending.insert(l.substr(7));
            else if (l == "save\t1") {
                saves++;
                saved.insert(pending.begin(), pending.end());
            } else if (l.rfind("save\t0", 0) == 0) {
                saves++;
                failed_saves++;
            }
        }
    }
};

// The learner program with its output in a file.
struct Learner {
    pid_t pid = -1;
    std::string out;

    static Learner start(const std::vector<std::string> &args, const std::string &out, int stdin_fd = -1,
                         const std::vector<std::string> &env = {})
    {
        Learner l;
        l.out = out;
        std::fflush(nullptr);
        l.pid = fork();
        if (l.pid == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(120);
            dup2(fd, 1);
            if (stdin_fd >= 0) dup2(stdin_fd, 0);
            else {
                int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
            }
            for (int i = 3; i < 256; i++) close(i);  // no learner holds another's release pipe open
            for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
            std::vector<char *> argv{const_cast<char *>(ZAMOKU_LEARNER)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(121);
        }
        return l;
    }

    // The exit status, or -signal when killed.
    int wait() const
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string output() const { return read_file(out); }
};

std::vector<std::string> dict_args(const std::string &user, const std::string &system, bool user_first)
{
    return {"--user", user, "--system", system, "--order", user_first ? "user-first" : "system-first"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Learners : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "zamoku_learners_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ + "/dict");
        user_ = dir_ + "/dict/user.dict";
        for (const std::string &f : {ipadic_image, ipadic_text, starter_text, starter_image})
            ASSERT_TRUE(fs::exists(f)) << f << " is built with the tests";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string out(const std::string &name) const { return dir_ + "/" + name + ".out"; }

    // One learner run to its end; its status, with its output read into ledger.
    int run(const std::vector<std::string> &args, Ledger *ledger = nullptr, const std::vector<std::string> &env = {})
    {
        Learner l = Learner::start(args, out("run" + std::to_string(runs_++)), -1, env);
        int status = l.wait();
        if (ledger != nullptr) ledger->read(l.output());
        return status;
    }

    // The names in the user file's directory other than the file and its lock.
    std::set<std::string> leftovers() const
    {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_ + "/dict")) {
            std::string name = e.path().filename().string();
            if (name != "user.dict" && name != "user.dict.lock") names.insert(name);
        }
        return names;
    }

    std::string dir_, user_;
    int runs_ = 0;
};

// --- programs started together ---------------------------------------------------

struct ConcurrentCase {
    const char *what;
    std::string system;
    bool user_first;
    std::vector<std::pair<std::string, int>> commits;  // reading, candidate index: one learner each
};

std::vector<std::pair<std::string, int>> one_reading(const std::string &reading, int first, int n)
{
    std::vector<std::pair<std::string, int>> c;
    for (int i = 0; i < n; i++) c.push_back({reading, first + i});
    return c;
}

const std::vector<std::pair<std::string, int>> starter_readings = {
    {"いち", 1}, {"に", 1}, {"さん", 2}, {"し", 3}, {"ご", 1}, {"はち", 2}, {"きゅう", 4}, {"せん", 3}};

void PrintTo(const ConcurrentCase &c, std::ostream *os) { *os << c.what; }

class ConcurrentLearners : public Learners, public ::testing::WithParamInterface<ConcurrentCase> {};

// Eight programs, each committing a different system candidate, are released
// to save at the same moment; each save returns 1, so each word must be in
// the file, whichever order the dictionaries were loaded in.
TEST_P(ConcurrentLearners, AllEightCommittedCandidatesAreSaved)
{
    const ConcurrentCase &c = GetParam();
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; round++) {
        if (round == 0) fs::remove(user_);
        else write_file(user_, round == 1 ? "" : own_words(50, "ゐ"));  // missing, empty, then with words of its own
        const Words before = words_of(read_file(user_));
        int release[2];
        ASSERT_EQ(pipe(release), 0);
        std::vector<Learner> learners;
        for (size_t i = 0; i < c.commits.size(); i++)
            learners.push_back(Learner::start(dict_args(user_, c.system, c.user_first) +
                                                  std::vector<std::string>{"--wait-stdin", "commit", c.commits[i].first,
                                                                           std::to_string(c.commits[i].second)},
                                              out("r" + std::to_string(round) + "l" + std::to_string(i)), release[0]));
        close(release[0]);
        // Each has loaded and committed once it waits; give them the time to.
        usleep(c.system == ipadic_text ? 600000 : 300000);
        close(release[1]);
        Ledger ledger;
        for (const Learner &l : learners) {
            EXPECT_EQ(l.wait(), 0) << c.what << ", round " << round << ":\n" << l.output();
            ledger.read(l.output());
        }
        EXPECT_EQ(ledger.saved.size(), c.commits.size()) << "each learner commits a word of its own";
        Words now = words_of(read_file(user_));
        EXPECT_EQ(count_missing(ledger.saved, now), 0u)
            << c.what << ", round " << round << ": " << missing(ledger.saved, now) << " of " << ledger.saved.size()
            << " saved words";
        EXPECT_EQ(count_missing(before, now), 0u) << c.what << ", round " << round << ": " << missing(before, now)
                                                 << " of the file's own words";
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothLoadOrders, ConcurrentLearners,
    ::testing::Values(ConcurrentCase{"IPADIC image, user first", ipadic_image, true, one_reading("かん", 1, 8)},
                      ConcurrentCase{"IPADIC image, system first", ipadic_image, false, one_reading("かん", 1, 8)},
                      ConcurrentCase{"IPADIC text, user first", ipadic_text, true, one_reading("こう", 2, 8)},
                      ConcurrentCase{"IPADIC text, system first", ipadic_text, false, one_reading("こう", 2, 8)},
                      ConcurrentCase{"starter, eight readings, user first", starter_text, true, starter_readings},
                      ConcurrentCase{"starter, eight readings, system first", starter_text, false, starter_readings}),
    [](const ::testing::TestParamInfo<ConcurrentCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != 0; p++)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// --- one program after another ---------------------------------------------------

struct OrderCase {
    const char *what;
    std::string system;
    bool user_first;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.what; }

class SuccessiveLearners : public Learners, public ::testing::WithParamInterface<OrderCase> {};

// The file holds a system candidate the user chose before (far down the
// system's list) and a word of the user's own; two programs in turn commit
// other system candidates.  The next save must keep what the file held and
// what the save before it wrote.
TEST_P(SuccessiveLearners, ASaveKeepsTheFilesWordsAndTheLastSavesCommit)
{
    const OrderCase &c = GetParam();
    write_file(user_, "かん /艦/\nゐゐゐ /私の言葉/\n");
    Ledger ledger;
    ledger.saved = words_of(read_file(user_));
    ASSERT_EQ(run(dict_args(user_, c.system, c.user_first) + std::vector<std::string>{"commit", "かん", "3"}, &ledger), 0);
    ASSERT_EQ(run(dict_args(user_, c.system, c.user_first) + std::vector<std::string>{"commit", "こう", "2"}, &ledger), 0);
    ASSERT_EQ(run(dict_args(user_, c.system, c.user_first) + std::vector<std::string>{"save", "1"}, &ledger), 0);
    ASSERT_EQ(ledger.saved.size(), 4u) << "the commits chose the file's own words";
    Words now = words_of(read_file(user_));
    EXPECT_EQ(count_missing(ledger.saved, now), 0u) << c.what << ": " << missing(ledger.saved, now) << "\nfile:\n"
                                                   << read_file(user_);
}

INSTANTIATE_TEST_SUITE_P(BothLoadOrders, SuccessiveLearners,
                         ::testing::Values(OrderCase{"image, user first", ipadic_image, true},
                                           OrderCase{"image, system first", ipadic_image, false},
                                           OrderCase{"text, user first", ipadic_text, true},
                                           OrderCase{"text, system first", ipadic_text, false}),
                         [](const ::testing::TestParamInfo<OrderCase> &info) {
                             return std::string(info.param.system == ipadic_image ? "Image" : "Text") +
                                    (info.param.user_first ? "UserFirst" : "SystemFirst");
                         });

// --- a file rewritten in place ---------------------------------------------------

// Another program rewrites the file in place, with the content it has, again
// and again, resting a random while between rounds; meanwhile programs each
// register a word and save.  A save must never put in place what it read of
// the file half-written: it waits for the file to be still, and fails
// rather than replace a file that never is.
TEST_F(Learners, AnInPlaceRewriterLosesNoWordOfASave)
{
    const std::string initial = own_words(2000, "ゐ");
    write_file(user_, initial);
    const double seconds = 5;
    std::fflush(nullptr);
    pid_t rewriter = fork();
    if (rewriter == 0) {
        execl(ZAMOKU_REWRITER, ZAMOKU_REWRITER, user_.c_str(), std::to_string(seconds).c_str(), "4096", "200", "100",
              static_cast<char *>(nullptr));
        _exit(121);
    }
    Ledger ledger;
    ledger.saved = words_of(initial);
    const size_t initial_words = ledger.saved.size();
    ASSERT_EQ(initial_words, 2000u);
    Learner l = Learner::start(dict_args(user_, starter_image, true) +
                                   std::vector<std::string>{"--seconds", std::to_string(seconds - 0.5), "register",
                                                            "ゑ{pid}の{n}", "新語{n}"},
                               out("learner"));
    l.wait();  // saves may fail while the file looks torn; only those reported saved count
    ledger.read(l.output());
    int status = 0;
    ASSERT_EQ(waitpid(rewriter, &status, 0), rewriter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rewriter failed";
    EXPECT_EQ(run(dict_args(user_, starter_image, true) + std::vector<std::string>{"save", "1"}, &ledger), 0);
    Words now = words_of(read_file(user_));
    size_t lost_initial = count_missing(words_of(initial), now), lost = count_missing(ledger.saved, now);
    std::printf("%d saves (%d failed) while the file was rewritten; %zu of %zu words lost, %zu of the file's %zu\n",
                ledger.saves, ledger.failed_saves, lost, ledger.saved.size(), lost_initial, initial_words);
    // How many saves get through depends on how busy the machine is; a few
    // are enough to have raced the rewriter.
    EXPECT_GT(ledger.saves - ledger.failed_saves, 2) << "the learner hardly ever saved";
    EXPECT_EQ(lost, 0u) << missing(ledger.saved, now);
    EXPECT_TRUE(torn_lines(read_file(user_)).empty());
}

// --- SIGKILL -----------------------------------------------------------------------

// Learners saving in a loop are killed at random moments, two at a time.
// After every kill the file is whole and holds every word saved so far; the
// next save clears away what the killed left.
TEST_F(Learners, KilledSaversNeverTearTheFileNorLoseAWord)
{
    const std::string initial = own_words(8000, "ゐ") + own_words(8000, "ゑ");
    write_file(user_, initial);
    Ledger ledger;
    ledger.saved = words_of(initial);
    std::mt19937 random(20240611);
    constexpr int slots = 2;
    std::vector<Learner> running(slots);
    int kills = 0, killed_mid_save = 0, n = 0;
    auto start_one = [&] {
        return Learner::start(dict_args(user_, starter_image, true) +
                                  std::vector<std::string>{"register", "ん{pid}", "消{pid}", "save", "0"},
                              out("k" + std::to_string(n++)));
    };
    for (Learner &l : running) l = start_one();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until) {
        usleep(std::uniform_int_distribution<useconds_t>(20000, 200000)(random));
        Learner &victim = running[random() % slots];
        kill(victim.pid, SIGKILL);
        EXPECT_EQ(victim.wait(), -SIGKILL) << victim.output();
        kills++;
        ledger.read(victim.output());
        std::string tmp_prefix = "user.dict.tmp" + std::to_string(victim.pid) + ".";
        for (const std::string &name : leftovers()) killed_mid_save += name.rfind(tmp_prefix, 0) == 0;
        std::string text = read_file(user_);
        std::vector<std::string> torn = torn_lines(text);
        ASSERT_TRUE(torn.empty()) << "after kill " << kills << ", " << torn.size() << " torn lines, the first: " << torn[0];
        Words now = words_of(text);
        ASSERT_EQ(count_missing(ledger.saved, now), 0u) << "after kill " << kills << ": " << missing(ledger.saved, now);
        victim = start_one();
    }
    for (Learner &l : running) {
        kill(l.pid, SIGKILL);
        l.wait();
        ledger.read(l.output());
    }
    EXPECT_EQ(run(dict_args(user_, starter_image, true) + std::vector<std::string>{"save", "1"}, &ledger), 0);
    Words now = words_of(read_file(user_));
    EXPECT_EQ(count_missing(ledger.saved, now), 0u) << missing(ledger.saved, now);
    EXPECT_TRUE(torn_lines(read_file(user_)).empty());
    EXPECT_EQ(leftovers(), std::set<std::string>{}) << "left after the next save";
    std::printf("%d kills, %d during a save; %d saves, %zu words must be there\n", kills, killed_mid_save, ledger.saves,
                ledger.saved.size());
    EXPECT_GT(killed_mid_save, 0) << "no kill came during a save";
    EXPECT_GT(ledger.saved.size(), words_of(initial).size()) << "no killed learner ever saved";
}

// --- injected I/O faults ---------------------------------------------------------

std::vector<std::string> fault_env(const std::string &dir, const std::string &log, const std::string &calls,
                                   const std::string &rate, const std::string &errnos, int seed)
{
    return {"LD_PRELOAD=" ZAMOKU_FAULT_PRELOAD,
            "ZAMOKU_FAULT_DIR=" + fs::canonical(dir).string(),
            "ZAMOKU_FAULT_LOG=" + log,
            "ZAMOKU_FAULT_CALLS=" + calls,
            "ZAMOKU_FAULT_RATE=" + rate,
            "ZAMOKU_FAULT_ERRNO=" + errnos,
            "ZAMOKU_FAULT_SEED=" + std::to_string(seed)};
}

size_t lines_in(const std::string &path) { return lines_of(read_file(path)).size(); }

// Every call of one kind on the user file's directory fails: the save
// returns 0 and the file stays as it was, byte for byte.
TEST_F(Learners, ASaveWhoseEveryCallOfAKindFailsReturns0AndKeepsTheFile)
{
    const std::string initial = own_words(3000, "ゐ");
    for (const char *call : {"read", "write", "fsync", "close", "rename"}) {
        write_file(user_, initial);
        std::string log = out(std::string("faults-") + call);
        int status = run(dict_args(user_, starter_image, true) + std::vector<std::string>{"register", "ゑ", "新"}, nullptr,
                         fault_env(dir_ + "/dict", log, call, "1", "EIO", 1));
        EXPECT_EQ(status, 1) << call << ": the save did not report its failure";
        EXPECT_GT(lines_in(log), 0u) << call << ": no fault reached the library";
        EXPECT_TRUE(read_file(user_) == initial) << call << ": the file changed";
        for (const std::string &name : leftovers()) fs::remove(dir_ + "/dict/" + name);
    }
}

// Programs one after another, each registering a word and saving under a
// random fraction of failing calls: a save that returns 0 leaves the file
// exactly as it was, one that returns 1 has added its word, and no word of
// the file is ever lost.
TEST_F(Learners, RandomFaultsNeverCostAWord)
{
    write_file(user_, own_words(3000, "ゐ"));
    Ledger ledger;
    ledger.saved = words_of(read_file(user_));
    std::string log = out("faults");
    int failed = 0, succeeded = 0;
    for (int i = 0; i < 60; i++) {
        std::string before = read_file(user_);
        Ledger one;
        int status = run(dict_args(user_, starter_image, true) +
                             std::vector<std::string>{"register", "ゑ" + std::to_string(i), "新語" + std::to_string(i)},
                         &one, fault_env(dir_ + "/dict", log, "read,write,fsync,close,rename", "0.04", "EIO,EINTR", 100 + i));
        ASSERT_TRUE(status == 0 || status == 1) << "run " << i << " ended with " << status;
        ledger.saved.insert(one.saved.begin(), one.saved.end());
        std::string after = read_file(user_);
        if (status == 1) {
            failed++;
            EXPECT_TRUE(after == before) << "run " << i << ": a failed save changed the file";
        } else {
            succeeded++;
            EXPECT_EQ(one.saved.size(), 1u);
        }
        Words now = words_of(after);
        ASSERT_EQ(count_missing(ledger.saved, now), 0u) << "after run " << i << ": " << missing(ledger.saved, now);
        ASSERT_TRUE(torn_lines(after).empty()) << "after run " << i;
    }
    std::printf("60 runs: %d saves failed, %d succeeded, %zu faults injected\n", failed, succeeded, lines_in(log));
    EXPECT_GT(failed, 0) << "no fault made a save fail: the shim does not reach the library";
    EXPECT_GT(succeeded, 0);
}

} // namespace
