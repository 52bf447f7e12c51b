// SPDX-License-Identifier: Zlib
// The guard that keeps a dictionary, its items and the contexts over it on
// one thread at a time: a call from a second thread while the first is
// inside is refused with its message and changes nothing; calls nested on
// the owner's thread go through; the dictionary is free again once the
// owner has left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "test_util.h"

namespace {

constexpr const char *refused = "dictionary in use on another thread";

const char *const fixture =
    "かんじ /漢字/感じ/幹事/\n"
    "あめ /雨/飴/\n"
    "はし /橋/箸/端/\n";

StrPtr str_of(const char *utf8)
{
    EncodingScope utf(ZAMOKU_UTF8);
    return StrPtr(ZAMOKU_Str_new2(utf8));
}

// What a call of another thread gave back, and the message it left there.
struct Result {
    intptr_t value;
    std::string message;
};

Result on_other_thread(const std::function<intptr_t()> &call)
{
    Result r{0, ""};
    std::thread t([&] {
        r.value = call();
        r.message = ZAMOKU_GetError();
    });
    t.join();
    return r;
}

class DictGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZAMOKU_set_encoding(ZAMOKU_UTF8);
        ASSERT_TRUE(tmp_.ok());
        path_ = tmp_.write(fixture);
        rules_.reset(ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8"));
        keys_.reset(ZAMOKU_Keybind_new());
        ASSERT_NE(rules_, nullptr);
        ASSERT_NE(keys_, nullptr);
        ZAMOKU_Keybind_set_default_key(keys_.get());
        dict_.reset(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(dict_.get(), path_.c_str(), 0), 1);
        // An item at the second candidate of あめ, and a context with かんじ
        // on show; はし stays in the file's image until something looks it up.
        item_.reset(ZAMOKU_Dict_get(dict_.get(), ame_.get()));
        ASSERT_NE(item_, nullptr);
        ZAMOKU_DictItem_next(item_.get());
        ctx_.reset(ZAMOKU_Context_new(dict_.get(), rules_.get(), keys_.get(), 1));
        ASSERT_NE(ctx_, nullptr);
        for (char k : std::string("Kanji ")) ZAMOKU_Context_input_key(ctx_.get(), k);
        ASSERT_EQ(ctx_->mode, ZAMOKU_J_HENKAN_ACTIVE_MODE);
        ZAMOKU_ClearError();
    }
    void TearDown() override { ZAMOKU_set_encoding(ZAMOKU_EUCJP); }

    // Everything a call could change: the map's entries with their
    // candidates and flags, the item's place and the context's state.
    std::string state() const
    {
        std::string out = "entries " + std::to_string(dict_->map->count) + ";";
        for (int b = 0; b < dict_->map->table_size; b++)
            for (const ZAMOKU_HashElement *e = dict_->map->table[b]; e != nullptr; e = e->next) {
                out += text(e->key) + ":";
                for (const ZAMOKU_ListElement *x = e->vals->begin->next; x != e->vals->end; x = x->next)
                    out += text(x->val) + "(" + std::to_string(x->save) + ")";
                out += ";";
            }
        out += "item at " + text(item_->cur->val) + ";";
        const ZAMOKU_Context *c = ctx_.get();
        out += "mode " + std::to_string(c->mode) + " line " + text(c->str->buf) + " cursor " +
               std::to_string(c->cursor_pos) + " prefix " + text(c->prefix->buf) + " reading " +
               text(c->reading->buf) + " candidate " +
               (c->dict_item != nullptr ? text(c->dict_item->cur->val) : "none") + " child " +
               (c->child_context != nullptr ? "yes" : "no");
        return out;
    }

    static std::string text(const ZAMOKU_Char *s)
    {
        char buf[256];
        return ZAMOKU_Str_to_cstr(s, buf, sizeof buf) != nullptr ? buf : "(unwritable)";
    }

    TempDir tmp_;
    std::string path_;
    RulesPtr rules_;
    KeybindPtr keys_;
    DictPtr dict_;
    ItemPtr item_;
    ContextPtr ctx_;
    StrPtr ame_ = str_of("あめ"), hashi_ = str_of("はし");
};

