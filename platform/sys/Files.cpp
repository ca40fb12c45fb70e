/*
 * Wraps POSIX file calls so that each operation reports its outcome as an error_code built from
 * errno. New files are opened with O_EXCL, filled through writeAll and handed to finish, which
 * closes them and removes them after a failure. A move tries a rename that refuses an existing
 * target, uses a hard link where that is not supported, and between file systems copies and then
 * unlinks. The functions share no state except errno, which has to be read before the next system
 * call can change it.
 */
#include "platform/sys/Files.h"

#include "platform/sys/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::sys {
namespace {

// The default argument is evaluated at each call, so a bare errnoCode() takes the errno of that
// moment. Call it before any cleanup.
std::error_code errnoCode(int e = errno) { return {e, std::generic_category()}; }

std::chrono::system_clock::time_point timeOf(const struct timespec& t) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                      std::chrono::nanoseconds(t.tv_nsec)));
}

// Writes all of bytes to fd.
bool writeAll(int fd, const char* p, std::size_t n) {
  // write may take fewer bytes than asked: if 4096 of 65536 are taken, the next round offers the
  // other 61440. With n == 0 nothing is written and the result is true.
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// Closes fd; on an earlier failure (ec set) or a failing close, removes path.
std::error_code finish(int fd, const std::string& path, std::error_code ec) {
  // Some file systems report a failed write only at close, so its result counts too. An earlier
  // error is kept as the first cause.
  if (::close(fd) != 0 && !ec) ec = errnoCode();
  if (ec) ::unlink(path.c_str());
  return ec;
}

}  // namespace

std::vector<FoundFile> findFiles(std::string_view pattern, std::error_code& ec) {
  ec.clear();
  const std::string p = normalizePath(pattern);
  const std::string folder = folderPart(p), namePattern = namePart(p);
  std::vector<FoundFile> out;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) {
    ec = errnoCode();
    return out;
  }
  // The descriptor belongs to dir and ends with closedir, so it gets no close of its own.
  int dfd = ::dirfd(dir);
  errno = 0;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !wildcardMatchNoCase(namePattern, name)) continue;
    FoundFile f;
    struct stat st {};
    // A dangling link is still listed, with what the link itself says.
    if (::fstatat(dfd, name.c_str(), &st, 0) != 0 && ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // gone since it was read
    f.folder = S_ISDIR(st.st_mode);
    f.size = f.folder ? 0 : std::uint64_t(st.st_size);
    f.lastWrite = timeOf(st.st_mtim);
    f.path = joinPath(folder, name);
    f.name = std::move(name);
    out.push_back(std::move(f));
    errno = 0;
  }
  if (errno != 0) ec = errnoCode();
  ::closedir(dir);
  // readdir gives no useful order. The comparison is by bytes, so "B.txt" comes before "a.txt"
  // although the matching ignores case.
  std::sort(out.begin(), out.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return out;
}

std::error_code copyFileNoOverwrite(std::string_view from, std::string_view to) {
  const std::string src = normalizePath(from), dst = normalizePath(to);
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errnoCode();
  struct stat st {};
  std::error_code bad;
  // Asked of the open descriptor, not the path, so the mode and times used below belong to the
  // very file being read.
  if (::fstat(in, &st) != 0) bad = errnoCode();
  else if (S_ISDIR(st.st_mode)) bad = errnoCode(EISDIR);
  else if (!S_ISREG(st.st_mode)) bad = errnoCode(EINVAL);  // a device or pipe: nothing to copy
  if (bad) {
    ::close(in);
    return bad;
  }
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  // Leaves without finish, which would delete the target: after EEXIST that is somebody else's
  // file.
  if (out < 0) {
    std::error_code ec = errnoCode();
    ::close(in);
    return ec;
  }
  std::error_code ec;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = errnoCode();
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, buf, std::size_t(n))) {
      // A write that returns 0 sets no errno, and a code of 0 would read as success; EIO takes its
      // place.
      ec = errnoCode(errno ? errno : EIO);
      break;
    }
  }
  ::close(in);
  // The created file has the umask's mode; the source's bits are set exactly.
  if (!ec && ::fchmod(out, st.st_mode & 07777) != 0) ec = errnoCode();
  // Set after the last write, which would otherwise move the last-write time to now.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!ec && ::futimens(out, times) != 0) ec = errnoCode();
  return finish(out, dst, ec);
}

std::error_code createExclusive(std::string_view path, std::string_view bytes, unsigned mode) {
  const std::string p = normalizePath(path);
  // With the default mode 0666 and a umask of 022 the file gets 0644.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (fd < 0) return errnoCode();
  std::error_code ec;
  if (!writeAll(fd, bytes.data(), bytes.size())) ec = errnoCode(errno ? errno : EIO);
  return finish(fd, p, ec);
}

std::error_code moveFile(std::string_view from, std::string_view to) {
  const std::string src = normalizePath(from), dst = normalizePath(to);
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return {};
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    // A file system without no-replace renames: a hard link fails on an
    // existing target just as well.
    if (::link(src.c_str(), dst.c_str()) == 0) {
      if (::unlink(src.c_str()) == 0) return {};
      // Kept before the new name is taken back, as that unlink may change errno. The file then has
      // its old name alone again.
      e = errno;
      ::unlink(dst.c_str());
      return errnoCode(e);
    }
    e = errno;
    // EPERM is what link gives for a folder or on a file system without hard links, so those go on
    // to a plain rename. Other errors, EEXIST among them, are final.
    if (e != EPERM) return errnoCode(e);
    struct stat st {};
    if (::lstat(dst.c_str(), &st) == 0) return errnoCode(EEXIST);
    return ::rename(src.c_str(), dst.c_str()) == 0 ? std::error_code() : errnoCode();
  }
  if (e != EXDEV) return errnoCode(e);
  // Another file system: copy, then delete the original (a folder is not copied).
  std::error_code ec = copyFileNoOverwrite(src, dst);
  // The copy refuses a folder with EISDIR; the caller is told the real obstacle, the other file
  // system.
  if (ec) return ec == std::errc::is_a_directory ? errnoCode(EXDEV) : ec;
  if (::unlink(src.c_str()) != 0) {
    ec = errnoCode();
    ::unlink(dst.c_str());
  }
  return ec;
}

std::error_code deleteFile(std::string_view path) {
  const std::string p = normalizePath(path);
  struct stat st {};
  // lstat does not follow links, so a link to a folder is deleted as a link.
  if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return errnoCode(EISDIR);
  return ::unlink(p.c_str()) == 0 ? std::error_code() : errnoCode();
}

}  // namespace platform::sys
