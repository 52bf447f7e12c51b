// SPDX-License-Identifier: Zlib
// String lists: the sentinels, where push, shift and insert link a value,
// the links in both directions after every change, find, and who frees the
// values when a list goes.
#include <gtest/gtest.h>

#include "test_util.h"

namespace {

struct ListDeleter {
    void operator()(ZAMOKU_StrList *l) const { ZAMOKU_StrList_delete(l); }
};
using ListPtr = std::unique_ptr<ZAMOKU_StrList, ListDeleter>;

// Walks the list from the front and from the back, checking every link on
// the way, and returns the values from the front.  A broken link is reported
// and ends the walk, so that a corrupt list fails the test instead of hanging.
std::vector<ZAMOKU_Char *> linked_values(const ZAMOKU_StrList *list)
{
    constexpr int max_steps = 1000;
    std::vector<ZAMOKU_Char *> forward, backward;
    const ZAMOKU_ListElement *begin = list->begin, *end = list->end;
    EXPECT_EQ(begin->prev, nullptr);
    EXPECT_EQ(end->next, nullptr);
    EXPECT_EQ(begin->val, nullptr);
    EXPECT_EQ(end->val, nullptr);

    int steps = 0;
    for (const ZAMOKU_ListElement *e = begin; e != end; e = e->next) {
        if (e->next == nullptr || e->next->prev != e || ++steps > max_steps) {
            ADD_FAILURE() << "forward link broken after " << forward.size() << " values";
            return forward;
        }
        if (e != begin) forward.push_back(e->val);
    }
    steps = 0;
    for (const ZAMOKU_ListElement *e = end; e != begin; e = e->prev) {
        if (e->prev == nullptr || e->prev->next != e || ++steps > max_steps) {
            ADD_FAILURE() << "backward link broken after " << backward.size() << " values";
            return forward;
        }
        if (e != end) backward.insert(backward.begin(), e->val);
    }
    EXPECT_EQ(forward, backward) << "the two directions disagree";
    return forward;
}

class StrList : public ::testing::Test {
protected:
    ListPtr list{ZAMOKU_StrList_new()};
    // Values that the list holds by reference; they outlive it here.
    std::vector<ZAMOKU_Char> a = S({0x61}), b = S({0x62}), c = S({0x63}), d = S({0x64});
};

} // namespace

TEST_F(StrList, NewListHasOnlyItsSentinels)
{
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->begin, list->end);
    EXPECT_EQ(list->begin->next, list->end);
    EXPECT_EQ(list->end->prev, list->begin);
    EXPECT_EQ(linked_values(list.get()), std::vector<ZAMOKU_Char *>{});
}

TEST_F(StrList, PushAppendsAndShiftPrepends)
{
    ZAMOKU_StrList_push(list.get(), a.data(), 0);
    EXPECT_EQ(linked_values(list.get()), (std::vector{a.data()}));
    ZAMOKU_StrList_push(list.get(), b.data(), 1);
    EXPECT_EQ(linked_values(list.get()), (std::vector{a.data(), b.data()}));
    ZAMOKU_StrList_shift(list.get(), c.data(), 0);
    EXPECT_EQ(linked_values(list.get()), (std::vector{c.data(), a.data(), b.data()}));

    // Each value keeps the flag it was linked with.
    const ZAMOKU_ListElement *e = list->begin->next;
    EXPECT_EQ(e->save, 0);
    EXPECT_EQ(e->next->save, 0);
    EXPECT_EQ(e->next->next->save, 1);
}

TEST_F(StrList, ShiftIntoAnEmptyList)
{
    ZAMOKU_StrList_shift(list.get(), a.data(), 1);
    EXPECT_EQ(linked_values(list.get()), (std::vector{a.data()}));
    EXPECT_EQ(list->begin->next->save, 1);
}

TEST_F(StrList, InsertLinksBeforeTheGivenElement)
{
    // Into an empty list before the end sentinel.
    ZAMOKU_StrList_insert(list.get(), list->end, b.data(), 0);
    EXPECT_EQ(linked_values(list.get()), (std::vector{b.data()}));

    // Before the first value.
    ZAMOKU_StrList_insert(list.get(), list->begin->next, a.data(), 0);
    EXPECT_EQ(linked_values(list.get()), (std::vector{a.data(), b.data()}));

    // Before the end sentinel of a list with values: the last place.
    ZAMOKU_StrList_insert(list.get(), list->end, d.data(), 1);
    EXPECT_EQ(linked_values(list.get()), (std::vector{a.data(), b.data(), d.data()}));

    // Between two values.
    ZAMOKU_ListElement *at_d = list->end->prev;
    ZAMOKU_StrList_insert(list.get(), at_d, c.data(), 1);
    EXPECT_EQ(linked_values(list.get()), (std::vector{a.data(), b.data(), c.data(), d.data()}));
    EXPECT_EQ(at_d->prev->val, c.data());
    EXPECT_EQ(at_d->prev->save, 1);

    // The list argument is not needed: the element alone says where.
    ZAMOKU_StrList_insert(nullptr, list->begin->next, d.data(), 0);
    EXPECT_EQ(linked_values(list.get()), (std::vector{d.data(), a.data(), b.data(), c.data(), d.data()}));
}

