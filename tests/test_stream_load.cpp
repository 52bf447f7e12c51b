// SPDX-License-Identifier: Zlib
// Loads from SDL_RWops streams: a dictionary or rule file read through a
// stream gives what a load of the same bytes from a path gives, the same
// entries and, after the same commits, the same saved user dictionary; the
// stream is closed exactly when asked; a stream that fails part way fails
// the load and changes nothing; a stream of unknown size still loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image_writer.h"
#include "test_util.h"

namespace {

std::string data_file(const std::string &name) { return std::string(ZAMOKU_DATA_DIR) + "/" + name; }

// --- a stream of the test's own ------------------------------------------------

// The bytes a stream gives and how it behaves: reads of at most `most`
// bytes, a seek that fails or tells a size of its own, a read that fails
// once it would reach fail_at, and a count of its closes.
struct Stream {
    std::string bytes;
    size_t most = SIZE_MAX;
    bool seekable = true;
    long long claimed_size = -1;  // what a seek to the end tells, when not -1
    size_t fail_at = SIZE_MAX;
    size_t at = 0;
    int closes = 0;
    int reads = 0;
};

Stream &state(SDL_RWops *ctx) { return *static_cast<Stream *>(ctx->hidden.unknown.data1); }

int SDLCALL stream_seek(SDL_RWops *ctx, int offset, int whence)
{
    Stream &s = state(ctx);
    if (!s.seekable) {
        SDL_SetError("this stream cannot seek");
        return -1;
    }
    long long end = s.claimed_size >= 0 ? s.claimed_size : static_cast<long long>(s.bytes.size());
    long long to = whence == RW_SEEK_SET ? offset : whence == RW_SEEK_CUR ? static_cast<long long>(s.at) + offset
                                                                          : end + offset;
    if (to < 0) return -1;
    s.at = static_cast<size_t>(to);
    return static_cast<int>(to);
}

int SDLCALL stream_read(SDL_RWops *ctx, void *ptr, int size, int maxnum)
{
    Stream &s = state(ctx);
    s.reads++;
    size_t want = static_cast<size_t>(size) * static_cast<size_t>(maxnum);
    size_t left = s.at < s.bytes.size() ? s.bytes.size() - s.at : 0;
    size_t n = std::min({want, left, s.most});
    if (n > 0 && s.at + n > s.fail_at) {
        SDL_SetError("the stream broke");
        return -1;
    }
    std::memcpy(ptr, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<int>(n / static_cast<size_t>(size));
}

int SDLCALL stream_write(SDL_RWops *, const void *, int, int) { return -1; }

int SDLCALL stream_close(SDL_RWops *ctx)
{
    state(ctx).closes++;
    SDL_FreeRW(ctx);
    return 0;
}

SDL_RWops *open_stream(Stream &s)
{
    SDL_RWops *ctx = SDL_AllocRW();
    EXPECT_NE(ctx, nullptr);
    ctx->seek = stream_seek;
    ctx->read = stream_read;
    ctx->write = stream_write;
    ctx->close = stream_close;
    ctx->hidden.unknown.data1 = &s;
    return ctx;
}

// The ways a stream of the same bytes is handed over.
enum class Via { const_mem, unknown_size, short_claim, long_claim };
const Via every_way[] = {Via::const_mem, Via::unknown_size, Via::short_claim, Via::long_claim};

const char *name_of(Via v)
{
    switch (v) {
    case Via::const_mem: return "SDL_RWFromConstMem";
    case Via::unknown_size: return "a stream without seek, read in odd pieces";
    case Via::short_claim: return "a stream that tells a size too small";
    default: return "a stream that tells a size too large";
    }
}

// Owns the stream of bytes handed over as v; the library closes it.
struct Source {
    Stream s;
    SDL_RWops *rw = nullptr;
    Source(const std::string &bytes, Via v)
    {
        if (v == Via::const_mem) {
            rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            return;
        }
        s.bytes = bytes;
        s.seekable = v != Via::unknown_size;
        s.most = v == Via::unknown_size ? 7919 : SIZE_MAX;
        s.claimed_size = v == Via::short_claim ? 3 : v == Via::long_claim ? static_cast<long long>(bytes.size()) * 2 + 5 : -1;
        rw = open_stream(s);
    }
};

// --- what a dictionary holds ------------------------------------------------------

// Every reading with its candidates and their flags, in the map's order:
// two dictionaries that print alike hold the same entries in the same place.
std::string dump(ZAMOKU_Dictionary *dict)
{
    EXPECT_TRUE(zamoku_dict_bring_in_all(dict));
    std::string out;
    for (int i = 0; i < dict->map->table_size; i++)
        for (const ZAMOKU_HashElement *e = dict->map->table[i]; e != nullptr; e = e->next) {
            for (const ZAMOKU_Char *c = e->key; *c != 0; c++) out += std::to_string(*c) + ",";
            out += " ";
            for (const ZAMOKU_ListElement *c = e->vals->begin->next; c != e->vals->end; c = c->next) {
                for (const ZAMOKU_Char *k = c->val; *k != 0; k++) out += std::to_string(*k) + ",";
                out += c->save ? "/+" : "/";
            }
            out += "\n";
        }
    return out;
}

// Commits a candidate of one reading in `every`, and registers a word of
// its own for one in three of those, in an order of the readings' own.
void run_script(ZAMOKU_Dictionary *d, const std::vector<Chars> &readings, size_t every)
{
    size_t n = readings.size();
    for (size_t k = 0; k < n / every + 1 && n > 0; k++) {
        const Chars &r = readings[(k * 7919 + 11) % n];
        ItemPtr item(ZAMOKU_Dict_get(d, r.data()));
        if (item == nullptr) continue;
        for (size_t i = 0; i < k % 3; i++) ZAMOKU_DictItem_next(item.get());
        if (k % 3 == 1) {
            Chars word = r;
            word.insert(word.end() - 1, {'r', ZAMOKU_Char('0' + k % 10)});
            ZAMOKU_DictItem_register_word(item.get(), word.data());
            ZAMOKU_DictItem_set_current(item.get(), word.data());
        }
        ZAMOKU_DictItem_commit(item.get());
    }
}

// One load of a dictionary: a file, from its path or through a stream.
struct Load {
    std::string path;
    int users;
};

class StreamLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

    // The loads in turn, the one at `streamed` (if any) through a stream.
    DictPtr load(const std::vector<Load> &loads, int streamed, Via v)
    {
        DictPtr d(ZAMOKU_Dict_new());
        for (size_t i = 0; i < loads.size(); i++) {
            if (static_cast<int>(i) != streamed) {
                EXPECT_EQ(ZAMOKU_Dict_load(d.get(), loads[i].path.c_str(), loads[i].users), 1) << loads[i].path;
                continue;
            }
            std::string bytes = read_file(loads[i].path);
            Source src(bytes, v);
            EXPECT_EQ(ZAMOKU_Dict_load_RW(d.get(), src.rw, 1, loads[i].users), 1)
                << loads[i].path << " through " << name_of(v) << ": " << ZAMOKU_GetError();
        }
        return d;
    }

    // The user dictionary d saves over a file that holds `before`.
    std::string saved(ZAMOKU_Dictionary *d, const std::string &before)
    {
        std::string target = tmp_.path("saved" + std::to_string(saves_++));
        std::ofstream(target, std::ios::binary) << before;
        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d, target.c_str()), 1) << ZAMOKU_GetError();
        return read_file(target);
    }

    // The loads with the one at `streamed` from a path and through a stream
    // give the same entries, and after the same script the same save.
    void expect_same(const std::vector<Load> &loads, int streamed, size_t every, const std::string &what)
    {
        const std::string before = "zzq /old/\n";  // a word of the file saved over, which the merge keeps
        DictPtr by_path = load(loads, -1, Via::const_mem);
        std::string expected = dump(by_path.get());
        std::vector<Chars> readings = readings_of(by_path.get());
        run_script(by_path.get(), readings, every);
        std::string expected_save = saved(by_path.get(), before);
        EXPECT_NE(expected_save.find("zzq /old/"), std::string::npos) << what;
        for (Via v : every_way) {
            DictPtr streamed_dict = load(loads, streamed, v);
            EXPECT_TRUE(dump(streamed_dict.get()) == expected) << what << " through " << name_of(v);
            streamed_dict = load(loads, streamed, v);  // fresh, so that the script brings readings in alike
            run_script(streamed_dict.get(), readings, every);
            EXPECT_TRUE(saved(streamed_dict.get(), before) == expected_save)
                << what << " through " << name_of(v) << ": the saved user dictionaries differ";
        }
    }

    // A file of the test's own.
    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string p = tmp_.path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

    TempDir tmp_{"zamoku_stream"};
    int saves_ = 0;
};