// Each entry point, called from a second thread while this one holds the
// dictionary, returns its failure value with the message, and the
// dictionary, the item and the context are as they were.
TEST_F(DictGuard, SecondThreadIsRefusedAndChangesNothing)
{
    std::string saved = tmp_.path("user.dict");
    StrPtr yomi = str_of("そら"), word = str_of("天");
    ZAMOKU_Dictionary *d = dict_.get();
    ZAMOKU_DictionaryItem *i = item_.get();
    ZAMOKU_Context *c = ctx_.get();
    ZAMOKU_XStr *henkan = ZAMOKU_XStr_new3("");
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.unicode = ' ';
    key.key.keysym.sym = SDLK_SPACE;
    auto p = [](const void *ptr) { return reinterpret_cast<intptr_t>(ptr); };
    const struct {
        const char *name;
        std::function<intptr_t()> call;
        intptr_t failure;
    } cases[] = {
        {"Dict_load", [&] { return intptr_t(ZAMOKU_Dict_load(d, path_.c_str(), 1)); }, 0},
        {"Dict_save_user_dict", [&] { return intptr_t(ZAMOKU_Dict_save_user_dict(d, saved.c_str())); }, 0},
        {"Dict_get", [&] { return p(ZAMOKU_Dict_get(d, hashi_.get())); }, 0},
        {"Dict_add_empty_yomi", [&] { return ZAMOKU_Dict_add_empty_yomi(d, yomi.get()), intptr_t(0); }, 0},
        {"Dict_delete", [&] { return ZAMOKU_Dict_delete(d), intptr_t(0); }, 0},
        {"DictItem_get_current", [&] { return p(ZAMOKU_DictItem_get_current(i)); }, 0},
        {"DictItem_next", [&] { return ZAMOKU_DictItem_next(i), intptr_t(0); }, 0},
        {"DictItem_prev", [&] { return ZAMOKU_DictItem_prev(i), intptr_t(0); }, 0},
        {"DictItem_reset", [&] { return ZAMOKU_DictItem_reset(i), intptr_t(0); }, 0},
        {"DictItem_is_end", [&] { return intptr_t(ZAMOKU_DictItem_is_end(i)); }, 1},
        {"DictItem_is_begin", [&] { return intptr_t(ZAMOKU_DictItem_is_begin(i)); }, 1},
        {"DictItem_get_count", [&] { return intptr_t(ZAMOKU_DictItem_get_count(i)); }, 0},
        {"DictItem_commit", [&] { return ZAMOKU_DictItem_commit(i), intptr_t(0); }, 0},
        {"DictItem_register_word", [&] { return ZAMOKU_DictItem_register_word(i, word.get()), intptr_t(0); }, 0},
        {"DictItem_set_current", [&] { return ZAMOKU_DictItem_set_current(i, word.get()), intptr_t(0); }, 0},
        {"Context_new", [&] { return p(ZAMOKU_Context_new(d, rules_.get(), keys_.get(), 1)); }, 0},
        {"Context_insert_Char", [&] { return ZAMOKU_Context_insert_Char(c, 'x'), intptr_t(0); }, 0},
        {"Context_insert_Str", [&] { return ZAMOKU_Context_insert_Str(c, word.get()), intptr_t(0); }, 0},
        {"Context_get_basic_mode", [&] { return intptr_t(ZAMOKU_Context_get_basic_mode(c)); }, 0},
        {"Context_clear", [&] { return ZAMOKU_Context_clear(c), intptr_t(0); }, 0},
        {"Context_clear_text", [&] { return intptr_t(ZAMOKU_Context_clear_text(c)); }, 0},
        {"Context_input_event", [&] { return ZAMOKU_Context_input_event(c, &key), intptr_t(0); }, 0},
        {"Context_input_key", [&] { return ZAMOKU_Context_input_key(c, ' '), intptr_t(0); }, 0},
        {"Context_get_henkan_XStr", [&] { return ZAMOKU_Context_get_henkan_XStr(c, henkan), intptr_t(henkan->len); }, 0},
        {"Context_get_display_Str", [&] { return p(ZAMOKU_Context_get_display_Str(c)); }, 0},
        {"Context_get_minibuffer_Str", [&] { return p(ZAMOKU_Context_get_minibuffer_Str(c)); }, 0},
        {"Context_get_display_str", [&] { char b[64]; return p(ZAMOKU_Context_get_display_str(c, b, sizeof b)); }, 0},
        {"Context_get_str", [&] { char b[64]; return p(ZAMOKU_Context_get_str(c, b, sizeof b)); }, 0},
        {"Context_get_display_str_size", [&] { return intptr_t(ZAMOKU_Context_get_display_str_size(c)); }, 0},
        {"Context_get_str_size", [&] { return intptr_t(ZAMOKU_Context_get_str_size(c)); }, 0},
        {"Context_get_mode", [&] { return intptr_t(ZAMOKU_Context_get_mode(c)); }, ZAMOKU_J_KAKUTEI_MODE},
        {"Context_get_katakana_on", [&] { return intptr_t(ZAMOKU_Context_get_katakana_on(c)); }, 0},
        {"Context_get_display_cursor", [&] { return intptr_t(ZAMOKU_Context_get_display_cursor(c)); }, 0},
        {"Context_get_minibuffer_cursor", [&] { return intptr_t(ZAMOKU_Context_get_minibuffer_cursor(c)); }, -1},
        {"Context_is_in_word_register_mode", [&] { return intptr_t(ZAMOKU_Context_is_in_word_register_mode(c)); }, 0},
        {"Context_get_registration_depth", [&] { return intptr_t(ZAMOKU_Context_get_registration_depth(c)); }, 0},
        {"Context_get_registration_context", [&] { return p(ZAMOKU_Context_get_registration_context(c)); }, 0},
        {"Context_get_registration_Str", [&] { return p(ZAMOKU_Context_get_registration_Str(c)); }, 0},
        {"Context_get_candidate_count", [&] { return intptr_t(ZAMOKU_Context_get_candidate_count(c)); }, 0},
        {"Context_get_candidate_index", [&] { return intptr_t(ZAMOKU_Context_get_candidate_index(c)); }, -1},
        {"Context_is_in_minibuffer_wordselect_mode",
         [&] { return intptr_t(ZAMOKU_Context_is_in_minibuffer_wordselect_mode(c)); }, 0},
        {"Context_get_candidate_page", [&] { return intptr_t(ZAMOKU_Context_get_candidate_page(c)); }, 0},
        {"Context_get_candidate_pages", [&] { return intptr_t(ZAMOKU_Context_get_candidate_pages(c)); }, 0},
        // Refused before the font is looked at: a null font alone would
        // give null without a message.
        {"Context_render_display_str", [&] { return p(ZAMOKU_Context_render_display_str(c, nullptr, {})); }, 0},
        {"Context_render_minibuffer_str", [&] { return p(ZAMOKU_Context_render_minibuffer_str(c, nullptr, {})); }, 0},
        {"Context_render_minibuffer_wordselect_str",
         [&] { return p(ZAMOKU_Context_render_minibuffer_wordselect_str(c, nullptr, {})); }, 0},
        {"Context_render_minibuffer_wordselect_str, the old name",
         [&] { return p(Context_render_minibuffer_wordselect_str(c, nullptr, {})); }, 0},
        {"Context_render_display_str_shaded",
         [&] { return p(ZAMOKU_Context_render_display_str_shaded(c, nullptr, {}, {})); }, 0},
        {"Context_render_minibuffer_str_shaded",
         [&] { return p(ZAMOKU_Context_render_minibuffer_str_shaded(c, nullptr, {}, {})); }, 0},
        {"Context_render_minibuffer_wordselect_str_shaded",
         [&] { return p(ZAMOKU_Context_render_minibuffer_wordselect_str_shaded(c, nullptr, {}, {})); }, 0},
        {"Context_render_display_str_blended",
         [&] { return p(ZAMOKU_Context_render_display_str_blended(c, nullptr, {})); }, 0},
        {"Context_render_minibuffer_str_blended",
         [&] { return p(ZAMOKU_Context_render_minibuffer_str_blended(c, nullptr, {})); }, 0},
        {"Context_render_minibuffer_wordselect_str_blended",
         [&] { return p(ZAMOKU_Context_render_minibuffer_wordselect_str_blended(c, nullptr, {})); }, 0},
    };
    // The context's candidate is on show, so that the getters have lists to walk.
    ASSERT_EQ(ZAMOKU_Context_get_candidate_count(c), 3);
    const std::string before = state();
    zamoku::DictGuard held{d};
    ASSERT_TRUE(held);
    for (const auto &k : cases) {
        Result r = on_other_thread(k.call);
        EXPECT_EQ(r.value, k.failure) << k.name;
        EXPECT_EQ(r.message, refused) << k.name;
        EXPECT_EQ(state(), before) << k.name;
    }
    EXPECT_EQ(access(saved.c_str(), F_OK), -1) << "a refused save wrote the file";
    EXPECT_STREQ(ZAMOKU_GetError(), "") << "the owner's message is its own";
    ZAMOKU_XStr_delete(henkan);
}

