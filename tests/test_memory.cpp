// SPDX-License-Identifier: Zlib
// Exhausted memory: the default handler's message and exit status, an
// application handler called once per failed call, and what the library does
// when such a handler returns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "test_util.h"

namespace {

int handler_calls;
ZAMOKU_Error last_error;

void counting_handler(ZAMOKU_Error err)
{
    handler_calls++;
    last_error = err;
}

class Memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        handler_calls = 0;
        last_error = ZAMOKU_NOERROR;
        ZAMOKU_set_error_func(counting_handler);
    }
    void TearDown() override
    {
        zamoku_fail_alloc_countdown = 0;
        ZAMOKU_set_error_func(nullptr);
    }
};

// Runs fn in a child process with stderr captured; returns what it wrote
// and its wait status.
std::pair<std::string, int> run_in_child(void (*fn)())
{
    int fds[2];
    if (pipe(fds) != 0) return {"pipe failed", -1};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        fn();
        _exit(99);  // the allocation returned: the default handler did not exit
    }
    close(fds[1]);
    std::string err;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, n);
    close(fds[0]);
    // The address sanitizer warns before it returns null; that line is its own.
    for (size_t at; (at = err.find("==")) == 0 && err.find("WARNING: AddressSanitizer") != std::string::npos;)
        err.erase(0, err.find('\n', at) + 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return {err, status};
}

void fail_malloc() { ZAMOKU_malloc(SIZE_MAX); }
void fail_realloc()
{
    void *p = ZAMOKU_malloc(8);
    ZAMOKU_realloc(p, SIZE_MAX);
}
void fail_after_restoring_default()
{
    ZAMOKU_set_error_func(counting_handler);
    ZAMOKU_set_error_func(nullptr);
    ZAMOKU_malloc(SIZE_MAX);
}

} // namespace