struct Encoding {
    ZAMOKU_Encoding enc;
    const char *name;
};
const Encoding encodings[] = {{ZAMOKU_EUCJP, "eucjp"}, {ZAMOKU_UTF8, "utf8"}, {ZAMOKU_SJIS, "sjis"}};

// A user dictionary of some of a dictionary's readings, each with a word of
// its own and the dictionary's last candidate, in the current encoding.
std::string user_dict_over(const std::string &system)
{
    DictPtr d(ZAMOKU_Dict_new());
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), system.c_str(), 1), 1);
    std::string user;
    char text[1000];
    int n = 0;
    for (int i = 0; i < d->map->table_size; i += 3)
        for (const ZAMOKU_HashElement *h = d->map->table[i]; h != nullptr; h = h->next, n++) {
            const ZAMOKU_ListElement *last = h->vals->end->prev;
            if (last == h->vals->begin || ZAMOKU_Str_to_cstr(h->key, text, sizeof text) == nullptr) continue;
            user += std::string(text) + " /u" + std::to_string(n) + "/";
            if (ZAMOKU_Str_to_cstr(last->val, text, sizeof text) != nullptr) user += std::string(text) + "/";
            user += n % 2 ? "\r\n" : "\n";  // CRLF lines too, as an editor may leave them
        }
    return user + "zzq /mine/";  // and a last line without its newline
}