// Calls made inside the owner's hold go through, one within another, and
// leave the dictionary free when the outermost is left.
TEST_F(DictGuard, NestedUseOnTheOwnersThread)
{
    {
        zamoku::DictGuard outer{dict_.get()};
        ASSERT_TRUE(outer);
        zamoku::DictGuard inner{dict_.get()};
        ASSERT_TRUE(inner);
        EXPECT_EQ(dict_->owner_depth, 2);
        ItemPtr hashi(ZAMOKU_Dict_get(dict_.get(), hashi_.get()));
        ASSERT_NE(hashi, nullptr);
        ZAMOKU_DictItem_next(hashi.get());
        ZAMOKU_DictItem_commit(hashi.get());
        EXPECT_EQ(text(ZAMOKU_DictItem_get_current(hashi.get())), "箸");
        ZAMOKU_DictItem_reset(hashi.get());
        EXPECT_EQ(text(ZAMOKU_DictItem_get_current(hashi.get())), "箸");  // committed to the front
        ZAMOKU_Context_input_key(ctx_.get(), '\r');
        char line[64];
        EXPECT_STREQ(ZAMOKU_Context_get_str(ctx_.get(), line, sizeof line), "漢字");
        EXPECT_STREQ(ZAMOKU_GetError(), "");
        EXPECT_EQ(dict_->owner_depth, 2);  // every call left what it entered
    }
    EXPECT_EQ(dict_->owner, nullptr);
    EXPECT_EQ(dict_->owner_depth, 0);
    Result r = on_other_thread([&] { return reinterpret_cast<intptr_t>(ZAMOKU_Dict_get(dict_.get(), hashi_.get())); });
    EXPECT_EQ(r.message, "");
    ASSERT_NE(r.value, 0);
    ZAMOKU_DictItem_delete(reinterpret_cast<ZAMOKU_DictionaryItem *>(r.value));
}

