/* The least work that lists the regular files of the current directory
 * oldest first, as a floor for what such a listing costs on a machine:
 * one pass of getdents64 over the directory, one statx per entry, one
 * qsort by modification time (then name), and the whole listing, a line
 * "SECONDS NAME" per file, in one write. run-host-bench builds it and
 * times kova's preview of the whole directory beside it. Nothing is
 * checked that a real tool would check: it stops at the first error.
 *
 *   cc -O2 -o least-listing bench/least-listing.c && cd DIR && least-listing >/dev/null
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct dirent64_raw {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

struct file {
    int64_t seconds;
    uint32_t name_at;
};

static char* names;
static size_t names_used, names_room;
static struct file* files;
static size_t files_used, files_room;

static void* grown(void* block, size_t* room, size_t wanted, size_t unit) {
    if (wanted <= *room) return block;
    size_t room_now = *room ? *room : 4096;
    while (room_now < wanted) room_now *= 2;
    block = realloc(block, room_now * unit);
    if (block == NULL) {
        perror("least-listing");
        exit(1);
    }
    *room = room_now;
    return block;
}

static int by_time(const void* a, const void* b) {
    const struct file* x = a;
    const struct file* y = b;
    if (x->seconds != y->seconds) return x->seconds < y->seconds ? -1 : 1;
    return strcmp(names + x->name_at, names + y->name_at);
}

int main(void) {
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        perror("least-listing: .");
        return 1;
    }
    static char buf[1 << 16];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (got < 0) {
            perror("least-listing: getdents64");
            return 1;
        }
        if (got == 0) break;
        for (long at = 0; at < got;) {
            const struct dirent64_raw* d = (const struct dirent64_raw*)(buf + at);
            at += d->reclen;
            struct statx sx;
            if (statx(dir, d->name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME, &sx) != 0) continue;
            if (!S_ISREG(sx.stx_mode)) continue;
            const size_t length = strlen(d->name) + 1;
            names = grown(names, &names_room, names_used + length, 1);
            memcpy(names + names_used, d->name, length);
            files = grown(files, &files_room, files_used + 1, sizeof *files);
            files[files_used].seconds = sx.stx_mtime.tv_sec;
            files[files_used].name_at = (uint32_t)names_used;
            ++files_used;
            names_used += length;
        }
    }
    qsort(files, files_used, sizeof *files, by_time);
    char* out = malloc(files_used * 24 + names_used + 1);
    if (out == NULL) {
        perror("least-listing");
        return 1;
    }
    size_t used = 0;
    for (size_t i = 0; i < files_used; ++i)
        used += (size_t)sprintf(out + used, "%" PRId64 " %s\n", files[i].seconds, names + files[i].name_at);
    for (size_t done = 0; done < used;) {
        const ssize_t n = write(STDOUT_FILENO, out + done, used - done);
        if (n <= 0) {
            perror("least-listing: write");
            return 1;
        }
        done += (size_t)n;
    }
    return 0;
}
