// SPDX-License-Identifier: Zlib
// image_writer.cpp: lays a loaded dictionary out as an image.
#include "image_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform.h"

namespace {

void put_text(std::vector<uint32_t> &w, const ZAMOKU_Char *s)
{
    uint32_t len = static_cast<uint32_t>(ZAMOKU_Str_len(s));
    w.push_back(len);
    w.insert(w.end(), s, s + len);
    w.push_back(0);
}

// The map's entries in the order they were added.
std::vector<const ZAMOKU_HashElement *> entries_in_order(const ZAMOKU_Map *map)
{
    std::vector<const ZAMOKU_HashElement *> out;
    for (int i = 0; i < map->table_size; i++)
        for (const ZAMOKU_HashElement *e = map->table[i]; e != nullptr; e = e->next) out.push_back(e);
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->seq < b->seq; });
    return out;
}

} // namespace

std::string zamoku_image_bytes(ZAMOKU_Dictionary *dict)
{
    if (!zamoku_dict_bring_in_all(dict)) return {};
    std::vector<const ZAMOKU_HashElement *> entries = entries_in_order(dict->map);
    ZAMOKU_ImageHeader h{};
    std::memcpy(h.magic, ZAMOKU_IMAGE_MAGIC, sizeof h.magic);
    h.version = ZAMOKU_IMAGE_VERSION;
    h.byte_order = ZAMOKU_IMAGE_BYTE_ORDER;
    h.encoding = static_cast<uint32_t>(zamoku_encoding_index());
    h.entries = static_cast<uint32_t>(entries.size());
    h.slots = zamoku_image_slots_for(entries.size());

    std::vector<ZAMOKU_ImageSlot> slots(h.slots, ZAMOKU_ImageSlot{0, 0});
    std::vector<uint32_t> words;
    for (uint32_t n = 0; n < h.entries; n++) {
        const ZAMOKU_HashElement *e = entries[n];
        size_t start = words.size();
        words.push_back(n);
        words.push_back(0);  // the check, once the record is whole
        put_text(words, e->key);
        size_t count_at = words.size();
        words.push_back(0);
        for (const ZAMOKU_ListElement *c = e->vals->begin->next; c != e->vals->end; c = c->next, words[count_at]++)
            put_text(words, c->val);
        words[start + 1] = static_cast<uint32_t>(zamoku_image_checksum(words.data() + start + 2, words.size() - start - 2, n));
        uint32_t hash = zamoku_hash_value(e->key);
        uint32_t i = zamoku_image_first_slot(hash, h.slots - 1);
        while (slots[i].record != 0) i = (i + 1) & (h.slots - 1);
        slots[i] = {hash, static_cast<uint32_t>(start + 1)};
    }
    h.words = static_cast<uint32_t>(words.size());
    h.file_size = sizeof h + slots.size() * sizeof(ZAMOKU_ImageSlot) + words.size() * 4;
    uint32_t head[sizeof h / 4];
    std::memcpy(head, &h, sizeof h);
    h.checksum = zamoku_image_checksum(reinterpret_cast<const uint32_t *>(slots.data()), slots.size() * 2,
                                       zamoku_image_checksum(head, sizeof h / 4, 0));

    std::string out(reinterpret_cast<const char *>(&h), sizeof h);
    out.append(reinterpret_cast<const char *>(slots.data()), slots.size() * sizeof(ZAMOKU_ImageSlot));
    out.append(reinterpret_cast<const char *>(words.data()), words.size() * 4);
    return out;
}

namespace {

// A new file beside path, named for this process and a count; its
// descriptor, or -1 with errno set.
int open_temporary(const std::string &path, unsigned mode, std::string &tmp)
{
    static unsigned counter;
    for (int attempt = 0; attempt < 100; attempt++) {
        tmp = path + ".tmp" + std::to_string(zamoku_os_pid()) + "." + std::to_string(counter++);
        int fd = zamoku_os_create_new(tmp.c_str(), mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, const std::string &bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        long long n = zamoku_os_write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool sync_file(int fd) { return zamoku_os_sync(fd) != 0; }

} // namespace

// The old file is never written to: a program that has it mapped keeps the
// whole of it until it loads the new one.
bool zamoku_write_atomically(const std::string &path, const std::string &bytes)
{
    ZAMOKU_FileInfo st;
    bool exists = zamoku_os_stat(path.c_str(), &st) != 0;
    if (exists && st.kind != ZAMOKU_FILE_REGULAR) {
        errno = st.kind == ZAMOKU_FILE_DIRECTORY ? EISDIR : EINVAL;  // a rename would put a file in its place
        return false;
    }
    std::string tmp;
    int fd = open_temporary(path, exists ? (st.mode & 0777) : 0644, tmp);
    if (fd < 0) return false;
    bool written = write_all(fd, bytes) && sync_file(fd);
    int why = errno;
    bool ok = zamoku_close_file(fd) && written;
    if (!written) errno = why;  // the write's or the sync's fault, not the close's
    ok = ok && zamoku_os_replace(tmp.c_str(), path.c_str());
    if (!ok) {
        why = errno;
        zamoku_os_remove(tmp.c_str());
        errno = why;
    }
    return ok;
}