TEST_F(StreamLoad, DictionariesInEachEncodingLoadAsFromTheirPaths)
{
    for (const Encoding &e : encodings) {
        EncodingScope enc(e.enc);
        std::string starter = data_file(std::string("starter.dict.") + e.name);
        std::string user_text = file(std::string("user.") + e.name, user_dict_over(starter));
        std::string user_image = file(std::string("user.img.") + e.name, [&] {
            DictPtr d(ZAMOKU_Dict_new());
            EXPECT_EQ(ZAMOKU_Dict_load(d.get(), user_text.c_str(), 0), 1);
            return zamoku_image_bytes(d.get());
        }());
        struct {
            const char *what;
            std::vector<Load> loads;
            int streamed;
        } cases[] = {
            {"a system text dictionary", {{starter, 0}}, 0},
            {"a system image", {{starter + ".img", 0}}, 0},
            {"a user text dictionary before a system one", {{user_text, 1}, {starter, 0}}, 0},
            {"a user text dictionary after a system image", {{starter + ".img", 0}, {user_text, 1}}, 1},
            {"a user image", {{user_image, 1}, {starter, 0}}, 0},
            {"a system image after a user dictionary", {{user_text, 1}, {starter + ".img", 0}}, 1},
            {"a system text dictionary loaded as a user one", {{starter, 1}}, 0},
        };
        for (const auto &c : cases) expect_same(c.loads, c.streamed, 3, std::string(e.name) + ": " + c.what);
    }
}

// The large dictionary, whose streams are read in many pieces.
TEST_F(StreamLoad, LargeDictionaryLoadsAsFromItsPath)
{
    EncodingScope enc(ZAMOKU_UTF8);
    std::string ipadic = data_file("ipadic.utf8.dict");
    expect_same({{ipadic, 0}}, 0, 4999, "the large text dictionary");
    expect_same({{ipadic + ".img", 0}}, 0, 4999, "the large image");
}

