// SPDX-License-Identifier: Zlib
// alloc.cpp: allocation through one pair of wrappers that know how to fail,
// the process-wide error handler they report to, and the message of the
// last failed call, kept per thread as SDL keeps its own.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "text.h"

namespace {

constexpr const char *error_messages[] = {
    "No Error",                             // ZAMOKU_NOERROR
    "Fatal Error: Memory allocation error", // ZAMOKU_MEMERROR
};

void ZAMOKU_default_error_handler(ZAMOKU_Error err)
{
    unsigned code = static_cast<unsigned>(err);
    const char *msg = code < sizeof error_messages / sizeof *error_messages
                          ? error_messages[code] : "Fatal Error: Unknown error";
    std::fprintf(stderr, "%s\n", msg);
    if (err != ZAMOKU_NOERROR)
        std::exit(static_cast<int>(err));
}

ZAMOKU_ErrorHandler error_handler = ZAMOKU_default_error_handler;  // never null

thread_local char last_error[512];  // the message of this thread's last failure, or ""

// True when the test hook asks this allocation to fail.
bool injected_failure()
{
    if (zamoku_fail_alloc_countdown <= 0)
        return false;
    return --zamoku_fail_alloc_countdown == 0;
}

} // namespace

long zamoku_fail_alloc_countdown = 0;

// The message is left first, so that a handler that returns leaves the
// failed call with one, as every failure does.
void zamoku_report_memerror(void)
{
    zamoku_set_error("out of memory");
    error_handler(ZAMOKU_MEMERROR);
}

void *ZAMOKU_malloc(size_t size)
{
    void *p = injected_failure() ? nullptr : std::malloc(size);
    if (p == nullptr)
        zamoku_report_memerror();  // returns only from an application handler
    return p;
}

void *ZAMOKU_realloc(void *ptr, size_t size)
{
    // realloc(ptr, 0) may free ptr and return null; never ask for 0 bytes.
    void *p = injected_failure() ? nullptr : std::realloc(ptr, size != 0 ? size : 1);
    if (p == nullptr)
        zamoku_report_memerror();  // ptr stays valid: realloc did not free it
    return p;
}

void ZAMOKU_set_error_func(ZAMOKU_ErrorHandler handler)
{
    error_handler = handler != nullptr ? handler : ZAMOKU_default_error_handler;
}

void zamoku_set_error(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
    SDL_SetError("%s", last_error);  // so that SDL_GetError() shows it too
}

void zamoku_set_thread_error(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
}

const char *ZAMOKU_GetError(void) { return last_error; }

void ZAMOKU_ClearError(void) { last_error[0] = 0; }