// A context without a dictionary has nothing to guard: its calls go through
// whoever holds any dictionary.
TEST_F(DictGuard, ContextWithoutDictionaryIsNotHeld)
{
    zamoku::DictGuard held{dict_.get()};
    Result r = on_other_thread([&] {
        ZAMOKU_Context *c = ZAMOKU_Context_new(nullptr, rules_.get(), keys_.get(), 0);
        if (c == nullptr) return intptr_t(0);
        for (char k : std::string("ka")) ZAMOKU_Context_input_key(c, k);
        char line[64];
        intptr_t same = ZAMOKU_Context_get_str(c, line, sizeof line) != nullptr && std::strcmp(line, "か") == 0;
        ZAMOKU_Context_delete(c);
        return same;
    });
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.message, "");
}

// Deleting an item or a context frees what it owns alone: it works while
// another thread holds the dictionary, and after the dictionary is gone.
TEST_F(DictGuard, ItemsAndContextsAreFreedWithoutTheDictionary)
{
    {
        zamoku::DictGuard held{dict_.get()};
        Result r = on_other_thread([&] {
            ZAMOKU_DictItem_delete(item_.release());
            ZAMOKU_Context_delete(ctx_.release());
            return intptr_t(1);
        });
        EXPECT_EQ(r.message, "");
    }
    ItemPtr item(ZAMOKU_Dict_get(dict_.get(), hashi_.get()));
    ContextPtr ctx(ZAMOKU_Context_new(dict_.get(), rules_.get(), keys_.get(), 1));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(ctx, nullptr);
    for (char k : std::string("Kanji ")) ZAMOKU_Context_input_key(ctx.get(), k);
    dict_.reset();  // the dictionary first: the address sanitizer sees any read of it
    item.reset();
    ctx.reset();
}

// A public call holds the dictionary for the whole of its run: while one
// is stopped inside (its allocation failed and the error handler waits),
// another thread's calls are refused; once it returns they go through.
std::atomic<bool> handler_inside{false}, handler_may_return{false};

void waiting_handler(ZAMOKU_Error)
{
    handler_inside = true;
    while (!handler_may_return) std::this_thread::yield();
}

TEST_F(DictGuard, PublicCallHoldsItForItsWholeRun)
{
    ItemPtr warm(ZAMOKU_Dict_get(dict_.get(), hashi_.get()));  // はし into the map: the item is the next allocation
    ASSERT_NE(warm, nullptr);
    const std::string before = state();
    handler_inside = false;
    handler_may_return = false;
    ZAMOKU_set_error_func(waiting_handler);
    zamoku_fail_alloc_countdown = 1;
    ZAMOKU_DictionaryItem *stopped = nullptr;
    std::thread owner([&] { stopped = ZAMOKU_Dict_get(dict_.get(), hashi_.get()); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!handler_inside && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    bool was_inside = handler_inside;
    ZAMOKU_DictionaryItem *during = was_inside ? ZAMOKU_Dict_get(dict_.get(), ame_.get()) : nullptr;
    std::string message = ZAMOKU_GetError();
    if (was_inside) ZAMOKU_Context_input_key(ctx_.get(), '\r');
    std::string after_key = state();
    handler_may_return = true;
    owner.join();
    zamoku_fail_alloc_countdown = 0;
    ZAMOKU_set_error_func(nullptr);

    ASSERT_TRUE(was_inside) << "the owner's allocation never failed";
    EXPECT_EQ(stopped, nullptr);  // its allocation failed
    EXPECT_EQ(during, nullptr);
    EXPECT_EQ(message, refused);
    EXPECT_EQ(after_key, before);
    ZAMOKU_ClearError();
    ZAMOKU_Context_input_key(ctx_.get(), '\r');
    char line[64];
    EXPECT_STREQ(ZAMOKU_Context_get_str(ctx_.get(), line, sizeof line), "漢字");
    EXPECT_STREQ(ZAMOKU_GetError(), "");
}

} // namespace