TEST_F(StrList, FindComparesCharacters)
{
    auto ab = S({0x61, 0x62}), abc = S({0x61, 0x62, 0x63}), kana = S({0xA4AB}), empty = S({});
    ZAMOKU_StrList_push(list.get(), ab.data(), 0);
    ZAMOKU_StrList_push(list.get(), kana.data(), 0);
    ZAMOKU_StrList_push(list.get(), empty.data(), 0);
    ZAMOKU_ListElement *e_ab = list->begin->next;
    ZAMOKU_ListElement *e_kana = e_ab->next;
    ZAMOKU_ListElement *e_empty = e_kana->next;

    struct {
        std::vector<ZAMOKU_Char> probe;  // a separate copy, never the stored array
        ZAMOKU_ListElement *found;
    } cases[] = {
        {S({0x61, 0x62}), e_ab},
        {S({0xA4AB}), e_kana},
        {S({}), e_empty},
        {S({0x61, 0x62, 0x63}), nullptr},  // longer than a stored value
        {S({0x61}), nullptr},              // shorter than a stored value
        {S({0x62, 0x61}), nullptr},
        {S({0xA4AC}), nullptr},
    };
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(ZAMOKU_StrList_find(list.get(), cases[i].probe.data()), cases[i].found) << "case " << i;

    // A stored value that is longer than the probe does not match it either.
    ListPtr other(ZAMOKU_StrList_new());
    ZAMOKU_StrList_push(other.get(), abc.data(), 0);
    EXPECT_EQ(ZAMOKU_StrList_find(other.get(), ab.data()), nullptr);
}

TEST_F(StrList, FindReturnsTheFrontmostEqualValue)
{
    auto first = S({0x61, 0x62}), second = S({0x61, 0x62});
    ZAMOKU_StrList_push(list.get(), c.data(), 0);
    ZAMOKU_StrList_push(list.get(), first.data(), 0);
    ZAMOKU_StrList_push(list.get(), second.data(), 1);
    ZAMOKU_ListElement *e = ZAMOKU_StrList_find(list.get(), S({0x61, 0x62}).data());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->val, first.data());
    EXPECT_EQ(e->save, 0);
}

TEST_F(StrList, FindInAnEmptyListOrPastAMissingValue)
{
    EXPECT_EQ(ZAMOKU_StrList_find(list.get(), S({}).data()), nullptr);
    EXPECT_EQ(ZAMOKU_StrList_find(list.get(), a.data()), nullptr);

    // An element without a value equals nothing, not even the empty Str.
    ZAMOKU_StrList_push(list.get(), nullptr, 0);
    ZAMOKU_StrList_push(list.get(), a.data(), 0);
    EXPECT_EQ(ZAMOKU_StrList_find(list.get(), S({}).data()), nullptr);
    EXPECT_EQ(ZAMOKU_StrList_find(list.get(), nullptr), nullptr);
    ZAMOKU_ListElement *e = ZAMOKU_StrList_find(list.get(), S({0x61}).data());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->val, a.data());
}

// The sanitizer build checks what the two deletes free: a value freed by
// ZAMOKU_StrList_delete is read or freed again below, and a value left by
// ZAMOKU_StrList_delete_all leaks.
TEST(StrListDelete, DeleteLeavesTheValues)
{
    ZAMOKU_StrList *list = ZAMOKU_StrList_new();
    StrPtr x(ZAMOKU_Str_new(S({0x61, 0x62}).data())), y(ZAMOKU_Str_new(S({0xA4AB}).data()));
    ZAMOKU_StrList_push(list, x.get(), 0);
    ZAMOKU_StrList_push(list, y.get(), 1);
    ZAMOKU_StrList_delete(list);
    EXPECT_EQ(chars(x.get()), V({0x61, 0x62}));
    EXPECT_EQ(chars(y.get()), V({0xA4AB}));
}

TEST(StrListDelete, DeleteAllFreesTheValues)
{
    ZAMOKU_StrList *list = ZAMOKU_StrList_new();
    ZAMOKU_StrList_push(list, ZAMOKU_Str_new(S({0x61}).data()), 0);
    ZAMOKU_StrList_shift(list, ZAMOKU_Str_new(S({0x62, 0x63}).data()), 1);
    ZAMOKU_StrList_insert(list, list->end->prev, ZAMOKU_Str_new(S({}).data()), 0);
    EXPECT_EQ(linked_values(list).size(), 3u);
    ZAMOKU_StrList_delete_all(list);
}