TEST(DefaultErrorHandler, PrintsTheMessageAndExitsWithStatusOne)
{
    for (auto fn : {fail_malloc, fail_realloc, fail_after_restoring_default}) {
        auto [err, status] = run_in_child(fn);
        EXPECT_EQ(err, "Fatal Error: Memory allocation error\n");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

TEST_F(Memory, ApplicationHandlerIsCalledOncePerFailedCall)
{
    EXPECT_EQ(ZAMOKU_malloc(SIZE_MAX), nullptr);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(last_error, ZAMOKU_MEMERROR);

    void *p = ZAMOKU_malloc(32);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 32);
    EXPECT_EQ(ZAMOKU_realloc(p, SIZE_MAX), nullptr);
    EXPECT_EQ(handler_calls, 2);
    for (int i = 0; i < 32; i++) ASSERT_EQ(static_cast<unsigned char *>(p)[i], 0x5A);  // old block intact
    std::free(p);

    void *q = ZAMOKU_malloc(4);
    q = ZAMOKU_realloc(q, 4096);  // success calls nothing
    EXPECT_NE(q, nullptr);
    std::free(q);
    EXPECT_EQ(handler_calls, 2);
}

TEST_F(Memory, ConstructorsReturnNullWhenTheHandlerReturns)
{
    auto src = S({0x61, 0x62});
    struct Case {
        const char *what;
        long countdown;  // which allocation of the call fails
        std::function<void *()> call;
    };
    const Case cases[] = {
        {"Str_new", 1, [&] { return static_cast<void *>(ZAMOKU_Str_new(src.data())); }},
        {"Str_new2", 1, [] { return static_cast<void *>(ZAMOKU_Str_new2("abc")); }},
        {"cstr_tokenize", 1, [] { int pos = 0; return static_cast<void *>(ZAMOKU_cstr_tokenize("a b", ' ', &pos)); }},
        {"XStr_new1 struct", 1, [&] { return static_cast<void *>(ZAMOKU_XStr_new1(src.data())); }},
        {"XStr_new1 buffer", 2, [&] { return static_cast<void *>(ZAMOKU_XStr_new1(src.data())); }},
        {"XStr_new4 decode", 1, [] { return static_cast<void *>(ZAMOKU_XStr_new4("abc", 10)); }},
        {"XStr_new4 buffer", 3, [] { return static_cast<void *>(ZAMOKU_XStr_new4("abc", 10)); }},
        {"Str_hiragana_to_katakana", 1,
         [&] { return static_cast<void *>(ZAMOKU_Str_hiragana_to_katakana(src.data())); }},
    };
    for (const Case &c : cases) {
        handler_calls = 0;
        zamoku_fail_alloc_countdown = c.countdown;
        EXPECT_EQ(c.call(), nullptr) << c.what;  // and nothing leaks (LeakSanitizer)
        EXPECT_EQ(handler_calls, 1) << c.what;
    }
}

TEST_F(Memory, FailedGrowthKeepsTheOldCapacityAndText)
{
    XStrPtr x(ZAMOKU_XStr_new1(S({0x61, 0x62, 0x63}).data()));  // len 3, max 4: no spare room
    ASSERT_EQ(x->max, 4);

    zamoku_fail_alloc_countdown = 1;
    ZAMOKU_XStr_insert_Char(x.get(), 3, 0x64);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(x->max, 4);
    EXPECT_EQ(x->len, 3);  // refused: no room for a fourth character and its terminator
    EXPECT_EQ(chars(x->buf), V({0x61, 0x62, 0x63}));

    zamoku_fail_alloc_countdown = 1;
    ZAMOKU_XStr_concat_Str(x.get(), S({0x78, 0x79}).data());
    EXPECT_EQ(handler_calls, 2);
    EXPECT_EQ(x->len, 3);

    zamoku_fail_alloc_countdown = 1;
    ZAMOKU_XStr_slice_Str(x.get(), S({1, 2, 3, 4, 5, 6}).data(), 0, 5);
    EXPECT_EQ(handler_calls, 3);
    EXPECT_EQ(chars(x->buf), V({0x61, 0x62, 0x63}));

    // With memory back, the same edit succeeds.
    ZAMOKU_XStr_insert_Char(x.get(), 3, 0x64);
    EXPECT_EQ(chars(x->buf), V({0x61, 0x62, 0x63, 0x64}));
    EXPECT_EQ(x->max, 10);
}

TEST_F(Memory, ImpossibleGrowthIsReportedNotWrapped)
{
    XStrPtr x(ZAMOKU_XStr_new1(S({0x61}).data()));
    // A length no int capacity can hold: reported as exhaustion, nothing changes.
    x->len = INT32_MAX - 4;  // pretend the text is huge; only growth reads it
    ZAMOKU_XStr_insert_Char(x.get(), 0, 0x63);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(x->max, 2);
    x->len = 1;
    EXPECT_EQ(chars(x->buf), V({0x61}));
}

// A list that cannot take a value says so, and leaves the value and itself
// as they were: the caller still owns the value.  The elements come from a
// pool, so a push allocates only when the pool needs a new chunk: values
// are added with the failure armed until one is refused.
TEST_F(Memory, RefusedListValueStaysTheCallers)
{
    struct Op {
        const char *what;
        int (*add)(ZAMOKU_StrList *, ZAMOKU_Char *);
    } ops[] = {
        {"push", [](ZAMOKU_StrList *l, ZAMOKU_Char *v) { return zamoku_list_push(l, v, 0); }},
        {"shift", [](ZAMOKU_StrList *l, ZAMOKU_Char *v) { return zamoku_list_shift(l, v, 0); }},
        {"insert", [](ZAMOKU_StrList *l, ZAMOKU_Char *v) { return zamoku_list_insert(l, l->end->prev, v, 0); }},
        {"public push", [](ZAMOKU_StrList *l, ZAMOKU_Char *v) {
             int before = handler_calls;
             ZAMOKU_StrList_push(l, v, 0);
             return handler_calls == before ? 1 : 0;
         }},
    };
    for (const Op &op : ops) {
        ZAMOKU_StrList *list = ZAMOKU_StrList_new();
        ASSERT_NE(list, nullptr) << op.what;
        int taken = 0;
        bool refused = false;
        for (int i = 0; i < 100000 && !refused; i++) {
            ZAMOKU_Char *val = ZAMOKU_Str_new(S({0x61, static_cast<ZAMOKU_Char>(0x100 + i % 100)}).data());
            ASSERT_NE(val, nullptr);
            int calls = handler_calls;
            zamoku_fail_alloc_countdown = 1;
            int ok = op.add(list, val);
            zamoku_fail_alloc_countdown = 0;
            if (ok) {
                taken++;
                EXPECT_EQ(handler_calls, calls) << op.what;
                continue;
            }
            refused = true;
            EXPECT_EQ(handler_calls, calls + 1) << op.what;
            for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
                EXPECT_NE(e->val, val) << op.what;
            std::free(val);  // the caller's: a list that kept it frees it twice below
        }
        EXPECT_TRUE(refused) << op.what << ": no push needed memory";
        int count = 0;
        for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) count++;
        EXPECT_EQ(count, taken) << op.what;
        ZAMOKU_StrList_delete_all(list);
    }
}

// A save looks only at the entries noted as holding words to save; when the
// note itself runs out of memory, the save walks every entry instead, and
// writes the same.
TEST_F(Memory, ADictionaryThatCannotNoteAWordToSaveStillSavesIt)
{
    TempDir tmp("zamoku_memory");
    std::string dict_file = tmp.write("ka /k1/k2/\nki /x/\n");
    auto save_after_commits = [&](bool fail) {
        ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
        EXPECT_EQ(ZAMOKU_Dict_load(d, dict_file.c_str(), 0), 1);
        for (const char *reading : {"ka", "ki"}) {
            std::vector<ZAMOKU_Char> r = ascii(reading);  // the item holds it by reference
            ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, r.data());
            ZAMOKU_DictItem_next(item);
            zamoku_fail_alloc_countdown = fail ? 1 : 0;
            ZAMOKU_DictItem_commit(item);
            zamoku_fail_alloc_countdown = 0;
            ZAMOKU_DictItem_delete(item);
        }
        std::string out = tmp.path(fail ? "failed.user" : "noted.user");
        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d, out.c_str()), 1);
        ZAMOKU_Dict_delete(d);
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string noted = save_after_commits(false);
    EXPECT_EQ(handler_calls, 0);
    std::string failed = save_after_commits(true);
    EXPECT_EQ(handler_calls, 1);  // the first note; the second needs no memory
    EXPECT_NE(noted.find("ka /k2/\n"), std::string::npos);
    EXPECT_NE(noted.find("ki /x/\n"), std::string::npos);
    EXPECT_EQ(failed, noted);
}