TEST_F(StreamLoad, ReadsFromTheStreamsPosition)
{
    EncodingScope enc(ZAMOKU_EUCJP);
    std::string starter = read_file(data_file("starter.dict.eucjp"));
    std::string image = read_file(data_file("starter.dict.eucjp.img"));
    for (const std::string *bytes : {&starter, &image}) {
        DictPtr by_path(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(by_path.get(), data_file(bytes == &image ? "starter.dict.eucjp.img"
                                                                            : "starter.dict.eucjp").c_str(), 0), 1);
        std::string prefixed = "ka /not/this/\n" + *bytes;
        SDL_RWops *rw = SDL_RWFromConstMem(prefixed.data(), static_cast<int>(prefixed.size()));
        ASSERT_EQ(SDL_RWseek(rw, 14, RW_SEEK_SET), 14);
        DictPtr streamed(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load_RW(streamed.get(), rw, 1, 0), 1) << ZAMOKU_GetError();
        EXPECT_TRUE(dump(streamed.get()) == dump(by_path.get()));
    }
}

// A line longer than a data file's lines may be is left out by every load,
// from a path or a stream, read in pieces or held whole.
TEST_F(StreamLoad, ALineTooLongIsLeftOutByEveryLoad)
{
    EncodingScope enc(ZAMOKU_EUCJP);
    std::string longest = "long /" + std::string(ZAMOKU_MAX_LINE_BYTES - 7, 'x') + "/";
    ASSERT_EQ(longest.size(), size_t(ZAMOKU_MAX_LINE_BYTES));
    for (const std::string &line : {longest, longest + "y"}) {
        bool kept = line.size() <= size_t(ZAMOKU_MAX_LINE_BYTES);
        std::string bytes = "a /b/\n" + line + "\nc /d/\n";
        std::string path = file("long" + std::to_string(line.size()), bytes);
        const ZAMOKU_Char reading[] = {'l', 'o', 'n', 'g', 0}, after[] = {'c', 0};
        for (int users : {0, 1})
            for (bool streamed : {false, true}) {
                DictPtr d(ZAMOKU_Dict_new());
                int loaded = streamed ? ZAMOKU_Dict_load_RW(d.get(), SDL_RWFromConstMem(bytes.data(), int(bytes.size())),
                                                            1, users)
                                      : ZAMOKU_Dict_load(d.get(), path.c_str(), users);
                ASSERT_EQ(loaded, 1);
                ItemPtr item(ZAMOKU_Dict_get(d.get(), reading));
                EXPECT_EQ(item != nullptr, kept) << line.size() << " bytes, users " << users << ", streamed " << streamed;
                EXPECT_NE(ItemPtr(ZAMOKU_Dict_get(d.get(), after)), nullptr);
            }
    }
}

// --- rule files ---------------------------------------------------------------------

// The rules of a table in order, each its four texts.
std::vector<std::vector<Chars>> rules_of(const ZAMOKU_RomKanaRuleTable *t)
{
    std::vector<std::vector<Chars>> out;
    for (const ZAMOKU_RomKanaElement *r = t->top; r != nullptr; r = r->next)
        out.push_back({chars(r->key), chars(r->next_state), chars(r->hiragana), chars(r->katakana)});
    return out;
}

TEST_F(StreamLoad, RuleFilesInEachEncodingLoadAsFromTheirPaths)
{
    // Comments, skipped lines, CRLF, a short rule and a last line without
    // its newline, beside the project's rule files.
    std::string own = file("own.rules", ";; rules\r\nka\t\tKA\tka\r\n skipped\n\nn\tn\tN\tn\r\nxtu\t\tX\tx");
    for (const Encoding &e : encodings) {
        EncodingScope enc(e.enc);
        for (const std::string &path : {data_file(std::string("romkana.") + e.name), own}) {
            RulesPtr by_path(ZAMOKU_RomKanaRuleTable_new(path.c_str()));
            ASSERT_NE(by_path, nullptr) << path;
            auto expected = rules_of(by_path.get());
            ASSERT_GE(expected.size(), 3u);
            std::string bytes = read_file(path);
            for (Via v : every_way) {
                Source src(bytes, v);
                RulesPtr streamed(ZAMOKU_RomKanaRuleTable_new_RW(src.rw, 1));
                ASSERT_NE(streamed, nullptr) << path << " through " << name_of(v) << ": " << ZAMOKU_GetError();
                EXPECT_TRUE(rules_of(streamed.get()) == expected) << path << " through " << name_of(v);
                // The chains by first character are built alike: a lookup walks them.
                for (const auto &rule : expected) {
                    Chars key = rule[0];
                    key.push_back(0);
                    ZAMOKU_RomKanaElement *a, *b;
                    EXPECT_EQ(ZAMOKU_RomKanaRuleTable_get(streamed.get(), key.data(), &a),
                              ZAMOKU_RomKanaRuleTable_get(by_path.get(), key.data(), &b));
                    EXPECT_TRUE(a != nullptr && b != nullptr && chars(a->hiragana) == chars(b->hiragana));
                }
            }
        }
    }
}

