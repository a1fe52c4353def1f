// A file's status without its times, for the tables and the store, which
// never use them. Asking for a file's times is not free: where the file system
// keeps fine-grained times (Linux from 6.13 on), a file whose times were asked
// for takes a new time of its own at its next write, which marks its inode
// changed, so the next sync of the file (or of any file whose inode shares its
// block, as a set's files do) writes the inode's block as well and waits for
// it: one more write on the disk before each change is durable. Times left
// unasked change only with the system's clock tick, as most programs' files do.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/sysmacros.h>
#endif

#include <cerrno>

namespace file_status {

// As fstatat(dirfd, path, st, flags), with the times left zero.
inline int stat_untimed(int dirfd, const char* path, struct stat* st, int flags) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(STATX_BASIC_STATS)
    struct statx x {};
    constexpr unsigned asked = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_INO |
                               STATX_SIZE | STATX_BLOCKS;
    if (::statx(dirfd, path, flags, asked, &x) == 0) {
        *st = {};
        st->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
        st->st_ino = x.stx_ino;
        st->st_mode = x.stx_mode;
        st->st_nlink = x.stx_nlink;
        st->st_uid = x.stx_uid;
        st->st_gid = x.stx_gid;
        st->st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
        st->st_size = static_cast<off_t>(x.stx_size);
        st->st_blksize = static_cast<blksize_t>(x.stx_blksize);
        st->st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
        return 0;
    }
    // A kernel or a sandbox without statx: the plain call, times and all.
    if (errno != ENOSYS && errno != EPERM) return -1;
#endif
    return ::fstatat(dirfd, path, st, flags);
}

inline int fstat_untimed(int fd, struct stat* st) {
#if defined(AT_EMPTY_PATH) && defined(__linux__) && !defined(__EMSCRIPTEN__)
    return stat_untimed(fd, "", st, AT_EMPTY_PATH);
#else
    return ::fstat(fd, st);
#endif
}

inline int stat_untimed(const char* path, struct stat* st) { return stat_untimed(AT_FDCWD, path, st, 0); }

inline int lstat_untimed(const char* path, struct stat* st) {
    return stat_untimed(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

}  // namespace file_status
