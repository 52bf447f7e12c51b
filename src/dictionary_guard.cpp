// SPDX-License-Identifier: Zlib
// dictionary_guard.cpp: which thread is inside the calls on a dictionary.  A
// dictionary, its items and the contexts over it belong to one thread at a
// time; a call from a second thread while the first is inside is refused,
// so that misuse gives an error instead of corrupting the lists and pools.
#include <atomic>

#include "dictionary.h"

namespace {

thread_local char thread_mark;  // its address names the thread while it runs

// The owner field read and changed atomically.  The browser build's C++
// library has no std::atomic_ref; the compiler's own atomics do the same.
#ifdef __cpp_lib_atomic_ref
using Owner = std::atomic_ref<const void *>;
#else
class Owner {  // std::memory_order's values are the compiler's __ATOMIC_ ones
public:
    explicit Owner(const void *&field) : field_(field) {}
    const void *load(std::memory_order o) const { return __atomic_load_n(&field_, static_cast<int>(o)); }
    void store(const void *v, std::memory_order o) { __atomic_store_n(&field_, v, static_cast<int>(o)); }
    bool compare_exchange_strong(const void *&expected, const void *v, std::memory_order ok, std::memory_order fail)
    {
        return __atomic_compare_exchange_n(&field_, &expected, v, false, static_cast<int>(ok), static_cast<int>(fail));
    }

private:
    const void *&field_;
};
#endif

} // namespace

// One exchange to enter, one store to leave; a call nested in the owner's
// own reads the owner and needs no exchange.
int zamoku_dict_enter(ZAMOKU_Dictionary *dict)
{
    if (dict == nullptr) return 1;
    const void *me = &thread_mark;
    Owner owner{dict->owner};
    if (owner.load(std::memory_order_relaxed) != me) {  // only this thread stores me there
        const void *expected = nullptr;
        if (!owner.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) {
            zamoku_set_thread_error("dictionary in use on another thread");
            return 0;
        }
    }
    dict->owner_depth++;
    return 1;
}

// The release pairs with the next owner's acquire: what this thread did to
// the dictionary is seen by whichever thread enters it next.
void zamoku_dict_leave(ZAMOKU_Dictionary *dict)
{
    if (--dict->owner_depth == 0) Owner{dict->owner}.store(nullptr, std::memory_order_release);
}