// --- closing and failing ----------------------------------------------------------

// What a load through the stream does: 1 when it succeeded.
using StreamCall = std::function<int(SDL_RWops *, int freesrc)>;

struct Call {
    const char *what;
    StreamCall call;
};

std::vector<Call> every_call(ZAMOKU_Dictionary *dict)
{
    return {
        {"a system dictionary", [dict](SDL_RWops *rw, int f) { return ZAMOKU_Dict_load_RW(dict, rw, f, 0); }},
        {"a user dictionary", [dict](SDL_RWops *rw, int f) { return ZAMOKU_Dict_load_RW(dict, rw, f, 1); }},
        {"a rule file",
         [](SDL_RWops *rw, int f) {
             ZAMOKU_RomKanaRuleTable *t = ZAMOKU_RomKanaRuleTable_new_RW(rw, f);
             ZAMOKU_RomKanaRuleTable_delete(t);
             return t != nullptr ? 1 : 0;
         }},
    };
}

TEST_F(StreamLoad, TheStreamIsClosedExactlyWhenAsked)
{
    EncodingScope enc(ZAMOKU_EUCJP);
    DictPtr dict(ZAMOKU_Dict_new());
    // Bytes of the kind each call loads: a rule file holds TAB-separated
    // rules, which no dictionary line does.
    const std::string dictionary = read_file(data_file("starter.dict.eucjp")),
                      rules = read_file(data_file("romkana.eucjp"));
    struct {
        const char *what;
        size_t fail_at;
        bool succeeds;
    } outcomes[] = {
        {"a whole read", SIZE_MAX, true},
        {"a read failing at once", 0, false},
        {"a read failing part way", 3000, false},
    };
    for (const Call &c : every_call(dict.get()))
        for (const auto &o : outcomes)
            for (int freesrc : {0, 1}) {
                const std::string &good = std::strcmp(c.what, "a rule file") == 0 ? rules : dictionary;
                Stream s;
                s.bytes = good;
                s.most = 1000;
                s.fail_at = o.fail_at;
                SDL_RWops *rw = open_stream(s);
                EXPECT_EQ(c.call(rw, freesrc), o.succeeds ? 1 : 0) << c.what << ", " << o.what;
                EXPECT_EQ(s.closes, freesrc) << c.what << ", " << o.what << ", freesrc " << freesrc;
                if (!freesrc) {
                    // The caller's still, and whole: it seeks and reads as before.
                    EXPECT_EQ(SDL_RWseek(rw, 0, RW_SEEK_SET), 0);
                    char first;
                    s.fail_at = SIZE_MAX;
                    EXPECT_EQ(SDL_RWread(rw, &first, 1, 1), 1);
                    EXPECT_EQ(first, good[0]);
                    SDL_RWclose(rw);
                }
            }
    // No stream: nothing to close, and a message.
    for (const Call &c : every_call(dict.get())) {
        ZAMOKU_ClearError();
        EXPECT_EQ(c.call(nullptr, 1), 0) << c.what;
        EXPECT_NE(std::strstr(ZAMOKU_GetError(), ZAMOKU_STREAM_NAME), nullptr) << c.what;
    }
}

TEST_F(StreamLoad, AReadThatFailsLeavesTheDictionaryAsItWas)
{
    EncodingScope enc(ZAMOKU_UTF8);
    const std::string starter = data_file("starter.dict.utf8");
    struct {
        const char *what;
        std::string bytes;
    } sources[] = {
        {"a text dictionary", read_file(data_file("ipadic.utf8.dict"))},
        {"an image", read_file(data_file("ipadic.utf8.dict.img"))},
    };
    for (const auto &src : sources)
        for (bool seekable : {true, false})
            for (size_t fail_at : {size_t(0), src.bytes.size() / 2, src.bytes.size() - 1}) {
                DictPtr d(ZAMOKU_Dict_new());
                ASSERT_EQ(ZAMOKU_Dict_load(d.get(), starter.c_str(), 0), 1);
                std::string before = dump(d.get());
                int images = d->image_count;
                Stream s;
                s.bytes = src.bytes;
                s.seekable = seekable;
                s.most = 65521;
                s.fail_at = fail_at;
                ZAMOKU_ClearError();
                EXPECT_EQ(ZAMOKU_Dict_load_RW(d.get(), open_stream(s), 1, 0), 0) << src.what << " at " << fail_at;
                std::string message = ZAMOKU_GetError();
                EXPECT_NE(message.find("cannot read " ZAMOKU_STREAM_NAME), std::string::npos) << message;
                EXPECT_NE(message.find("the stream broke"), std::string::npos) << message;
                EXPECT_EQ(d->image_count, images);
                EXPECT_TRUE(dump(d.get()) == before) << src.what << ": the dictionary changed";
            }

    // A user dictionary that failed makes no save: which file it was is unknown.
    DictPtr d(ZAMOKU_Dict_new());
    Stream s;
    s.bytes = read_file(starter);
    s.fail_at = s.bytes.size() / 2;
    EXPECT_EQ(ZAMOKU_Dict_load_RW(d.get(), open_stream(s), 1, 1), 0);
    std::string target = file("user.dict", "a /b/\n");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), target.c_str()), 0);
    EXPECT_EQ(read_file(target), "a /b/\n");

    // A rule file whose read fails gives no table.
    Stream r;
    r.bytes = read_file(data_file("romkana.utf8"));
    r.most = 100;
    r.fail_at = 4000;
    ZAMOKU_ClearError();
    EXPECT_EQ(ZAMOKU_RomKanaRuleTable_new_RW(open_stream(r), 1), nullptr);
    EXPECT_NE(std::string(ZAMOKU_GetError()).find("the stream broke"), std::string::npos);
}

// A stream holds what a file may: damaged or partial images are refused as
// from a path, and a load changes nothing then.
TEST_F(StreamLoad, DamagedImagesAreRefusedAsFromAPath)
{
    EncodingScope enc(ZAMOKU_EUCJP);
    const std::string image = read_file(data_file("starter.dict.eucjp.img"));
    std::string flipped = image;
    flipped[sizeof(ZAMOKU_ImageHeader) + 5] ^= 0x40;  // in the index
    struct {
        const char *what;
        std::string bytes;
        ZAMOKU_Encoding enc;
    } cases[] = {
        {"an image cut short", image.substr(0, image.size() - 4), ZAMOKU_EUCJP},
        {"the magic alone", image.substr(0, 8), ZAMOKU_EUCJP},
        {"a damaged index", flipped, ZAMOKU_EUCJP},
        {"an image of another encoding", image, ZAMOKU_UTF8},
        {"a whole image", image, ZAMOKU_EUCJP},
        {"no bytes at all", "", ZAMOKU_EUCJP},
    };
    for (const auto &c : cases)
        for (int users : {0, 1}) {
            EncodingScope in(c.enc);
            std::string path = file("case.img" + std::to_string(saves_++), c.bytes);
            DictPtr by_path(ZAMOKU_Dict_new());
            int expected = ZAMOKU_Dict_load(by_path.get(), path.c_str(), users);
            for (Via v : every_way) {
                DictPtr streamed(ZAMOKU_Dict_new());
                Source src(c.bytes, v);
                ZAMOKU_ClearError();
                EXPECT_EQ(ZAMOKU_Dict_load_RW(streamed.get(), src.rw, 1, users), expected) << c.what;
                if (expected == 0) {
                    EXPECT_NE(std::strstr(ZAMOKU_GetError(), ZAMOKU_STREAM_NAME), nullptr) << c.what;
                }
                EXPECT_TRUE(dump(streamed.get()) == dump(by_path.get())) << c.what << " through " << name_of(v);
            }
        }
}

// --- the reader itself -----------------------------------------------------------

TEST(StreamReader, TakesUpToItsLimitAndNoMore)
{
    struct {
        size_t size, limit;
        bool taken;
    } cases[] = {
        {0, 0, true}, {0, 100, true}, {100, 100, true}, {101, 100, false}, {1, 0, false},
        {200000, 200000, true}, {200001, 200000, false}, {300000, 200000, false},
    };
    for (const auto &c : cases)
        for (bool seekable : {true, false})
            for (size_t most : {size_t(1) << 20, size_t(977)}) {
                Stream s;
                s.bytes.resize(c.size);
                for (size_t i = 0; i < c.size; i++) s.bytes[i] = static_cast<char>('a' + i % 23);
                s.seekable = seekable;
                s.most = most;
                SDL_RWops *rw = open_stream(s);
                char *bytes = nullptr;
                size_t len = 0;
                ZAMOKU_ClearError();
                int got = zamoku_stream_read_whole(rw, c.limit, &bytes, &len);
                SDL_RWclose(rw);
                EXPECT_EQ(got, c.taken ? 1 : 0) << c.size << " bytes, limit " << c.limit;
                if (got) {
                    ASSERT_EQ(len, c.size);
                    EXPECT_EQ(std::string(bytes, len), s.bytes);
                    bytes[len] = 0;  // the byte to spare is there (the sanitizer build checks)
                    std::free(bytes);
                } else {
                    EXPECT_NE(std::strstr(ZAMOKU_GetError(), "more than"), nullptr) << ZAMOKU_GetError();
                }
            }
}

// A read that gives more than was asked is a broken stream, not more data.
TEST(StreamReader, AReadGivingMoreThanAskedFails)
{
    Stream s;
    s.bytes = "abc";
    SDL_RWops *rw = open_stream(s);
    rw->read = [](SDL_RWops *, void *, int, int maxnum) { return maxnum + 1; };
    char *bytes = nullptr;
    size_t len = 0;
    EXPECT_EQ(zamoku_stream_read_whole(rw, 100, &bytes, &len), 0);
    EXPECT_NE(std::strstr(ZAMOKU_GetError(), "cannot read"), nullptr);
    SDL_RWclose(rw);
}

// --- exhausted memory ------------------------------------------------------------

int memory_failures;
void returning_handler(ZAMOKU_Error) { memory_failures++; }

// Every allocation of the stream loads fails in turn: each load then gives
// 1, or 0 with a message, and nothing leaks (the sanitizer build checks).
TEST(StreamLoadMemory, EveryAllocationFailsInTurn)
{
    EncodingScope enc(ZAMOKU_EUCJP);
    const std::string rules = read_file(data_file("romkana.eucjp")), text = read_file(data_file("starter.dict.eucjp")),
                      image = read_file(data_file("starter.dict.eucjp.img"));
    ZAMOKU_set_error_func(returning_handler);
    bool whole_run = false;
    for (long k = 1; k < 100000 && !whole_run; k++) {
        memory_failures = 0;
        zamoku_fail_alloc_countdown = k;
        bool ok = true;
        auto loaded = [&](int r) {
            if (r == 0) {
                EXPECT_STRNE(ZAMOKU_GetError(), "") << "allocation " << k;
            }
            ok = ok && r == 1;
        };
        ZAMOKU_ClearError();
        ZAMOKU_RomKanaRuleTable *t = ZAMOKU_RomKanaRuleTable_new_RW(SDL_RWFromConstMem(rules.data(), int(rules.size())), 1);
        if (t == nullptr && memory_failures > 0) loaded(0);
        ok = ok && t != nullptr;
        ZAMOKU_RomKanaRuleTable_delete(t);
        if (ZAMOKU_Dictionary *d = ZAMOKU_Dict_new()) {
            struct {
                const std::string *bytes;
                int users;
            } loads[] = {{&text, 1}, {&image, 0}, {&text, 0}};
            for (const auto &l : loads) {
                ZAMOKU_ClearError();
                loaded(ZAMOKU_Dict_load_RW(d, SDL_RWFromConstMem(l.bytes->data(), int(l.bytes->size())), 1, l.users));
            }
            ZAMOKU_Dict_delete(d);
        } else {
            ok = false;
        }
        whole_run = memory_failures == 0;
        if (whole_run) {
            EXPECT_TRUE(ok);
        }
    }
    zamoku_fail_alloc_countdown = 0;
    ZAMOKU_set_error_func(nullptr);
    EXPECT_TRUE(whole_run) << "no run got through without a failed allocation";
}

} // namespace
